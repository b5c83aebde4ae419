// A sync pass whose pages are fetched, parsed and written by the sync worker,
// run here in this process: messages are cloned as a browser would, and the
// worker's fetch reaches the same scripted server as the page's.
import { installFakeServer, json } from '../api/fake-server.mjs';
import { test, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import { catalogStore } from '../../../src/storage/catalog-store.js';
import { runCatalogSync } from '../../../src/app/catalog/catalog-sync.js';

const workerScope = {};
globalThis.self = workerScope;
await import('../../../src/storage/catalog-sync-worker.js');

let workerMode = 'works';
const started = [];
const sentToWorker = [];

class InProcessWorker {
  constructor(url) {
    started.push(url);
    // The snapshot's own worker is not under test: the page writes the snapshot itself.
    if (url !== '/catalog-sync-worker.js') throw new Error('not in this test');
    workerScope.postMessage = (data) => setImmediate(() => this.onmessage?.({ data: structuredClone(data) }));
  }

  postMessage(data) {
    const copy = structuredClone(data);
    sentToWorker.push(copy);
    if (workerMode === 'dies') {
      setImmediate(() => this.onerror?.({ preventDefault() {} }));
      return;
    }
    setImmediate(() => workerScope.onmessage({ data: copy }));
  }

  terminate() {}
}
globalThis.Worker = InProcessWorker;

const work = (id, extra = {}) => ({
  work_id: id, updated_at: `2026-03-${String(id).padStart(2, '0')}`, search_text: `كتاب ${id}`,
  title: `Title ${id}`, author_death_hijri: '505', language: 'ar', category_id: 7, ...extra,
});

/** Pages of one work each, by the `since_id` of the request. */
function serveOneByOne(works, spoil = (answer) => answer) {
  let served = 0;
  return installFakeServer((call) => {
    served += 1;
    const sinceId = Number(new URL(call.url).searchParams.get('since_id') || 0);
    const page = works.filter((w) => w.work_id > sinceId).slice(0, 1);
    const last = page.at(-1);
    const answer = { changes: page, removed: [], has_more: last.work_id < works.at(-1).work_id, cursor: { updated_at: last.updated_at, work_id: last.work_id } };
    const spoiled = spoil(answer, served);
    return spoiled ? json(spoiled) : json({ error: 'down' }, 503);
  });
}

beforeEach(async () => {
  workerMode = 'works';
  sentToWorker.length = 0;
  if (!catalogStore.ready) await catalogStore.open();
  await catalogStore.clear();
});

test('the worker fetches and writes each page; the page gets back only the index fields, and the pass is the same', async (t) => {
  t.mock.method(console, 'warn', () => {});
  const works = [work(1), work(2, { language: 'ur' }), work(3)];
  serveOneByOne(works, (answer, n) => (n === 3 ? { ...answer, removed: [1] } : answer));
  const generation = catalogStore.generation;
  assert.deepEqual(await runCatalogSync({ pageSize: 1 }), { ok: true, pages: 3, applied: 3, removed: 1 });
  assert.ok(started.includes('/catalog-sync-worker.js'));
  assert.deepEqual(sentToWorker.filter((m) => m.type === 'fetch').map((m) => new URL(m.url).searchParams.get('since_id')), [null, '1', '2']);

  assert.deepEqual((await catalogStore.getWorks([1, 2, 3])).map((row) => [row.work_id, row.title, row._v]), [[2, 'Title 2', 2], [3, 'Title 3', 2]]);
  assert.deepEqual(await catalogStore.getCursor(), { updated_at: '2026-03-03', work_id: 3 });
  assert.equal(catalogStore.generation, generation + 3, 'one generation per page');
  const entry = catalogStore.index.entry(2);
  assert.deepEqual([entry.id, entry.language, entry.category], [2, 'ur', '7']);
  assert.equal(catalogStore.index.deathOf(catalogStore.index.slotOf(2)), 505);
  assert.equal(catalogStore.index.has(1), false, 'the removal reached the index');
});

test('a page the worker cannot store stops the pass and keeps the pages before it; none after it is stored', async (t) => {
  t.mock.method(console, 'warn', () => {});
  t.mock.method(console, 'error', () => {});
  serveOneByOne([work(1), work(2), work(3), work(4), work(5)], (answer, n) => (n === 2 ? { ...answer, changes: [{ title: 'no id' }] } : answer));
  const stopped = await runCatalogSync({ pageSize: 1 });
  assert.equal(stopped.ok, false);
  assert.match(stopped.reason, /^store write failed: /);
  assert.deepEqual(catalogStore.index.entries().map((e) => e.id), [1]);
  assert.deepEqual(await catalogStore.getCursor(), { updated_at: '2026-03-01', work_id: 1 });
  // Page 3 was asked for while page 2 was being written, to follow it: the
  // worker refused it, and the page fetched after it is let go.
  const writes = sentToWorker.filter((m) => m.type === 'write');
  assert.deepEqual(writes.map((m) => m.after), [null, writes[0].page, writes[1].page]);
  await new Promise((r) => setTimeout(r, 20));
  assert.deepEqual((await catalogStore.getWorks([1, 2, 3, 4, 5])).map((row) => row.work_id), [1]);
  assert.ok(sentToWorker.some((m) => m.type === 'drop'), 'the page fetched ahead is let go');
});

test('the worker stores writes asked for at once in order, each after the one it follows, and refuses one that follows a write it does not know as stored', async () => {
  const answers = [];
  const post = workerScope.postMessage;
  workerScope.postMessage = (data) => answers.push(data);
  const ask = (data) => workerScope.onmessage({ data });
  const fetched = async (id, since) => {
    serveOneByOne([work(1), work(2), work(3)]);
    ask({ id, type: 'fetch', url: `http://server.test/api/catalog/sync?since_id=${since}&limit=1` });
    for (let i = 0; i < 100 && !answers.some((a) => a.id === id); i++) await new Promise((r) => setTimeout(r, 2));
  };
  await fetched(801, 0);
  await fetched(802, 1);
  await fetched(803, 2);
  const dbName = catalogStore.db.name;
  // All three asked for at once: they are stored in order, each after the one before.
  ask({ id: 811, type: 'write', page: 801, dbName, after: null });
  ask({ id: 812, type: 'write', page: 802, dbName, after: 801 });
  ask({ id: 813, type: 'write', page: 803, dbName, after: 812 });
  for (let i = 0; i < 200 && answers.filter((a) => a.id > 810).length < 3; i++) await new Promise((r) => setTimeout(r, 2));
  workerScope.postMessage = post;
  const written = answers.filter((a) => a.id > 810).sort((a, b) => a.id - b.id);
  assert.deepEqual(written.map((a) => [a.id, a.ok]), [[811, true], [812, true], [813, false]]);
  assert.ok(written[1].generation === written[0].generation + 1, 'the second follows the first');
  assert.match(written[2].message, /before it was not stored/, 'a write naming one that is not known as stored is refused');
  assert.deepEqual(await catalogStore.getCursor(), { updated_at: '2026-03-02', work_id: 2 });
});

test('an address that is not the server\'s is refused by the worker', async () => {
  const answers = [];
  const post = workerScope.postMessage;
  workerScope.postMessage = (data) => answers.push(data);
  for (const url of ['javascript:alert(1)', 'file:///etc/passwd', 'not a url']) {
    workerScope.onmessage({ data: { id: 900, type: 'fetch', url } });
    await new Promise((r) => setTimeout(r, 5));
  }
  workerScope.postMessage = post;
  assert.deepEqual(answers.map((a) => [a.ok, /scheme|address/.test(a.message)]), [[false, true], [false, true], [false, true]]);
});

test('a worker that dies leaves the pass to the page, and is not tried again', async (t) => {
  const warn = t.mock.method(console, 'warn', () => {});
  workerMode = 'dies';
  serveOneByOne([work(1), work(2)]);
  assert.deepEqual(await runCatalogSync({ pageSize: 1 }), { ok: true, pages: 2, applied: 2, removed: 0 });
  assert.deepEqual(catalogStore.index.entries().map((e) => e.id), [1, 2]);
  const workersStarted = started.filter((url) => url === '/catalog-sync-worker.js').length;
  await catalogStore.clear();
  assert.deepEqual(await runCatalogSync({ pageSize: 1 }), { ok: true, pages: 2, applied: 2, removed: 0 });
  assert.equal(started.filter((url) => url === '/catalog-sync-worker.js').length, workersStarted, 'no second worker');
  assert.equal(warn.mock.calls.filter((c) => /sync worker failed/.test(c.arguments.join(' '))).length, 1, 'said once');
});

test('a stored page reaches the index in a later task, with its generation; one cleared meanwhile does not come back', async () => {
  const written = { generation: 41, rows: [{ work_id: 8, search_text: 'كتاب' }], removed: [] };
  await catalogStore.applyWrittenPage(async () => written);
  assert.equal(catalogStore.index.has(8), false, 'not yet: the pass asks for its next page first');
  await catalogStore.indexCaughtUp();
  assert.deepEqual([catalogStore.index.has(8), catalogStore.generation], [true, 41]);

  await catalogStore.applyWrittenPage(async () => ({ ...written, generation: 42, rows: [{ work_id: 9, search_text: 'شرح' }] }));
  await catalogStore.clear();
  await catalogStore.indexCaughtUp();
  assert.deepEqual([catalogStore.index.has(9), catalogStore.generation], [false, 0]);
});

test('a stored page the index cannot take is said, later pages still arrive, and the incomplete index is never saved as the snapshot', async (t) => {
  const error = t.mock.method(console, 'error', () => {});
  const saved = await catalogStore.db.get('meta', 'index_snapshot');
  await catalogStore.applyWrittenPage(async () => ({ generation: 5, rows: [null], removed: [] }));
  await catalogStore.applyWrittenPage(async () => ({ generation: 6, rows: [{ work_id: 3, search_text: 'شرح' }], removed: [] }));
  await catalogStore.indexCaughtUp();
  assert.match(error.mock.calls[0].arguments.join(' '), /could not be indexed/);
  assert.equal(catalogStore.index.has(3), true);
  await catalogStore.saveIndexSnapshot();
  assert.deepEqual(await catalogStore.db.get('meta', 'index_snapshot'), saved, 'the stored snapshot is left as it was');
  await catalogStore.clear();
  assert.equal(catalogStore.indexIncomplete, false, 'an empty catalogue is complete again');
});
