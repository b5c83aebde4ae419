import assert from 'node:assert/strict';
import test from 'node:test';

import {
  INDEX_BACKUP_FILE, INDEX_FILE, INDEX_SCRATCH_FILE, MetadataIndex,
} from '../../../src/storage/metadata-index.js';
import { FakeDirectory, capturing, storeOver } from './fake-opfs.mjs';

const index = (entries) => JSON.stringify({ entries, updatedAt: 1 });

async function loaded(files) {
  const dir = new FakeDirectory();
  for (const [name, text] of Object.entries(files)) dir.put(name, text);
  const idx = new MetadataIndex({ store: storeOver(dir) });
  const { lines } = await capturing('warn', () => idx.init());
  return { idx, dir, lines };
}

test('a corrupt primary falls back to the backup; both corrupt start empty', async () => {
  const good = await loaded({ [INDEX_FILE]: index({ 1: { tier: 'persistent' } }) });
  assert.deepEqual([...good.idx.allIds()], ['1']);
  assert.deepEqual(good.lines, []);

  const recovered = await loaded({ [INDEX_FILE]: '{"entries": {"1": ', [INDEX_BACKUP_FILE]: index({ 2: { tier: 'persistent' } }) });
  assert.deepEqual([...recovered.idx.allIds()], ['2']);
  assert.deepEqual(recovered.lines, ['MetadataIndex: Primary index corrupted, successfully recovered from .bak backup']);

  const lost = await loaded({ [INDEX_FILE]: 'garbage', [INDEX_BACKUP_FILE]: 'null' });
  assert.equal(lost.idx.getStats().count, 0);

  const noEntries = await loaded({ [INDEX_FILE]: '{"updatedAt": 5}' });
  assert.equal(noEntries.idx.getStats().count, 0);
});

test('lookup by id, by leading digits and by slug with the matched key', async () => {
  const { idx } = await loaded({
    [INDEX_FILE]: index({
      7: { tier: 'persistent', title: 'سبعة' },
      '900_v1': { tier: 'persistent', slug: 'sahih-muslim' },
      901: { tier: 'persistent', slug: 'tafsir' },
    }),
  });
  assert.equal(idx.lookup(7).title, 'سبعة');
  assert.equal(idx.lookup('7-al-kitab').title, 'سبعة');
  assert.deepEqual(idx.lookup('sahih'), { tier: 'persistent', slug: 'sahih-muslim', _matchedKey: '900_v1' });
  assert.equal(idx.lookup('sahih-muslim')._matchedKey, '900_v1');
  assert.equal(idx.lookup('tafsir-ibn-kathir')._matchedKey, '901', 'a slug that is a prefix of the id');
  assert.equal(idx.lookup('saheeh'), undefined);
  assert.equal(idx.lookup('8'), undefined);
});

test('changes are coalesced into one save that writes scratch, backup and primary in order', async (t) => {
  t.mock.timers.enable({ apis: ['setTimeout'] });
  const { idx, dir } = await loaded({});
  idx.upsert('1', { tier: 'persistent', title: 'a', savedAt: 5 });
  idx.upsert('1', { size: 10 });
  idx.upsert('2', { tier: 'temporary' });
  assert.equal(idx.lookup('1').savedAt, 5, 'an upsert keeps the first savedAt');
  assert.equal(idx.lookup('1').title, 'a');
  t.mock.timers.tick(499);
  assert.deepEqual(dir.writes, []);
  t.mock.timers.tick(1);
  await new Promise((r) => setImmediate(r));
  await new Promise((r) => setImmediate(r));
  assert.deepEqual(dir.writes, [INDEX_SCRATCH_FILE, INDEX_BACKUP_FILE, INDEX_FILE]);
  assert.equal(idx.dirty, false);
  const saved = JSON.parse(await dir.text(INDEX_FILE));
  assert.deepEqual(Object.keys(saved.entries), ['1', '2']);
  assert.equal(saved.entries['1'].size, 10);

  idx.delete('2');
  idx._flush();
  await new Promise((r) => setImmediate(r));
  assert.deepEqual(dir.writes.slice(3), [INDEX_FILE], 'the flush writes the primary alone');
  assert.deepEqual(Object.keys(JSON.parse(await dir.text(INDEX_FILE)).entries), ['1']);
});

test('reconcile adds entries for files without one and drops entries whose file is gone', async () => {
  const { idx } = await loaded({
    [INDEX_FILE]: index({ gone: { tier: 'persistent', title: 'x' }, kept: { tier: 'persistent', title: 'k' }, temp: { tier: 'temporary' } }),
  });
  const adapters = new Map([
    ['temporary', { listFiles: async () => { throw new Error('no cache'); } }],
    ['persistent', {
      listFiles: async () => ['kept', 'new', 'withMeta'],
      recoverMetadata: async (id) => (id === 'withMeta'
        ? { title: 'T', thumbnail_url: 'c.jpg', death_year_hijri: 256, is_multi_volume: true, volumes: 4, ts: 42 } : null),
    }],
  ]);
  assert.equal(await idx.reconcile(adapters), true);
  assert.deepEqual([...idx.allIds()].sort(), ['kept', 'new', 'temp', 'withMeta']);
  const added = idx.lookup('new');
  assert.equal(added.tier, 'persistent');
  assert.equal(added.title, null);
  assert.equal(added.volumes, 1);
  assert.equal(added.isMultiVolume, false);
  assert.equal(added.size, 0);
  assert.ok(added.savedAt > 0);
  const meta = idx.lookup('withMeta');
  assert.deepEqual([meta.coverUrl, meta.deathYear, meta.isMultiVolume, meta.volumes, meta.savedAt], ['c.jpg', 256, true, 4, 42]);
  assert.equal(idx.lookup('kept').title, 'k');
  assert.equal(await idx.reconcile(adapters), false);
});

