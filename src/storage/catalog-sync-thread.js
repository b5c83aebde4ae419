// The page's side of the sync worker (catalog-sync-worker.js): fetches a
// sync page there and, when the pass asks, has it written there.
// Where no worker runs (node, a worker that cannot start or has failed),
// `syncPageWorker()` is null and the pass fetches and writes on the page's
// thread as before.

import { OptionalWorker } from './optional-worker.js';

export const SYNC_WORKER_URL = '/catalog-sync-worker.js';

/** The worker stopped (its script did not load, its thread died): the request never reached the server. */
export class SyncWorkerLost extends Error {
  constructor() {
    super('sync worker failed');
    this.name = 'SyncWorkerLost';
  }
}

// Every request waiting on a dead worker fails as lost, and later passes never try it again.
const syncWorker = new OptionalWorker(SYNC_WORKER_URL, {
  cannotStart: 'catalog-sync: the sync worker cannot start; pages are fetched and written here:',
  onLost: (event) => console.warn('catalog-sync: the sync worker failed; pages are fetched and written here from now on:',
    (event && event.message) || 'no message'),
  lostError: () => new SyncWorkerLost(),
});

/**
 * A sync page as the pass sees it: whether more follow, its cursor, how
 * many rows it changes and removes, and `store(catalogStore, previous)` to
 * write it (or `drop()` when the pass will not). A page with a `writeId` is
 * written by the worker, which starts it once `previous` (the pass's page
 * written before it, or null) has committed and refuses it if that one was
 * not stored, so the pass may ask for it before that one has finished.
 * @typedef {{hasMore: boolean, cursor: object|null, changed: number, removed: number, writeId?: number,
 *   store: (store: import('./catalog-store.js').CatalogStore, previous?: SyncPage|null) => Promise<void>, drop: () => void}} SyncPage
 */

/** Fetches through the worker, or null when none runs. */
export function syncPageWorker() {
  const target = syncWorker.start();
  if (!target) return null;
  return {
    /** @returns {Promise<SyncPage>} rejects with SyncWorkerLost when the worker died first */
    async fetch(url) {
      // The worker's own address is no base for a relative one: resolve it against the page's.
      const absolute = new URL(url, globalThis.location && globalThis.location.href).href;
      const { id, hasMore, cursor, changed, removed } = await syncWorker.ask(target, { type: 'fetch', url: absolute });
      return {
        hasMore, cursor, changed, removed, writeId: id,
        store: (store, previous = null) => store.applyWrittenPage(async (dbName) => {
          if (!syncWorker.isRunning(target)) throw new SyncWorkerLost();
          const written = await syncWorker.ask(target, { type: 'write', page: id, dbName, after: previous?.writeId ?? null });
          return { generation: written.generation, rows: written.rows, removed: written.removed };
        }),
        drop: () => { if (syncWorker.isRunning(target)) target.postMessage({ type: 'drop', page: id }); },
      };
    },
  };
}
