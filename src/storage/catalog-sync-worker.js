// Fetches, parses and stores the catalogue's sync pages on a thread of its
// own. At library scale a page is a megabyte of JSON and a thousand rows for
// the database to copy: on the page's thread, tasks of 50–150 ms while the
// reader types. The pass itself (order, cursor, read-ahead, stopping) stays
// on the page (catalog-sync.js); each page comes back as only what the
// search index needs.
//
// Requests, each with an id, are answered { id, ok: true, ... } or
// { id, ok: false, message }:
// - 'fetch' { url }: reads the page at `url` and holds it here; answers
//   { hasMore, cursor, changed, removed } (the numbers of rows).
// - 'write' { page, dbName, after }: writes held page `page` (a fetch's id)
//   in one transaction and forgets it; answers { generation, rows (their
//   index fields only), removed (the ids) } once it has committed. `after`
//   names the pass's write before it (null for the first): this one starts
//   as soon as that one has committed, without waiting for the page to ask
//   again, and is refused, the database untouched, if that one was not
//   stored, so no page is ever stored past a missing one.
// - 'drop' { page }: forgets a held page; no answer.
import { indexFieldsOf } from './catalog-index.js';
import { writeCatalogPage } from './catalog-page-write.js';

const scope = self;
const held = new Map();

/** Only the library server's pages: an address of another kind is refused. */
function pageUrl(value) {
  let url;
  try {
    url = new URL(String(value));
  } catch {
    throw new Error('not a page address');
  }
  if (url.protocol !== 'https:' && url.protocol !== 'http:') throw new Error(`refused address scheme ${url.protocol}`);
  return url.href;
}

async function fetchPage(id, url) {
  // Plain fetch: the catalogue is public, so no token goes with it.
  const response = await fetch(pageUrl(url), { headers: { Accept: 'application/json' } });
  if (!response.ok) throw new Error('HTTP ' + response.status);
  const body = await response.json();
  if (!body || typeof body !== 'object') throw new Error('unexpected response body');
  const page = {
    changes: Array.isArray(body.changes) ? body.changes : [],
    removed: Array.isArray(body.removed) ? body.removed : [],
    cursor: body.cursor ?? null,
  };
  held.set(id, page);
  return { hasMore: Boolean(body.has_more), cursor: page.cursor, changed: page.changes.length, removed: page.removed.length };
}

// Kept open across the pages of a pass (an open costs the engine a round
// trip to its storage process per page), closed when the page deletes or
// upgrades the database, and after a pause: a pass writes a page every few
// hundred milliseconds.
const IDLE_CLOSE_MS = 5000;
let connection = null;
let idleTimer = null;

function closeConnection() {
  clearTimeout(idleTimer);
  if (connection) connection.then((db) => db.close(), () => {});
  connection = null;
}

function openExisting(name, onVersionChange) {
  return new Promise((resolve, reject) => {
    const request = indexedDB.open(name);
    // Never create the database: the page owns its layout.
    request.onupgradeneeded = () => request.transaction.abort();
    request.onsuccess = () => {
      const db = request.result;
      db.onversionchange = () => { db.close(); onVersionChange(); };
      resolve(db);
    };
    request.onerror = () => reject(request.error || new Error('database not found'));
  });
}

function database(name) {
  if (!connection || connection.dbName !== name) {
    closeConnection();
    const opening = openExisting(name, () => { if (connection === opening) closeConnection(); });
    opening.dbName = name;
    opening.catch(() => { if (connection === opening) connection = null; });
    connection = opening;
  }
  clearTimeout(idleTimer);
  idleTimer = setTimeout(closeConnection, IDLE_CLOSE_MS);
  return connection;
}

// Whether each recent write was stored (a promise of true or false), until
// the write after it takes it; a pass has at most two writes asked for at
// once, so a few are kept.
const outcomes = new Map();
const KEPT_OUTCOMES = 8;

function writePage(pageId, dbName, after) {
  let before = Promise.resolve(true);
  if (after !== null && after !== undefined) {
    before = outcomes.get(after) ?? Promise.resolve(false);
    outcomes.delete(after);
  }
  const committed = before.then(async (stored) => {
    const page = held.get(pageId);
    held.delete(pageId);
    if (!stored) throw new Error('the page before it was not stored');
    if (!page) throw new Error('no such page');
    const db = await database(String(dbName));
    // The rows were parsed here for this write alone: stamped in place.
    const generation = await writeCatalogPage(db, page, { rowsOwned: true });
    return { generation, page };
  });
  // Registered first, so the next write starts before this answer is made.
  outcomes.set(pageId, committed.then(() => true, () => false));
  while (outcomes.size > KEPT_OUTCOMES) outcomes.delete(outcomes.keys().next().value);
  return committed.then(async ({ generation, page }) => {
    await new Promise((resolve) => setTimeout(resolve, 0));
    return { generation, rows: page.changes.map(indexFieldsOf), removed: page.removed };
  });
}

function answer(id, work) {
  work.then(
    (result) => scope.postMessage({ id, ok: true, ...result }),
    (error) => scope.postMessage({ id, ok: false, message: String((error && error.message) || error) }),
  );
}

scope.onmessage = ({ data }) => {
  const { id, type } = data || {};
  if (type === 'fetch') answer(id, Promise.resolve().then(() => fetchPage(id, data.url)));
  else if (type === 'write') answer(id, writePage(data.page, data.dbName, data.after));
  else if (type === 'drop') held.delete(data.page);
};
