// The main page's reading queue writes the reader's tab session.
import assert from 'node:assert/strict';
import { test } from 'node:test';

globalThis.__SAFHAR_PLATFORM__ = 'desktop';
const { queueInReader, readReaderSession, refreshOpenBooksCount } = await import('../../../src/app/reading-queue.js');
const { TAB_SESSION_KEY } = await import('../../../src/reader/tab-session.js');

function memoryStorage(initial = {}) {
  const map = new Map(Object.entries(initial));
  return { getItem: (k) => (map.has(k) ? map.get(k) : null), setItem: (k, v) => map.set(k, String(v)), removeItem: (k) => map.delete(k) };
}

/** Buttons with a badge each, enough for the count. */
function buttonsDoc(n) {
  const buttons = Array.from({ length: n }, () => {
    const badge = { textContent: '' };
    return { disabled: false, badge, querySelector: () => badge };
  });
  return { buttons, doc: { querySelectorAll: () => buttons } };
}

test('reading the same book twice: added, then already open, one tab', () => {
  const storage = memoryStorage();
  const toasts = [];
  const { doc } = buttonsDoc(0);
  globalThis.document = doc;
  const toast = (text, type) => toasts.push([text, type]);
  assert.equal(queueInReader({ slug: 'tafsir' }, 'Tafsir', { storage, toast }), true);
  assert.equal(queueInReader({ slug: 'tafsir' }, 'Tafsir', { storage, toast }), true);
  assert.deepEqual(toasts, [['Added to open books: Tafsir', 'success'], ['Already in open books: Tafsir', 'success']]);
  const record = readReaderSession({ storage });
  assert.deepEqual(record, { seq: 1, activeId: 't1', tabs: [{ id: 't1', title: 'Tafsir', page: 1, source: { slug: 'tafsir' } }] });
});

test('volumes are tabs of their own; a thirteenth book drops the oldest tab that is not active', () => {
  const storage = memoryStorage();
  const toast = () => {};
  queueInReader({ slug: 'w', volume: 2 }, 'w 2', { storage, toast });
  queueInReader({ slug: 'w', volume: 3 }, 'w 3', { storage, toast });
  queueInReader({ slug: 'w' }, 'w', { storage, toast });
  assert.equal(readReaderSession({ storage }).tabs.length, 3);
  for (let i = 4; i <= 12; i++) queueInReader({ opfs: `saved-${i}` }, '', { storage, toast });
  queueInReader({ slug: 'w', volume: '2' }, 'w 2', { storage, toast }); // re-activates the first tab
  queueInReader({ slug: 'thirteenth' }, 'x', { storage, toast });
  const record = readReaderSession({ storage });
  assert.equal(record.tabs.length, 12);
  assert.deepEqual(record.tabs.slice(0, 2).map((t) => t.source), [{ slug: 'w', volume: '2' }, { slug: 'w' }]);
  assert.equal(record.tabs[2].title, 'saved-4', 'a saved book without a title is named by its id');
});

test('storage that fails: not queued, and the caller navigates instead', () => {
  const throwing = { getItem() { throw new Error('denied'); }, setItem() { throw new Error('denied'); } };
  assert.equal(readReaderSession({ storage: throwing }), undefined);
  assert.equal(queueInReader({ slug: 'a' }, 'A', { storage: throwing, toast: () => {} }), false);
  const full = { ...memoryStorage(), setItem() { throw new Error('QuotaExceededError'); } };
  assert.equal(queueInReader({ slug: 'a' }, 'A', { storage: full, toast: () => {} }), false);
  // Only library and saved books are queued from the main page.
  assert.equal(queueInReader({ url: 'https://a/b.pdf' }, 'B', { storage: memoryStorage(), toast: () => {} }), false);
  assert.equal(queueInReader({ opfs: '../x' }, 'B', { storage: memoryStorage(), toast: () => {} }), false);
});

test('an unreadable session starts a new one; the count reads 0 and disables every button', () => {
  const storage = memoryStorage({ [TAB_SESSION_KEY]: '{oops' });
  const { buttons, doc } = buttonsDoc(3);
  assert.equal(refreshOpenBooksCount({ storage, doc }), 0);
  assert.ok(buttons.every((b) => b.disabled && b.badge.textContent === ''));
  globalThis.document = doc;
  assert.equal(queueInReader({ slug: 'a' }, 'A', { storage, toast: () => {} }), true);
  assert.ok(buttons.every((b) => !b.disabled && b.badge.textContent === '1'));
});