test('a book saved while its tier is being listed keeps its entry', async () => {
  const { idx } = await loaded({ [INDEX_FILE]: index({ old: { tier: 'persistent', savedAt: 1 } }) });
  let release;
  const listing = new Promise((resolve) => { release = resolve; });
  const adapters = new Map([['persistent', { listFiles: () => listing, recoverMetadata: async () => null }]]);
  const running = idx.reconcile(adapters);
  idx.upsert('fresh', { tier: 'persistent' });
  release([]);
  await running;
  assert.deepEqual([...idx.allIds()], ['fresh']);
});

test('query filters by tier and text and sorts by Arabic collation or numerically', async () => {
  const { idx } = await loaded({
    [INDEX_FILE]: index({
      a: { tier: 'persistent', title: 'ياقوت', size: 5, savedAt: 3 },
      b: { tier: 'persistent', title: 'أحمد', author: 'Ibn Kathir', size: 50, savedAt: 1 },
      c: { tier: 'persistent', title: 'باب', size: 7, savedAt: 2 },
      d: { tier: 'persistent', size: 1 },
      e: { tier: 'temporary', title: 'آخر' },
    }),
  });
  const titles = idx.query({ tier: 'persistent', sort: 'title' }).map((r) => r.bookId);
  assert.deepEqual(titles, ['d', 'b', 'c', 'a'], 'missing first, then alif (with hamza), ba, ya');
  assert.deepEqual(idx.query({ tier: 'persistent', sort: 'size' }).map((r) => r.bookId), ['b', 'c', 'a', 'd']);
  assert.deepEqual(idx.query({ tier: 'persistent' }).map((r) => r.bookId), ['a', 'c', 'b', 'd']);
  assert.deepEqual(idx.query({ search: 'KATH' }).map((r) => r.bookId), ['b']);
  assert.deepEqual(idx.getStats(), { count: 5, byTier: { temporary: 1, persistent: 4 } });
  assert.deepEqual(idx.clearByTier('temporary'), ['e']);
  assert.equal(idx.getEntriesByTier('persistent')[0].bookId, 'a');
});

test('without an OPFS store the index stays empty and unsaved', async () => {
  const idx = new MetadataIndex({ store: { init: async () => null } });
  await idx.init();
  idx.upsert('1', { tier: 'persistent' });
  assert.equal(await idx._save(), false);
  assert.equal(idx.lookup('1').tier, 'persistent');
});

test('a change made while the index is being written is kept, by the next save and by a flush', async (t) => {
  t.mock.timers.enable({ apis: ['setTimeout'] });
  const { idx, dir } = await loaded({});
  // The first write stalls until released, as a slow disk would.
  let release;
  const gate = new Promise((r) => { release = r; });
  const open = dir.getFileHandle.bind(dir);
  let stalled = false;
  dir.getFileHandle = async (name, options) => {
    const handle = await open(name, options);
    if (stalled) return handle;
    stalled = true;
    const create = handle.createWritable.bind(handle);
    handle.createWritable = async () => {
      const w = await create();
      const close = w.close.bind(w);
      w.close = async () => { await gate; return close(); };
      return w;
    };
    return handle;
  };
  const settle = async () => { for (let i = 0; i < 10; i += 1) await new Promise((r) => setImmediate(r)); };

  idx.upsert('1', { tier: 'persistent', title: 'first volume' });
  t.mock.timers.tick(500);
  await settle();
  idx.upsert('2', { tier: 'persistent', title: 'last volume' }); // arrives mid-write
  release();
  await settle();
  assert.equal(idx.dirty, true, 'the second volume is not on disk yet');
  assert.deepEqual(Object.keys(JSON.parse(await dir.text(INDEX_FILE)).entries), ['1']);

  // The page is hidden at once ("Open Books"): the flush must not be skipped.
  await idx._flush();
  assert.deepEqual(Object.keys(JSON.parse(await dir.text(INDEX_FILE)).entries), ['1', '2']);
  t.mock.timers.tick(500);
  await settle();
  assert.equal(dir.writes.filter((n) => n === INDEX_FILE).length, 2, 'the flush replaced the pending save');
});

test('saveNow writes at once, and the pending delayed save does not write again', async (t) => {
  t.mock.timers.enable({ apis: ['setTimeout'] });
  const { idx, dir } = await loaded({});
  idx.upsert('7', { tier: 'persistent', title: 'saved', slug: 's' });
  assert.equal(await idx.saveNow(), true);
  assert.deepEqual(dir.writes, [INDEX_SCRATCH_FILE, INDEX_BACKUP_FILE, INDEX_FILE]);
  assert.equal(JSON.parse(await dir.text(INDEX_FILE)).entries['7'].title, 'saved');
  t.mock.timers.tick(1000);
  await new Promise((r) => setImmediate(r));
  assert.equal(dir.writes.length, 3);
});
