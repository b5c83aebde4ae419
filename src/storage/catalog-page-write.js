// One sync page into the catalogue's database: its rows, its removals, the
// cursor and a raised generation commit together, in one transaction.
// Written here for both writers: the sync worker (catalog-sync-worker.js)
// and the page's own thread where no worker runs (catalog-store.js). Plain
// IndexedDB requests with callbacks, so the worker needs no wrapper library.

export const WORKS = 'works';
export const META = 'meta';
export const META_CURSOR = 'sync_cursor';
export const META_GENERATION = 'index_generation';
/** The rows' own layout, written into every row as `_v`. */
export const RECORD_SCHEMA = 2;

/**
 * Raises the stored generation inside the transaction of `meta` (an
 * IDBObjectStore); resolves with the new value before the transaction ends.
 */
export function raiseGeneration(meta) {
  return new Promise((resolve, reject) => {
    const request = meta.get(META_GENERATION);
    request.onsuccess = () => {
      const next = (Number(request.result) || 0) + 1;
      meta.put(next, META_GENERATION);
      resolve(next);
    };
    request.onerror = () => reject(request.error);
  });
}

/**
 * Writes the page; resolves once it has committed, with the new generation
 * (null when the page changed nothing), or rejects with the reason it did
 * not. `slice` rows are put per step: each put copies its row on the calling
 * thread, so the page's thread puts a slice at a time, the next when the
 * first request of the one before has succeeded, which keeps the
 * transaction open and the page responsive. A worker puts them all at once.
 * Rows are stamped with the record schema on copies, or in place when
 * `rowsOwned` (the caller parsed them and keeps no other use for them).
 * @param {IDBDatabase} db
 */
export function writeCatalogPage(db, { changes = [], removed = [], cursor = null } = {}, { slice = Infinity, rowsOwned = false } = {}) {
  const stamped = (row) => {
    if (!rowsOwned || row === null || typeof row !== 'object') return { ...row, _v: RECORD_SCHEMA };
    row._v = RECORD_SCHEMA;
    return row;
  };
  const changesSomething = changes.length > 0 || removed.length > 0;
  return new Promise((resolve, reject) => {
    const tx = db.transaction([WORKS, META], 'readwrite');
    const works = tx.objectStore(WORKS);
    let generation = null;
    let failure = null;
    let next = 0;
    tx.oncomplete = () => resolve(generation);
    tx.onabort = () => reject(failure || tx.error || new Error('transaction aborted'));
    // Removals, the cursor and the generation follow the last put, in the
    // order the page gives: a work both changed and removed ends removed.
    const finish = () => {
      const meta = tx.objectStore(META);
      for (const id of removed) works.delete(id);
      if (cursor !== null && cursor !== undefined) meta.put(cursor, META_CURSOR);
      if (changesSomething) raiseGeneration(meta).then((value) => { generation = value; }, () => {});
    };
    const putSlice = () => {
      try {
        if (changes.length === 0) { finish(); return; }
        const end = Math.min(changes.length, next + slice);
        const first = next < end ? works.put(stamped(changes[next])) : null;
        for (next += 1; next < end; next++) works.put(stamped(changes[next]));
        if (next < changes.length) first.addEventListener('success', putSlice);
        else finish();
      } catch (error) {
        failure = error;
        try { tx.abort(); } catch { /* already finished */ }
      }
    };
    putSlice();
  });
}
