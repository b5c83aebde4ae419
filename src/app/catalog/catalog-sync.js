// Keeps the device's catalogue equal to the server's: pulls changed works page
// by page, writes each page in one transaction, and remembers where it stopped.
// Also answers what the page asks about the catalogue while offline.
import { IS_NATIVE, absoluteUrl } from '../../shared/platform.js';
import { catalogStore } from '../../storage/catalog-store.js';
import { SyncWorkerLost, syncPageWorker } from '../../storage/catalog-sync-thread.js';

export const SYNC_PAGE_SIZE = 1000;
export const MAX_PAGES_PER_PASS = 200;
export const STARTUP_DELAY_MS = 4000;
/** Pages fetched and waiting to be written, at most. */
const READ_AHEAD_PAGES = 2;
const OPEN_DELAY_MS = 1200;
export const CATALOG_SYNC_EVENT = 'safhar:catalog-sync';
const SYNC_PATH = '/api/catalog/sync';

/**
 * @typedef {object} SyncResult
 * @property {boolean} ok  the server's last page was reached
 * @property {number} pages
 * @property {number} applied  rows written
 * @property {number} removed  rows deleted
 * @property {string} [reason]  why the pass stopped early or could not start
 * @property {{finalized: boolean, dropped: number}} [migrationFinalized]
 */

let runningPass = null;
let triggersArmed = false;

function errorMessage(error) {
  return error && typeof error.message === 'string' ? error.message : String(error);
}

export function browserOnline() {
  const nav = globalThis.navigator;
  return nav && typeof nav.onLine === 'boolean' ? nav.onLine : true;
}

function catalogueSize() {
  return catalogStore.ready ? catalogStore.size : 0;
}

function dispatchSyncEvent(syncing) {
  if (typeof globalThis.dispatchEvent !== 'function' || typeof CustomEvent !== 'function') return;
  globalThis.dispatchEvent(new CustomEvent(CATALOG_SYNC_EVENT, { detail: { syncing, size: catalogueSize() } }));
}

/** A page fetched and parsed on this thread, written by the store from here. */
async function fetchPageHere(url) {
  // Plain fetch: the catalogue is public, so no token goes with it.
  const response = await globalThis.fetch(url, { headers: { Accept: 'application/json' } });
  if (!response.ok) throw new Error('HTTP ' + response.status);
  const body = await response.json();
  if (!body || typeof body !== 'object') throw new Error('unexpected response body');
  const changes = Array.isArray(body.changes) ? body.changes : [];
  const removed = Array.isArray(body.removed) ? body.removed : [];
  const cursor = body.cursor ?? null;
  return {
    hasMore: Boolean(body.has_more), cursor, changed: changes.length, removed: removed.length,
    store: (store) => store.applyPage({ changes, removed, cursor }),
    drop: () => {},
  };
}

/**
 * The page after `cursor`. Fetched, parsed and later written by the sync
 * worker where one runs, so the page's thread never holds the page's JSON or
 * copies its rows; here otherwise.
 * @returns {Promise<import('../../storage/catalog-sync-thread.js').SyncPage>}
 */
async function fetchSyncPage(cursor, limit) {
  const query = new URLSearchParams();
  if (cursor && typeof cursor === 'object') {
    query.set('since', String(cursor.updated_at));
    query.set('since_id', String(cursor.work_id));
  }
  query.set('limit', String(limit));
  const url = absoluteUrl(SYNC_PATH) + '?' + query;
  const inWorker = syncPageWorker();
  if (inWorker) {
    try {
      return await inWorker.fetch(url);
    } catch (error) {
      // A worker that died never asked the server: ask from here instead.
      if (!(error instanceof SyncWorkerLost)) throw error;
    }
  }
  return fetchPageHere(url);
}

/** Never rejects, so a request left behind by a stopped pass cannot go unhandled. */
function requestPage(cursor, limit) {
  return fetchSyncPage(cursor, limit).then((page) => ({ page }), (error) => ({ error }));
}

/**
 * The pass's pages in order, fetched ahead of the writes: each request goes
 * out as soon as the page before it has arrived (its cursor names the next),
 * while earlier pages are still being written, up to READ_AHEAD_PAGES pages
 * waiting. The server's time and the local writes overlap instead of adding
 * up, and a slow page from the server is absorbed by the pages already here.
 */
class PageReadAhead {
  constructor(cursor, pageSize, maxPages) {
    this.pageSize = pageSize;
    this.requestsLeft = maxPages;
    /** Answers not yet taken, in page order (promises of {page} or {error}). */
    this.waiting = [];
    /** The cursor of the next request, held while READ_AHEAD_PAGES pages wait. */
    this.heldCursor = null;
    this.stopped = false;
    this.request(cursor);
  }

