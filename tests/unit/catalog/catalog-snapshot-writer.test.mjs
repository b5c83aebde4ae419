// The index snapshot written through its worker, run here in this process:
// the messages are cloned (and their buffers transferred) as a browser would.
import 'fake-indexeddb/auto';
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { openDB } from 'idb';
import { writeSnapshotRecord } from '../../../src/storage/catalog-snapshot-writer.js';

const workerScope = {};
globalThis.self = workerScope;
await import('../../../src/storage/catalog-snapshot-worker.js');

let workerMode = 'works';
const started = [];

class InProcessWorker {
  constructor(url) {
    started.push(url);
    workerScope.postMessage = (data) => setImmediate(() => this.onmessage?.({ data: structuredClone(data) }));
  }

  postMessage(data, transfer = []) {
    const copy = structuredClone(data, { transfer });
    if (workerMode === 'dies' && copy.type === 'end') {
      setImmediate(() => this.onerror?.({ preventDefault() {} }));
      return;
    }
    setImmediate(() => workerScope.onmessage({ data: copy }));
  }

  terminate() {}
}
globalThis.Worker = InProcessWorker;

async function freshDatabase(name) {
  return openDB(name, 1, { upgrade(db) { db.createObjectStore('meta'); } });
}

function snapshotRecord(segments) {
  return { schema: 3, generation: 7, ids: Int32Array.from([5, 9]), filters: { language: { values: ['', 'urdu'], codes: Uint8Array.from([1, 0]) } }, segments };
}

test('the snapshot goes through the worker whole, however long its texts and whatever they hold', async () => {
  const db = await freshDatabase('writer-worker');
  const long = 'كتاب الصلاة\n'.repeat(60000); // longer than one slice of code units
  const record = snapshotRecord([long, 'lone \ud800 surrogate\n', 'زکوٰۃ\n']);
  await writeSnapshotRecord(db, 'meta', 'index_snapshot', record);
  assert.deepEqual(started, ['/catalog-snapshot-worker.js']);
  const stored = await db.get('meta', 'index_snapshot');
  assert.deepEqual(stored, record);
  assert.equal(record.segments[0], long, 'the caller keeps its texts');
  db.close();
});

test('a worker that dies leaves the write to the page, and is not tried again', async (t) => {
  const warn = t.mock.method(console, 'warn', () => {});
  const db = await freshDatabase('writer-fallback');
  workerMode = 'dies';
  const record = snapshotRecord(['one\n']);
  await writeSnapshotRecord(db, 'meta', 'index_snapshot', record);
  assert.deepEqual(await db.get('meta', 'index_snapshot'), record);
  assert.match(warn.mock.calls[0].arguments.join(' '), /snapshot worker could not write the snapshot/);

  const next = snapshotRecord(['two\n']);
  await writeSnapshotRecord(db, 'meta', 'index_snapshot', next);
  assert.deepEqual(await db.get('meta', 'index_snapshot'), next);
  assert.equal(started.length, 1, 'no second worker');
  db.close();
});
