import '../api/fake-server.mjs';
import { test, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import { IDBFactory } from 'fake-indexeddb';
import { openDB } from 'idb';
import { CatalogStore, SNAPSHOT_SCHEMA } from '../../../src/storage/catalog-store.js';

const row = (id, extra = {}) => ({ work_id: id, title_arabic: `كتاب ${id}`, search_text: `kitab ${id}`, author_death_hijri: String(600 + id), ...extra });
const cursorAt = (id) => ({ updated_at: `2026-01-01T00:00:${String(id).padStart(2, '0')}Z`, work_id: id });

async function rawDb() {
  return openDB('safhar-catalog', 1, {
    upgrade(db) { db.createObjectStore('works', { keyPath: 'work_id' }); db.createObjectStore('meta'); },
  });
}
const meta = async (key) => { const db = await rawDb(); try { return await db.get('meta', key); } finally { db.close(); } };
const ids = (store) => store.index.entries().map((e) => e.id).sort((a, b) => a - b);

beforeEach(() => { globalThis.indexedDB = new IDBFactory(); });

test('a first open creates an empty current catalogue', async () => {
  const store = new CatalogStore();
  assert.equal(store.ready, false);
  await assert.rejects(store.getCursor(), { message: 'CatalogStore: not open' });
  assert.equal(await store.open(), false);
  assert.equal(store.ready, true);
  assert.equal(store.migration, null);
  assert.equal(await meta('record_schema'), 2);
  assert.equal(await store.getCursor(), null);
  assert.deepEqual(await store.getWorks([]), []);
});

test('two opens at the same time open the database once', async (t) => {
  const open = t.mock.method(globalThis.indexedDB, 'open');
  const store = new CatalogStore();
  assert.deepEqual(await Promise.all([store.open(), store.open()]), [false, false]);
  await store.open();
  assert.equal(open.mock.callCount(), 1);
});

test('without IndexedDB the open fails and the next one tries again', async () => {
  const factory = globalThis.indexedDB;
  globalThis.indexedDB = undefined;
  const store = new CatalogStore();
  await assert.rejects(store.open(), { message: 'CatalogStore: IndexedDB unavailable' });
  globalThis.indexedDB = factory;
  assert.equal(await store.open(), false);
});

test('pages update rows, cursor, generation and index together', async () => {
  const store = new CatalogStore();
  await store.open();
  await store.applyPage({ changes: [row(1), row(2), row(3), row(4)], cursor: cursorAt(4) });
  await store.applyPage({ changes: [row(2, { search_text: 'renamed' })], removed: [1, 99], cursor: cursorAt(5) });
  assert.deepEqual(ids(store), [2, 3, 4]);
  assert.equal(store.index.entry(2).text, 'renamed');
  assert.deepEqual(await store.getCursor(), cursorAt(5));
  assert.equal(await meta('index_generation'), 2);
  await store.applyPage({ removed: [4, 2] });
  assert.deepEqual(store.index.entries(), [{ id: 3, text: 'kitab 3', death: 603, language: '', century: '', category: '', author: '', verification: '' }]);
  assert.deepEqual(await store.getCursor(), cursorAt(5), 'no cursor given, the stored one stays');
});

test('a page of many rows is written whole, removals after the puts; a bad row anywhere stores nothing', async () => {
  const store = new CatalogStore();
  await store.open();
  const many = Array.from({ length: 350 }, (_, i) => row(i + 1));
  await store.applyPage({ changes: many, removed: [7, 349], cursor: cursorAt(9) });
  assert.equal(store.size, 348);
  assert.deepEqual((await store.getWorks([1, 7, 300, 349, 350])).map((w) => w.work_id), [1, 300, 350]);
  const bad = [...Array.from({ length: 250 }, (_, i) => row(1000 + i)), { title_arabic: 'no id' }];
  await assert.rejects(store.applyPage({ changes: bad, cursor: cursorAt(10) }), { name: 'DataError' });
  assert.equal(store.size, 348);
  assert.deepEqual(await store.getWorks([1000, 1249]), []);
  assert.deepEqual(await store.getCursor(), cursorAt(9));
});

test('getWorks answers in the requested order and skips removed ids', async () => {
  const store = new CatalogStore();
  await store.open();
  await store.applyPage({ changes: [row(1), row(2), row(3)] });
  await store.applyPage({ removed: [2] });
  const works = await store.getWorks([3, 2, 1, 7]);
  assert.deepEqual(works.map((w) => w.work_id), [3, 1]);
  assert.equal(works[0]._v, 2);
});

test('a failed write leaves index, cursor and generation as they were', async () => {
  const store = new CatalogStore();
  await store.open();
  await store.applyPage({ changes: [row(1)], cursor: cursorAt(1) });
  const bad = { title_arabic: 'no id' };
  await assert.rejects(store.applyPage({ changes: [row(2), bad], removed: [1], cursor: cursorAt(2) }));
  assert.deepEqual(ids(store), [1]);
  assert.deepEqual(await store.getCursor(), cursorAt(1));
  assert.equal(store.generation, 1);
  assert.equal(await meta('index_generation'), 1);
  assert.deepEqual((await store.getWorks([1, 2])).map((w) => w.work_id), [1]);
});

test('the snapshot is used when it fits and ignored when the generation moved', async () => {
  const first = new CatalogStore();
  await first.open();
  await first.applyPage({ changes: [row(1), row(2)] });
  await first.saveIndexSnapshot();
  first.db.close();

  // Delete a row behind the catalogue's back: a loaded snapshot still lists it.
  let db = await rawDb();
  await db.delete('works', 2);
  db.close();
  const fromSnapshot = new CatalogStore();
  assert.equal(await fromSnapshot.open(), true);
  assert.deepEqual(ids(fromSnapshot), [1, 2]);
  fromSnapshot.db.close();

  db = await rawDb();
  await db.put('meta', 7, 'index_generation');
  db.close();
  const rebuilt = new CatalogStore();
  await rebuilt.open();
  assert.deepEqual(ids(rebuilt), [1]);
  assert.equal((await meta('index_snapshot')).generation, 7, 'the rebuilt index is saved at once');
});

test('a snapshot whose parts do not fit together is rebuilt with a warning; any text survives a good one', async (t) => {
  const warn = t.mock.method(console, 'warn', () => {});
  const first = new CatalogStore();
  await first.open();
  await first.applyPage({ changes: [row(1, { search_text: 'a\u0001b\nc' }), row(2)] });
  await first.saveIndexSnapshot();
  first.db.close();

  const intact = new CatalogStore();
  await intact.open();
  assert.equal(warn.mock.callCount(), 0);
  assert.equal(intact.index.entry(1).text, 'a\u0001b\nc');
  intact.db.close();

  const snapshot = await meta('index_snapshot');
  const doctored = [
    { ...snapshot, ids: snapshot.ids.slice(0, 1) },
    { ...snapshot, lengths: Uint8Array.of(7, 200) },
    { ...snapshot, lengths: Uint8Array.of(255, 1), longLengths: Int32Array.of(0, 7) },
    { ...snapshot, live: Uint8Array.of(0b111) },
    { ...snapshot, count: 5 },
    { ...snapshot, ids: Int32Array.of(1, 1) },
    { ...snapshot, segments: [] },
    { ...snapshot, filters: { ...snapshot.filters, language: { values: [''], codes: Uint8Array.of(0, 3) } } },
    { ...snapshot, filters: undefined },
  ];
  for (const [i, bad] of doctored.entries()) {
    const db = await rawDb();
    await db.put('meta', bad, 'index_snapshot');
    db.close();
    const store = new CatalogStore();
    await store.open();
    assert.equal(warn.mock.calls.at(-1).arguments[0], 'CatalogStore: index snapshot is malformed; rebuilding it from the store', `case ${i}`);
    assert.equal(warn.mock.callCount(), i + 1);
    assert.deepEqual(ids(store), [1, 2]);
    assert.equal(store.index.entry(1).text, 'a\u0001b\nc');
    store.db.close();
  }
});

test('remembered orders are read after the open, only with their own snapshot; one that does not fit is dropped quietly', async (t) => {
  const warn = t.mock.method(console, 'warn', () => {});
  const first = new CatalogStore();
  await first.open();
  await first.applyPage({ changes: [row(1), row(2), row(3)] });
  first.index.orders.set('title-asc:ar', { ranks: Int32Array.of(2, 0, 1), builtSlots: 3, touchedFrom: 0 });
  await first.applyPage({ changes: [row(2, { title_arabic: 'غير' })] });
  await first.rememberIndex();
  first.db.close();
  assert.equal((await meta('index_snapshot')).orders, undefined, 'the snapshot itself holds no orders');

  const reopen = async () => {
    const store = new CatalogStore();
    await store.open();
    await store.ordersLoading;
    store.db.close();
    return store;
  };
  const reopened = await reopen();
  assert.deepEqual(reopened.index.orders.get('title-asc:ar'), { ranks: Int32Array.of(2, 0, 1), builtSlots: 3, touchedFrom: 0 });
  assert.deepEqual(reopened.index.touched, [1], 'the work changed in place stays unranked');

  const db = await rawDb();
  const saved = await db.get('meta', 'index_orders');
  const cases = [
    [{ ...saved, orders: [{ variant: 'title-asc:ar', ranks: Int32Array.of(0), builtSlots: 3, touchedFrom: 0 }] }, 'ranks too short'],
    [{ ...saved, orders: [{ variant: 'title-asc:ar', ranks: Int32Array.of(2, 0, 1), builtSlots: 3, touchedFrom: 9 }] }, 'touched list too short'],
    [{ ...saved, stamp: saved.stamp + 1 }, 'saved with another snapshot'],
    [{ stamp: saved.stamp, orders: 'none' }, 'not a list'],
  ];
  for (const [record, label] of cases) {
    await db.put('meta', record, 'index_orders');
    const dropped = await reopen();
    assert.equal(dropped.index.orders.size, 0, label);
    assert.deepEqual(ids(dropped), [1, 2, 3], label);
  }
  db.close();
  assert.equal(warn.mock.callCount(), 0);
});

test('death years: ASCII digits are read, Arabic-Indic ones are not, a year past 16 bits widens the column, all survive the snapshot', async () => {
  const store = new CatalogStore();
  await store.open();
  const deathsOf = (catalogue) => Object.fromEntries(catalogue.index.entries().map((e) => [e.id, e.death]));
  await store.applyPage({ changes: [row(1, { author_death_hijri: '٥٠٥' }), row(2, { author_death_hijri: 'd. 505 AH' }), row(3, { author_death_hijri: null })] });
  assert.ok(store.index.deaths instanceof Int16Array);
  await store.saveIndexSnapshot();
  store.db.close();
  const reopened = new CatalogStore();
  await reopened.open();
  assert.deepEqual(deathsOf(reopened), { 1: null, 2: 505, 3: null });

  await reopened.applyPage({ changes: [row(4, { author_death_hijri: '40000' })] });
  assert.ok(reopened.index.deaths instanceof Int32Array);
  assert.deepEqual(deathsOf(reopened), { 1: null, 2: 505, 3: null, 4: 40000 });
  await reopened.saveIndexSnapshot();
  reopened.db.close();
  const widened = new CatalogStore();
  await widened.open();
  assert.deepEqual(deathsOf(widened), { 1: null, 2: 505, 3: null, 4: 40000 });
});

test('filter fields live in the index, survive the snapshot, and a snapshot of an older layout is rebuilt once', async (t) => {
  const first = new CatalogStore();
  await first.open();
  await first.applyPage({ changes: [row(1, { language: 'urdu', century_id: 7, category_id: 3, primary_author_id: 12 }), row(2)] });
  await first.saveIndexSnapshot();
  first.db.close();
  const fields = (store) => store.index.entries().map(({ id, language, century, category, author }) => ({ id, language, century, category, author }))
    .sort((a, b) => a.id - b.id);
  const expected = [
    { id: 1, language: 'urdu', century: '7', category: '3', author: '12' },
    { id: 2, language: '', century: '', category: '', author: '' },
  ];
  const reopened = new CatalogStore();
  await reopened.open();
  assert.deepEqual(fields(reopened), expected);
  reopened.db.close();

  // A snapshot of the older layout (one object per entry, texts joined),
  // whose texts may be in an older normal form: refused without a warning.
  let db = await rawDb();
  await db.put('meta', {
    schema: 2, generation: 1, count: 2, ids: Int32Array.of(1, 2), deaths: Int32Array.of(601, 602),
    texts: 'stale\u0001stale', filters: { language: '\u0001', century: '\u0001', category: '\u0001', author: '\u0001', verification: '\u0001' },
  }, 'index_snapshot');
  db.close();
  const warn = t.mock.method(console, 'warn', () => {});
  const upgraded = new CatalogStore();
  await upgraded.open();
  assert.deepEqual(fields(upgraded), expected);
  assert.equal(upgraded.index.entry(1).text, 'kitab 1');
  assert.equal(warn.mock.callCount(), 0);
  upgraded.db.close();
  assert.equal((await meta('index_snapshot')).schema, SNAPSHOT_SCHEMA, 'the rebuilt snapshot is saved at once in the current layout');
});

test('an older catalogue migrates in place and drops what the server no longer sends', async (t) => {
  const log = t.mock.method(console, 'log', () => {});
  const db = await rawDb();
  await db.put('works', { work_id: 1, search_text: 'old one' });
  await db.put('works', { work_id: 2, search_text: 'old two' });
  await db.put('works', { work_id: 3, search_text: 'old three', _v: 1 });
  await db.put('meta', 1, 'record_schema');
  await db.put('meta', cursorAt(3), 'sync_cursor');
  db.close();

  const store = new CatalogStore();
  assert.equal(await store.open(), true);
  assert.deepEqual({ ...store.migration, started: typeof store.migration.started }, { from: 1, to: 2, started: 'string' });
  assert.deepEqual(await meta('record_schema_migration'), store.migration);
  assert.equal(await store.getCursor(), null, 'the next sync starts from the beginning');
  assert.equal(log.mock.calls[0].arguments[0], 'CatalogStore: record schema 1 -> 2; re-syncing 3 row(s) in place, the existing catalogue stays readable until it completes');
  assert.equal((await store.getWorks([2]))[0].search_text, 'old two', 'old rows stay readable');

  await store.applyPage({ changes: [row(1), row(3)], cursor: cursorAt(3) });
  assert.deepEqual(await store.finalizeMigration(), { finalized: true, dropped: 1 });
  assert.equal(log.mock.calls.at(-1).arguments[0], 'CatalogStore: migration to schema 2 complete, dropped 1 row(s) the server no longer has');
  assert.deepEqual(ids(store), [1, 3]);
  assert.equal(store.migration, null);
  assert.equal(await meta('record_schema'), 2);
  assert.equal(await meta('record_schema_migration'), undefined);
  assert.deepEqual(await store.finalizeMigration(), { finalized: false, dropped: 0 });
});

test('clear empties the catalogue and the next open writes the schema again', async () => {
  const store = new CatalogStore();
  await store.open();
  await store.applyPage({ changes: [row(1)], cursor: cursorAt(1) });
  await store.clear();
  assert.equal(store.size, 0);
  assert.equal(await store.getCursor(), null);
  assert.equal(await meta('record_schema'), undefined);
  store.db.close();
  const next = new CatalogStore();
  assert.equal(await next.open(), false);
  assert.equal(next.migration, null);
  assert.equal(await meta('record_schema'), 2);
});
