// Saves the catalogue index's snapshot record without blocking the page. A
// put serialises its whole value on the calling thread: for the index of
// 200,000 works that is one task of most of a second. Here the record goes
// to a worker (catalog-snapshot-worker.js) that writes it: the columns are
// copied into the message at once, and the long texts follow in slices,
// one message each, between tasks.
// Where no worker runs (node, a worker that cannot start or fails), the
// record is put from this thread as before.

import { OptionalWorker } from './optional-worker.js';

export const SNAPSHOT_WORKER_URL = '/catalog-snapshot-worker.js';
const UNITS_PER_SLICE = 1 << 19;

// A write is answered once, after its last message: a worker that dies
// meanwhile fails it, and later writes never try the worker again.
const snapshotWorker = new OptionalWorker(SNAPSHOT_WORKER_URL, {
  cannotStart: 'CatalogStore: the snapshot worker cannot start; the page writes the snapshot itself:',
  lostError: () => new Error('snapshot worker failed'),
});

function yieldToPage() {
  const scheduler = globalThis.scheduler;
  if (scheduler && typeof scheduler.yield === 'function') return scheduler.yield();
  return new Promise((resolve) => { setTimeout(resolve, 0); });
}

async function postInSlices(target, id, texts) {
  for (let segment = 0; segment < texts.length; segment++) {
    const text = texts[segment];
    for (let from = 0; from < text.length || from === 0; from += UNITS_PER_SLICE) {
      // Each slice in a task of its own, the first too: the first read of a
      // text joined from many pieces flattens it, a copy of the whole text.
      await yieldToPage();
      if (!snapshotWorker.isRunning(target)) return;
      // A slice of the text itself: the engine copies it into the message
      // at memory speed, where a loop over its characters took tens of
      // milliseconds before the loop was compiled.
      target.postMessage({ id, type: 'text', segment, text: text.slice(from, Math.min(text.length, from + UNITS_PER_SLICE)) });
    }
  }
  target.postMessage({ id, type: 'end' });
}

function writeInWorker(target, { dbName, storeName, key, record }) {
  const { id, answer } = snapshotWorker.expect();
  const { segments, ...columns } = record;
  // Cloned now, so the columns written are the ones of this moment.
  target.postMessage({ id, type: 'begin', dbName, storeName, key, record: columns, segmentCount: segments.length });
  postInSlices(target, id, segments).catch((error) => {
    const write = snapshotWorker.forget(id);
    if (write) write.reject(error);
  });
  return answer;
}

/**
 * Puts `record` (an index snapshot: `segments` is an array of strings) under
 * `key` in `storeName`; resolves once it has committed.
 * @param {import('idb').IDBPDatabase} db  the page's open connection
 */
export async function writeSnapshotRecord(db, storeName, key, record) {
  const target = snapshotWorker.start();
  if (target) {
    try {
      await writeInWorker(target, { dbName: db.name, storeName, key, record });
      return;
    } catch (error) {
      console.warn('CatalogStore: the snapshot worker could not write the snapshot; writing it here:',
        error && error.message ? error.message : String(error));
    }
  }
  await db.put(storeName, record, key);
}
