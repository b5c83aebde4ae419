// The tab manager's life cycle against a stand-in renderer: which tab is on
// screen, what is parked and released, what the session record holds, and
// that a late resolution never lands in another tab.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { ReaderTabs } from '../../../src/reader/tabs.js';
import { TAB_SESSION_KEY } from '../../../src/reader/tab-session.js';

function memoryStorage(initial = {}) {
  const map = new Map(Object.entries(initial));
  return { getItem: (k) => (map.has(k) ? map.get(k) : null), setItem: (k, v) => map.set(k, String(v)), removeItem: (k) => map.delete(k), map };
}

/** A renderer that "opens" a source at once and parks by handing out tokens. */
function fakeRenderer(state) {
  const r = {
    container: null, restoringTab: false, ready: false, opened: [], released: [], dropped: [], destroyed: [],
    isDocumentReady: () => r.ready,
    _beginLoad() { r.ready = false; },
    _reset() { state.pdfDocument = null; },
    _showError(message) { r.error = message; },
    suppressPageTracking() {}, scrollToPage() {},
    async loadPdf(source) {
      r.opened.push(source);
      if (source === 'broken') { r.error = 'broken'; return; }
      const doc = { source, destroy: async () => { r.destroyed.push(source); } };
      state.pdfDocument = doc;
      state.currentPage = 1;
      r.ready = true;
      tabs.onDocumentLoaded();
    },
    saveTabState() {
      r.ready = false;
      return { pdfDocument: state.pdfDocument, currentPage: state.currentPage, pages: { host: {}, cache: new Map() } };
    },
    async restoreTabState(parked) {
      r.restored = (r.restored ?? 0) + 1;
      state.pdfDocument = parked.pdfDocument;
      state.currentPage = parked.currentPage;
      r.ready = true;
      r.restoringTab = true;
      tabs.onDocumentLoaded();
      r.restoringTab = false;
    },
    releaseParked(parked) { r.released.push(parked.pdfDocument.source); },
    dropParkedCanvases(parked) { r.dropped.push(parked.pdfDocument.source); },
  };
  let tabs;
  r.bind = (t) => { tabs = t; };
  return r;
}

function setup({ session, resolve } = {}) {
  const storage = memoryStorage(session ? { [TAB_SESSION_KEY]: JSON.stringify(session) } : {});
  const state = { pdfDocument: null, currentPage: 1, currentSlug: null, pdfMetadata: null, setPage(n) { this.currentPage = n; } };
  const renderer = fakeRenderer(state);
  const left = [];
  let clock = 0;
  const win = { sessionStorage: storage, addEventListener() {}, history: { length: 1, replaceState() {} }, location: { pathname: '/vlereader/', search: '' } };
  const doc = { getElementById: () => null, body: null, title: '' };
  const tabs = new ReaderTabs({
    state, renderer, doc, win, now: () => ++clock, leave: () => left.push(true),
    resolve: resolve ?? (async (source) => (source.slug === 'missing' ? null : `pdf:${source.slug ?? source.opfs ?? source.url}`)),
  });
  renderer.bind(tabs);
  tabs.init();
  const stored = () => JSON.parse(storage.getItem(TAB_SESSION_KEY));
  return { tabs, renderer, state, storage, left, stored };
}

const settle = () => new Promise((r) => setTimeout(r, 0));

test('opening, switching back warm, closing and ending the session', async () => {
  const { tabs, renderer, stored, storage, left } = setup();
  assert.equal(tabs.boot({ slug: 'a', page: 0 }), true);
  await settle();
  tabs.openLibraryBook('b', 'B');
  await settle();
  assert.deepEqual(renderer.opened, ['pdf:a', 'pdf:b']);
  // Back to a: its parked document is shown again, nothing is opened.
  tabs.activate('t1');
  await settle();
  assert.equal(renderer.opened.length, 2);
  assert.equal(renderer.restored, 1);
  assert.deepEqual(tabs.snapshot().map((t) => [t.id, t.active, t.onScreen, t.warm]), [['t1', true, true, false], ['t2', false, false, true]]);
  assert.equal(stored().activeId, 't1');
  // The same slug again activates its tab; another volume is a new tab.
  tabs.openLibraryBook('b');
  tabs.openLibraryBook('b', 'B2', '2');
  await settle();
  assert.deepEqual(tabs.list.map((t) => t.id), ['t1', 't2', 't3']);
  // Reordering moves the tab in the strip and in the record.
  tabs.move('t3', 0);
  assert.deepEqual(stored().tabs.map((t) => t.id), ['t3', 't1', 't2']);
  tabs.move('t3', 2);
  assert.deepEqual(stored().tabs.map((t) => t.id), ['t1', 't2', 't3']);
  // Closing an inactive tab releases its parked column and document.
  tabs.close('t2');
  await settle();
  assert.deepEqual(renderer.released, ['pdf:b']);
  assert.ok(renderer.destroyed.includes('pdf:b'));
  // Closing the active tab shows the one before it.
  tabs.close('t3');
  await settle();
  assert.equal(tabs.activeId, 't1');
  tabs.close('t1');
  assert.equal(storage.getItem(TAB_SESSION_KEY), null);
  assert.equal(left.length, 1);
  tabs._persist();
  assert.equal(storage.getItem(TAB_SESSION_KEY), null, 'an ended session is never written again');
});

