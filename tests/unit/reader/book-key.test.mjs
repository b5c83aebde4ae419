import { test, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import { deriveBookKey, migrateBookKey } from '../../../src/reader/book-key.js';

class MemoryStorage {
  constructor() { this.map = new Map(); }
  getItem(k) { return this.map.has(k) ? this.map.get(k) : null; }
  setItem(k, v) { this.map.set(k, String(v)); }
}
beforeEach(() => { globalThis.localStorage = new MemoryStorage(); });

const at = (address) => { const u = new URL(address, 'http://127.0.0.1'); return { pathname: u.pathname, search: u.search }; };
const long = 'x'.repeat(150);

test('deriveBookKey takes the first identity that applies', () => {
  const cases = [
    ['current slug', { currentSlug: 'صحيح البخاري', location: at('/vlereader/?opfs=1') }, 'slug:sahih-al-bukhari'],
    ['tab names a saved book over the address', { tabBook: { opfs: '42' }, location: at('/vlereader/?slug=other') }, 'opfs:42'],
    ['tab names a URL', { tabBook: { url: 'http://h/a.pdf' } }, 'pdf:http://h/a.pdf'],
    ['query opfs', { location: at('/vlereader/?opfs=7&page=2') }, 'opfs:7'],
    ['query local', { location: at('/vlereader/?local=7') }, 'opfs:7'],
    ['query pdf', { location: at('/vlereader/?pdf=http%3A%2F%2Fh%2Fb.pdf') }, 'pdf:http://h/b.pdf'],
    ['query file', { location: at('/vlereader/?file=c.pdf') }, 'pdf:c.pdf'],
    ['address slug', { location: at('/vlereader/Some-Book/3') }, 'slug:some-book'],
    ['string source', { location: at('/vlereader/'), pdfSource: 'http://h/d.pdf' }, 'pdf:http://h/d.pdf'],
    ['nothing', { location: at('/vlereader/'), pdfSource: { data: new Uint8Array(3) } }, 'default'],
    ['tail of 100', { tabBook: { opfs: long } }, 'opfs:' + 'x'.repeat(100)],
    ['exception', { get currentSlug() { throw new Error('x'); } }, 'default'],
  ];
  for (const [name, ctx, expected] of cases) assert.equal(deriveBookKey(ctx), expected, name);
});

test('migrateBookKey copies bookmarks, notes, position and annotations once', () => {
  localStorage.setItem('vl_bm_sahih-al-bukhari', '[3]');
  localStorage.setItem('vl_pos_sahih-al-bukhari', '12');
  localStorage.setItem('vl_notes_sahih-al-bukhari', '[{"page":1}]');
  localStorage.setItem('vl_annot_slug:sahih-al-bukhari', '{"1":[]}'); // new key already has annotations
  const ctx = { currentSlug: 'sahih-al-bukhari', location: at('/vlereader/?slug=sahih-al-bukhari') };
  const copied = migrateBookKey('slug:sahih-al-bukhari', ctx);
  assert.deepEqual(copied.sort(), ['vl_bm_slug:sahih-al-bukhari', 'vl_notes_slug:sahih-al-bukhari', 'vl_pos_slug:sahih-al-bukhari']);
  assert.equal(localStorage.getItem('vl_bm_slug:sahih-al-bukhari'), '[3]');
  assert.equal(localStorage.getItem('vl_notes_slug:sahih-al-bukhari'), '[{"page":1}]');
  assert.equal(localStorage.getItem('vl_annot_slug:sahih-al-bukhari'), '{"1":[]}', 'an existing value is never overwritten');
  assert.equal(localStorage.getItem('vl_bm_sahih-al-bukhari'), '[3]', 'old entries stay');
  assert.deepEqual(migrateBookKey('slug:sahih-al-bukhari', ctx), [], 'idempotent');
});

test('migration sources: raw and transliterated slugs, URLs, byte length, default for saved books', () => {
  const cases = [
    ['raw Arabic slug', 'vl_pos_صحيح', { tabBook: { slug: 'صحيح' } }, 'slug:sahih'],
    ['direct URL', 'vl_pos_http://h/a.pdf', { tabBook: { url: 'http://h/a.pdf' } }, 'pdf:http://h/a.pdf'],
    ['bytes', 'vl_pos_buf:5', { tabBook: { opfs: '9' }, pdfSource: { data: new Uint8Array(5) } }, 'opfs:9'],
    ['default for a saved book', 'vl_pos_default', { tabBook: { opfs: '9' } }, 'opfs:9'],
    ['saved copy of a library book', 'vl_pos_slug:tafsir', { tabBook: { opfs: '9' }, savedBook: { slug: 'tafsir' } }, 'opfs:9'],
    ['library book read from the server after its saved copy', 'vl_pos_opfs:9', { tabBook: { slug: 'tafsir' }, savedBook: { id: '9' } }, 'slug:tafsir'],
  ];
  for (const [name, oldKey, ctx, newKey] of cases) {
    globalThis.localStorage = new MemoryStorage();
    localStorage.setItem(oldKey, '5');
    migrateBookKey(newKey, { location: at('/vlereader/'), ...ctx });
    assert.equal(localStorage.getItem('vl_pos_' + newKey), '5', name);
  }
});

test('the address does not lend its book to another tab, and "default" migrates nothing', () => {
  localStorage.setItem('vl_pos_shown-book', '40');
  migrateBookKey('opfs:2', { tabBook: { opfs: '2' }, location: at('/vlereader/?slug=shown-book') });
  assert.equal(localStorage.getItem('vl_pos_opfs:2'), null);
  assert.deepEqual(migrateBookKey('default', { location: at('/vlereader/?slug=shown-book') }), []);
});

test('storage that throws is survived', () => {
  globalThis.localStorage = { getItem() { throw new Error('denied'); }, setItem() { throw new Error('full'); } };
  assert.deepEqual(migrateBookKey('slug:a', { currentSlug: 'a', location: at('/vlereader/') }), []);
});
