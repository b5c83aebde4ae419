// Last answers of list endpoints kept on the device, so lists paint at once
// (also without a connection) while a fresh copy is fetched behind them.
import { openDB } from 'idb';
import { IS_NATIVE } from '../platform.js';
import { errorMessage } from './page-context.js';
import { authFetch } from './server-requests.js';

const DB_NAME = 'safhar-responses';
const STORE = 'responses';
const MAX_ENTRIES = 400;
const TRIM_EVERY_WRITES = 25;

let opening = null;
let writesSinceStart = 0;
const revalidating = new Set();
// Paths this page found nothing stored for and has not written since: while
// the server is away lists are answered from the catalogue, and each opening
// asked the database again for an answer that was never stored. Another tab's
// write is missed until a reload, which costs only the stored copy's use.
const knownAbsent = new Set();

export function responseCacheInUse() {
  return IS_NATIVE && typeof indexedDB !== 'undefined';
}

// An opening that has not settled by then is given up, so no list waits on
// the cache: WebKit can leave an open request pending for good when the page
// before this one was left while it was creating the database. The next use
// opens again (that one succeeds).
let openWaitMs = 3000;

/** How long an opening may take before it is given up (tests shorten it). */
export function setCacheOpenWait(ms) { openWaitMs = ms; }

function openCache() {
  if (!opening) {
    let givenUp = false;
    const attempt = openDB(DB_NAME, 1, {
      upgrade(db) {
        if (!db.objectStoreNames.contains(STORE)) {
          db.createObjectStore(STORE, { keyPath: 'key' }).createIndex('at', 'at');
        }
      },
    });
    // A connection that arrives after it was given up is closed, not kept.
    attempt.then((db) => { if (givenUp) db.close(); }, () => {});
    opening = inTime(attempt, 'the response cache opening').catch((error) => {
      givenUp = true;
      // Forget the failure so the next use tries again.
      opening = null;
      throw error;
    });
  }
  return opening;
}

/** Settles with `promise`, or rejects after the wait for an opening. */
function inTime(promise, what) {
  let timer;
  const late = new Promise((resolve, reject) => {
    timer = setTimeout(() => reject(new Error(what + ' did not finish in time')), openWaitMs);
  });
  return Promise.race([promise, late]).finally(() => clearTimeout(timer));
}

/** @returns {Promise<{body: any, text: string, at: number}|null>} */
export async function readCachedResponse(path) {
  if (!responseCacheInUse() || knownAbsent.has(path)) return null;
  try {
    // A read on a connection WebKit left stuck never answers either: give up, and open afresh next time.
    const entry = await inTime(openCache().then((db) => db.get(STORE, path)), 'the response cache read')
      .catch((error) => {
        const stale = opening;
        opening = null;
        if (stale) stale.then((db) => db.close(), () => {});
        throw error;
      });
    if (!entry) {
      knownAbsent.add(path);
      return null;
    }
    return { body: JSON.parse(entry.text), text: entry.text, at: entry.at };
  } catch (error) {
    console.warn('response-cache: read failed for', path, '-', errorMessage(error));
    return null;
  }
}

async function trimOldest(db) {
  const tx = db.transaction(STORE, 'readwrite');
  let excess = (await tx.store.count()) - MAX_ENTRIES;
  if (excess > 0) {
    let cursor = await tx.store.index('at').openCursor();
    while (cursor && excess > 0) {
      cursor.delete();
      excess -= 1;
      cursor = await cursor.continue();
    }
  }
  await tx.done;
}

export async function writeCachedResponse(path, text) {
  if (!responseCacheInUse()) return;
  knownAbsent.delete(path);
  try {
    const db = await openCache();
    const tx = db.transaction(STORE, 'readwrite');
    tx.store.put({ key: path, text, at: Date.now() });
    await tx.done;
    // Bounded without paying for a count on every write.
    writesSinceStart += 1;
    if (writesSinceStart % TRIM_EVERY_WRITES === 0) await trimOldest(db);
  } catch (error) {
    console.warn('response-cache: write failed for', path, '-', errorMessage(error));
  }
}

/**
 * Fetches the path again and hands a changed answer to `onFresh`. Runs at most
 * once per path at a time; failures only log, the cached copy stays.
 */
export async function revalidateCachedResponse(path, cachedText, onFresh, changed) {
  if (!responseCacheInUse() || revalidating.has(path)) return;
  revalidating.add(path);
  try {
    const response = await authFetch(path);
    if (!response.ok) throw new Error('HTTP ' + response.status);
    const text = await response.text();
    const body = JSON.parse(text);
    const hasCachedText = cachedText !== undefined && cachedText !== null;
    let isNew;
    if (hasCachedText) isNew = cachedText !== text;
    else isNew = typeof changed === 'function' ? Boolean(changed(body)) : true;
    if (text !== cachedText) await writeCachedResponse(path, text);
    if (isNew && typeof onFresh === 'function') onFresh(body);
  } catch (error) {
    console.info('response-cache: refresh skipped for', path, '-', errorMessage(error));
  } finally {
    revalidating.delete(path);
  }
}

/** The stored answer at once (refreshed behind it), else the fetcher's answer, stored. */
export async function cachedJson(path, fetcher, options = {}) {
  if (!responseCacheInUse()) return fetcher(path);
  const cached = await readCachedResponse(path);
  if (cached) {
    revalidateCachedResponse(path, cached.text, options && options.onFresh);
    return cached.body;
  }
  const data = await fetcher(path);
  const text = JSON.stringify(data);
  if (typeof text === 'string') writeCachedResponse(path, text);
  return data;
}

/** Drops every stored answer whose path `matches` (answers of a reader who is gone). */
export async function forgetCachedResponses(matches) {
  if (!responseCacheInUse()) return 0;
  const db = await openCache();
  const tx = db.transaction(STORE, 'readwrite');
  let dropped = 0;
  let cursor = await tx.store.openCursor();
  while (cursor) {
    if (matches(String(cursor.key))) {
      cursor.delete();
      dropped += 1;
    }
    cursor = await cursor.continue();
  }
  await tx.done;
  return dropped;
}