test('a thirteenth tab drops the oldest inactive one; only the four newest warm tabs keep canvases', async () => {
  const { tabs, renderer } = setup();
  tabs.boot({ slug: 'b1', page: 0 });
  await settle();
  for (let i = 2; i <= 13; i++) { tabs.openLibraryBook(`b${i}`); await settle(); }
  assert.equal(tabs.list.length, 12);
  assert.equal(tabs.list[0].slug, 'b2');
  assert.ok(renderer.released.includes('pdf:b1'));
  // Warm tabs newest first: b12 b11 b10 b9 keep canvases, the rest drop them.
  const dropped = new Set(renderer.dropped);
  for (const n of [2, 3, 4, 5, 6, 7, 8]) assert.ok(dropped.has(`pdf:b${n}`), `b${n} dropped its canvases`);
  for (const n of [9, 10, 11, 12]) assert.ok(!dropped.has(`pdf:b${n}`), `b${n} keeps its canvases`);
  assert.equal(tabs.snapshot().filter((t) => t.warm).length, 11, 'every inactive tab keeps its document');
});

test('a resolution that finishes after the reader moved on is dropped; a book that resolves to nothing fails in its own tab', async () => {
  let release;
  const slow = new Promise((r) => { release = r; });
  const { tabs, renderer } = setup({
    resolve: async (source) => (source.slug === 'slow' ? slow : source.slug === 'missing' ? null : `pdf:${source.slug}`),
  });
  tabs.boot({ slug: 'slow', page: 0 });
  tabs.openLibraryBook('fast');
  await settle();
  release('pdf:slow');
  await settle();
  assert.deepEqual(renderer.opened, ['pdf:fast']);
  assert.deepEqual(tabs.snapshot().map((t) => t.status), ['restored', 'ready']);
  tabs.openLibraryBook('missing');
  await settle();
  assert.equal(renderer.error, 'تعذّر فتح الكتاب · Could not open this book');
  assert.deepEqual(tabs.snapshot().map((t) => t.status), ['restored', 'ready', 'failed']);
  // The other books keep working.
  tabs.activate('t2');
  await settle();
  assert.equal(renderer.restored, 1);
});

test('a restored session shows its active tab at its page; an address that names a tab activates it', async () => {
  const session = { seq: 7, activeId: 't6', tabs: [
    { id: 't5', title: 'A', page: 4, source: { slug: 'a' } },
    { id: 't6', title: 'B', page: 9, source: { opfs: 'saved-b' } },
  ] };
  const { tabs, renderer } = setup({ session });
  tabs.boot(null);
  await settle();
  assert.deepEqual(renderer.opened, ['pdf:saved-b']);
  assert.equal(tabs.list[1].page, 9);

  const again = setup({ session });
  again.tabs.boot({ slug: 'a', page: 12, title: 'A!' });
  await settle();
  assert.deepEqual(again.renderer.opened, ['pdf:a']);
  assert.deepEqual(again.tabs.list.map((t) => [t.id, t.title, t.page]), [['t5', 'A!', 12], ['t6', 'B', 9]]);
  // A new tab continues the stored counter; a saved book already open is activated, not opened twice.
  again.tabs.openLibraryBook('c');
  assert.equal(again.tabs.list[2].id, 't8');
  again.tabs.openSavedBook('saved-b');
  assert.deepEqual([again.tabs.list.length, again.tabs.activeId], [3, 't6']);
});

test('an address naming something the reader may not open is ignored', async () => {
  const { tabs, renderer } = setup();
  assert.equal(tabs.boot({ url: 'javascript:alert(1)', page: 0 }), false);
  await settle();
  assert.deepEqual(renderer.opened, []);
  assert.equal(tabs.list.length, 0);
});

test('a document opened from bytes before the boot stays on screen as its tab', async () => {
  const { tabs, renderer } = setup();
  await renderer.loadPdf({ data: new Uint8Array([1]) });
  assert.equal(tabs.list.length, 1);
  assert.equal(tabs.boot(null), true);
  await settle();
  assert.equal(renderer.opened.length, 1, 'not opened again');
  assert.equal(renderer.error, undefined);
  assert.ok(renderer.ready);
});