  request(cursor) {
    this.requestsLeft -= 1;
    this.waiting.push(requestPage(cursor, this.pageSize).then((answer) => {
      this.arrived(answer);
      return answer;
    }));
  }

  arrived(answer) {
    if (this.stopped || answer.error || !answer.page.hasMore) return;
    const cursor = answer.page.cursor;
    if (!cursor || this.requestsLeft <= 0) return;
    if (this.waiting.length < READ_AHEAD_PAGES) this.request(cursor);
    else this.heldCursor = cursor;
  }

  /** The next page's answer (a page is only asked for after one that announced more). */
  next() {
    const answer = this.waiting.shift() ?? Promise.resolve({ error: new Error('no further page was requested') });
    if (this.heldCursor !== null && !this.stopped) {
      const cursor = this.heldCursor;
      this.heldCursor = null;
      this.request(cursor);
    }
    return answer;
  }

  /** No further requests; pages fetched or on their way are dropped. */
  stop() {
    this.stopped = true;
    for (const answer of this.waiting) answer.then(({ page }) => page && page.drop());
    this.waiting = [];
  }
}

/** @returns {Promise<SyncResult>} */
async function syncPass(store, { pageSize = SYNC_PAGE_SIZE, onProgress } = {}) {
  /** @type {SyncResult} */
  const result = { ok: false, pages: 0, applied: 0, removed: 0 };
  try {
    await store.open();
  } catch (error) {
    result.reason = 'store unavailable: ' + errorMessage(error);
    console.warn('catalog-sync:', result.reason);
    return result;
  }

  const pages = new PageReadAhead(await store.getCursor(), pageSize, MAX_PAGES_PER_PASS);
  // The worker's writes go one after another in the worker: the next page's
  // write is asked for while the one before is still being written, so it
  // starts as soon as that one commits, not a round trip through this page
  // later. Pages written here are written one at a time.
  /** The write asked for and not yet finished: {page, done}. */
  let writing = null;
  /** The pass's page written last (the one the next worker write follows). */
  let lastWritten = null;
  const progress = () => {
    if (typeof onProgress !== 'function') return;
    try { onProgress({ ...result }); } catch (error) { console.warn('catalog-sync: progress callback failed:', errorMessage(error)); }
  };
  /** Waits for the write on its way; false when it failed (the pass then stops). */
  const finishWriting = async () => {
    if (!writing) return true;
    const { page, done } = writing;
    writing = null;
    try {
      await done;
    } catch (error) {
      result.reason = 'store write failed: ' + errorMessage(error);
      return false;
    }
    result.applied += page.changed;
    result.removed += page.removed;
    result.pages += 1;
    progress();
    return true;
  };
  const stopOnWriteFailure = async () => {
    pages.stop();
    console.error('catalog-sync: stopping,', result.reason);
    await store.indexCaughtUp();
    return result;
  };
  for (let page = 0; page < MAX_PAGES_PER_PASS; page++) {
    const answer = await pages.next();
    if (answer.error) {
      result.reason = 'fetch failed: ' + errorMessage(answer.error);
      console.warn('catalog-sync: stopping,', result.reason);
      break;
    }

    const syncPage = answer.page;
    const pageCursor = syncPage.cursor;

    // A page without changes is not written, so its cursor is not stored
    // either: the next pass asks again from the last page that changed rows.
    if (syncPage.changed > 0 || syncPage.removed > 0) {
      // A worker page following a worker page is asked for while that one is
      // still being written; any other write waits until the one before has
      // finished, and is waited for itself.
      const followsInWorker = syncPage.writeId !== undefined && (!lastWritten || lastWritten.writeId !== undefined);
      if (!followsInWorker && !(await finishWriting())) return stopOnWriteFailure();
      const done = syncPage.store(store, lastWritten);
      done.catch(() => {}); // a write refused after a failed one is reported by that one
      lastWritten = syncPage;
      const before = await finishWriting();
      writing = { page: syncPage, done };
      if (!before || (!followsInWorker && !(await finishWriting()))) return stopOnWriteFailure();
    } else {
      syncPage.drop();
      result.pages += 1;
      progress();
    }

    if (!syncPage.hasMore) {
      if (!(await finishWriting())) return stopOnWriteFailure();
      result.ok = true;
      try {
        await store.indexCaughtUp();
        const finalized = await store.finalizeMigration();
        if (finalized && finalized.finalized) result.migrationFinalized = finalized;
      } catch (error) {
        console.warn('catalog-sync: migration finalize failed:', errorMessage(error));
      }
      break;
    }
    if (!pageCursor) {
      result.reason = 'server reported has_more with no cursor';
      console.warn('catalog-sync:', result.reason);
      break;
    }
  }
  // The write still on its way when the pass stopped; its failure is the reason given.
  if (!(await finishWriting())) return stopOnWriteFailure();
  pages.stop();
  if (!result.ok && !result.reason) result.reason = `stopped at the ${MAX_PAGES_PER_PASS}-page cap; will continue next pass`;
  // The pass ends with every page it stored searchable.
  await store.indexCaughtUp();

  try {
    await store.saveIndexSnapshot();
  } catch (error) {
    console.warn('catalog-sync: could not save the index snapshot:', errorMessage(error));
  }
  return result;
}

