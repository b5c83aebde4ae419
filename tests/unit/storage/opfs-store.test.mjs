import assert from 'node:assert/strict';
import test from 'node:test';

import { OPFS_META_FILE, OpfsStore, dataUrlToBlob } from '../../../src/storage/opfs-store.js';
import { FakeDirectory } from './fake-opfs.mjs';

function storeWith({ usage = () => 0, quota = 1000 } = {}) {
  const dir = new FakeDirectory();
  let clock = 1000;
  const store = new OpfsStore({
    getRoot: async () => dir,
    estimate: async () => ({ usage: usage(dir), quota }),
    now: () => (clock += 1),
  });
  return { dir, store };
}

const pdf = (n = 10) => new Blob(['x'.repeat(n)], { type: 'application/pdf' });

test('getPdf tries the id, its first or whole volume, then its leading digits', async () => {
  const { dir, store } = storeWith();
  for (const name of ['1_v1.pdf', '2.pdf', '3.pdf', '4_v1.pdf']) dir.put(name, name);
  const cases = [['1', '1_v1.pdf'], ['2_v1', '2.pdf'], ['3-some-slug', '3.pdf'], ['4-x', '4_v1.pdf'], ['5', null], ['abc', null]];
  for (const [id, file] of cases) {
    const found = await store.getPdf(id);
    assert.equal(found ? await found.text() : null, file, id);
  }
  assert.deepEqual({ hits: store.hits, misses: store.misses }, { hits: 4, misses: 2 });
  assert.equal(store.getMetrics().hitRate, 4 / 6);
});

test('saving evicts the least recently read PDFs above 80% of the quota, keeping three', async () => {
  // Usage follows the bytes held, against a quota of 1000.
  const { dir, store } = storeWith({ usage: (d) => [...d.files.values()].reduce((n, b) => n + b.size, 0) });
  for (const id of ['a', 'b', 'c', 'd', 'e']) await store.savePdf(id, pdf(200));
  await store.saveCover('a', 'data:image/png;base64,AQID');
  await store.getPdf('a'); // a becomes the most recently read
  await store.savePdf('f', pdf(10));
  // 1000 used before f: b and c go (down to 600, below 70%), then d stops it.
  assert.deepEqual([...dir.files.keys()].filter((n) => n.endsWith('.pdf')).sort(), ['a.pdf', 'd.pdf', 'e.pdf', 'f.pdf']);
  assert.ok(dir.files.has('a_cover'));
  assert.equal(store.getMetrics().entryCount, 4);

  const { dir: full, store: small } = storeWith({ usage: () => 990 });
  for (const id of ['a', 'b', 'c']) await small.savePdf(id, pdf());
  await small.savePdf('d', pdf());
  assert.equal([...full.files.keys()].filter((n) => n.endsWith('.pdf')).length, 4, 'never fewer than three others kept');
});

test('an older text cover converts to a blob on first read', async () => {
  const { dir, store } = storeWith();
  dir.put('9_cover.txt', 'data:image/png;base64,AQID');
  assert.equal(await store.getCover('9'), 'data:image/png;base64,AQID');
  assert.ok(!dir.files.has('9_cover.txt'));
  assert.equal(dir.files.get('9_cover').type, 'image/png');
  assert.equal(await store.getCover('9'), 'data:image/png;base64,AQID');
  assert.equal(dataUrlToBlob('data:;base64,AQID').type, 'image/jpeg');
  assert.equal(await store.deleteCover('9'), true);
  assert.equal(await store.getCover('9'), null);
});

test('operations on one name run in order; bookkeeping is written once, 500 ms after a burst', async (t) => {
  t.mock.timers.enable({ apis: ['setTimeout'] });
  const { dir, store } = storeWith();
  const results = await Promise.all([
    store.savePdf('1', pdf(1)), store.hasPdf('1'), store.deletePdf('1'), store.hasPdf('1'), store.savePdf('2', pdf(2)),
  ]);
  assert.deepEqual(results, [true, true, true, false, true]);
  assert.ok(!dir.writes.includes(OPFS_META_FILE));
  t.mock.timers.tick(500);
  await new Promise((r) => setImmediate(r));
  assert.deepEqual(dir.writes.filter((n) => n === OPFS_META_FILE).length, 1);
  const meta = JSON.parse(await dir.text(OPFS_META_FILE));
  assert.deepEqual(Object.keys(meta.entries), ['2.pdf']);
  assert.equal(meta.entries['2.pdf'].size, 2);
});

test('book metadata files list newest first; clearAll keeps the index files', async () => {
  const { dir, store } = storeWith();
  await store.saveBookMeta('a', { title: 'A' });
  await store.saveBookMeta('b', { title: 'B' });
  assert.deepEqual((await store.getAllBookMeta()).map((m) => [m._bookId, m.title]), [['b', 'B'], ['a', 'A']]);
  dir.put('_storage_index.json', '{}');
  await store.savePdf('x', pdf());
  assert.equal(await store.clearAll(), true);
  assert.deepEqual([...dir.files.keys()], ['_storage_index.json']);
  assert.equal(await new OpfsStore({ getRoot: async () => { throw new Error('SecurityError'); } }).init(), null);
});