/** Runs one pass, or joins the one already running. */
export function runCatalogSync(options = {}) {
  if (runningPass) return runningPass;
  runningPass = syncPass(catalogStore, options).finally(() => {
    runningPass = null;
    dispatchSyncEvent(false);
  });
  dispatchSyncEvent(true);
  return runningPass;
}

async function triggeredPass(label) {
  try {
    const r = await runCatalogSync();
    if (r.applied > 0 || r.removed > 0) {
      console.log(`catalog-sync (${label}): +${r.applied} / -${r.removed} over ${r.pages} page(s)`
        + (!r.ok && r.reason ? ` — incomplete: ${r.reason}` : ''));
    } else if (!r.ok && r.reason) {
      console.warn(`catalog-sync (${label}): ${r.reason}`);
    }
  } catch (error) {
    console.error(`catalog-sync (${label}) threw:`, (error && (error.stack || error.message)) || error);
  }
}

/**
 * Arms the automatic passes once per page life: the catalogue opens early so
 * search and the offline notices can use it, and the first pass waits until
 * the first screen has been drawn.
 */
export function startCatalogSync(options = {}) {
  if (triggersArmed) return true;
  triggersArmed = true;
  const delay = Number.isFinite(options.startupDelayMs) ? options.startupDelayMs : STARTUP_DELAY_MS;
  setTimeout(() => {
    catalogStore.open().catch((error) => {
      console.warn('catalog-sync: local catalogue could not be opened:', errorMessage(error));
    });
  }, Math.min(OPEN_DELAY_MS, delay));
  setTimeout(() => triggeredPass('startup'), delay);
  if (typeof globalThis.addEventListener === 'function') {
    globalThis.addEventListener('online', () => triggeredPass('online'));
  }
  const doc = globalThis.document;
  if (doc && typeof doc.addEventListener === 'function') {
    doc.addEventListener('visibilitychange', () => {
      if (doc.visibilityState === 'visible' && browserOnline()) triggeredPass('visible');
    });
  }
  return true;
}

export function catalogueStatus() {
  return { online: browserOnline(), ready: catalogStore.ready, size: catalogueSize(), syncing: runningPass !== null };
}

/**
 * The notice an empty book list shows while offline, or null.
 * @returns {{reason: 'syncing'|'empty', titleKey: string, descKey: string}|null}
 */
export function offlineCatalogueNotice(resultCount) {
  if (resultCount > 0 || !IS_NATIVE) return null;
  if (browserOnline() || catalogueSize() > 0) return null;
  if (runningPass) return { reason: 'syncing', titleKey: 'offline.catalogSyncingTitle', descKey: 'offline.catalogSyncingDesc' };
  return { reason: 'empty', titleKey: 'offline.catalogEmptyTitle', descKey: 'offline.catalogEmptyDesc' };
}

/** Whether a book can be opened now: always online, else only a saved copy. */
export async function isReadableNow(bookId) {
  if (browserOnline() || bookId === undefined || bookId === null || bookId === '') return true;
  try {
    return Boolean(await globalThis.storageManager.hasBook(String(bookId)));
  } catch (error) {
    // Better to try opening than to refuse a book that may well be saved.
    console.warn('catalog-status: offline availability check failed:', errorMessage(error));
    return true;
  }
}

/**
 * Replaces an offline notice by the books as soon as a pass has brought rows.
 * @returns {() => void} removes the listener
 */
export function installRefreshAfterSync(target = globalThis) {
  if (typeof target.addEventListener !== 'function') return () => {};
  const onSync = async (event) => {
    const detail = (event && event.detail) || {};
    const doc = globalThis.document;
    if (!(detail.size > 0) || !doc || !doc.querySelector('[data-offline-notice]')) return;
    try {
      if (typeof globalThis.refreshBooks === 'function') await globalThis.refreshBooks();
    } catch (error) {
      console.warn('library: refresh after catalog sync failed:', errorMessage(error));
    }
  };
  target.addEventListener(CATALOG_SYNC_EVENT, onSync);
  return () => target.removeEventListener(CATALOG_SYNC_EVENT, onSync);
}
