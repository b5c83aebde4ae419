// The device's copy of the library catalogue ("safhar-catalog"), with the
// in-memory search index (catalog-index.js) kept beside the rows and a
// snapshot of that index, saved as held, so start-up never walks every row.
// The index's remembered orders are saved beside the snapshot, under the
// same stamp, and read after the open: a start reads what search needs first.
import { openDB, unwrap } from 'idb';
import { CatalogIndex, INDEX_FILTER_FIELDS } from './catalog-index.js';
import {
  META, META_CURSOR, META_GENERATION, RECORD_SCHEMA, WORKS, raiseGeneration, writeCatalogPage,
} from './catalog-page-write.js';
import { writeSnapshotRecord } from './catalog-snapshot-writer.js';

const DB_NAME = 'safhar-catalog';
const DB_VERSION = 1;

export { RECORD_SCHEMA };
// The layout of the saved index, apart from the rows' own schema: raised
// whenever the index's form or the normal form of its texts changes, so an
// older snapshot is refused and the index rebuilt once from the rows.
export const SNAPSHOT_SCHEMA = 5;
const READ_BATCH = 1000;
// Rows put per step on the page's thread (see catalog-page-write.js).
const PUT_SLICE = 100;

const META_SCHEMA = 'record_schema';
const META_SNAPSHOT = 'index_snapshot';
const META_ORDERS = 'index_orders';
const META_MIGRATION = 'record_schema_migration';

export { INDEX_FILTER_FIELDS };

function errorMessage(error) {
  return error && typeof error.message === 'string' ? error.message : String(error);
}

/** Resolves when the transaction commits; an abort without an error gets a readable one. */
async function committed(tx) {
  try {
    await tx.done;
  } catch (error) {
    throw tx.error || (error && error.name !== 'AbortError' ? error : new Error('transaction aborted'));
  }
}

function abortQuietly(tx) {
  tx.done.catch(() => {});
  try { tx.abort(); } catch { /* already finished */ }
}

/**
 * Visits every row of a store with one native cursor. Callbacks instead of a
 * promise per row: at catalogue scale the per-row promise costs more than the read.
 */
function walkRows(store, visit) {
  return new Promise((resolve, reject) => {
    const request = unwrap(store).openCursor();
    request.onsuccess = () => {
      const cursor = request.result;
      if (!cursor) { resolve(); return; }
      visit(cursor);
      cursor.continue();
    };
    request.onerror = () => reject(request.error);
  });
}

/**
 * Reads every row in key order, a batch of rows per request: a cursor costs
 * the browser a round trip per row, which made a walk of 200,000 rows take
 * seconds. `storeForBatch` gives the object store each request runs on.
 */
async function readInBatches(storeForBatch, visitBatch) {
  let after = null;
  for (;;) {
    const range = after === null ? undefined : IDBKeyRange.lowerBound(after, true);
    const rows = await storeForBatch().getAll(range, READ_BATCH);
    if (rows.length > 0) visitBatch(rows);
    if (rows.length < READ_BATCH) return;
    after = rows[rows.length - 1].work_id;
  }
}

/**
 * Resolves in a task of its own: not a timer, which a hidden window slows
 * to one a second.
 */
const nextTask = typeof setImmediate === 'function'
  ? () => new Promise((resolve) => { setImmediate(resolve); })
  : (() => {
    const channel = new MessageChannel();
    const waiting = [];
    channel.port1.onmessage = () => waiting.shift()();
    return () => new Promise((resolve) => { waiting.push(resolve); channel.port2.postMessage(0); });
  })();

export class CatalogStore {
  constructor() {
    this.db = null;
    /** @type {CatalogIndexEntry[]} */
    this.catalogIndex = new CatalogIndex();
    this.migration = null;
    this.generation = 0;
    this.snapshotStale = true;
    this.opening = null;
    this.ready = false;
    /** Pages stored by the sync worker and still on their way into the index, in order. */
    this.indexing = Promise.resolve();
    /** A stored page failed to reach the index: it must not be saved as the snapshot. */
    this.indexIncomplete = false;
    /** The read of the saved orders after an open, while it runs (sort-orders.js waits for it). */
    this.ordersLoading = null;
  }

  get size() { return this.catalogIndex.size; }

  /** The live index; local search reads it and never changes it. */
  get index() { return this.catalogIndex; }

  /** Moves on every index change, so derived structures know when to rebuild. */
  get revision() { return this.catalogIndex.revision; }

  /** True when the catalogue holds rows. Concurrent callers share one opening. */
  open() {
    if (this.ready) return Promise.resolve(this.size > 0);
    if (!this.opening) {
      this.opening = this.openOnce().finally(() => { this.opening = null; });
    }
    return this.opening;
  }

  async openOnce() {
    if (typeof indexedDB === 'undefined' || !indexedDB) throw new Error('CatalogStore: IndexedDB unavailable');
    const db = await openDB(DB_NAME, DB_VERSION, {
      upgrade(upgrading) {
        if (!upgrading.objectStoreNames.contains(WORKS)) upgrading.createObjectStore(WORKS, { keyPath: 'work_id' });
        if (!upgrading.objectStoreNames.contains(META)) upgrading.createObjectStore(META);
      },
      // The browser closed the connection (storage cleared, disk gone): the
      // next open starts over instead of using a dead handle.
      terminated: () => this.forgetConnection(),
    });
    try {
      const tx = db.transaction(META);
      const [schema, marker, generation, snapshot] = await Promise.all([
        tx.store.get(META_SCHEMA), tx.store.get(META_MIGRATION), tx.store.get(META_GENERATION), tx.store.get(META_SNAPSHOT),
      ]);
      await committed(tx);
      this.db = db;
      this.generation = Number(generation) || 0;
      this.migration = marker ?? null;
      const loaded = this.loadSnapshot(snapshot);
      if (!loaded) {
        await this.rebuildIndex();
        await this.saveIndexSnapshot().catch((error) => {
          console.warn('CatalogStore: could not save the index snapshot:', errorMessage(error));
        });
      }
      this.ready = true;
      if (loaded) this.loadSavedOrders(snapshot.stamp);
      if (schema !== RECORD_SCHEMA) {
        if (this.size === 0) await this.markCurrentSchema();
        else await this.beginMigration(schema);
      }
      return this.size > 0;
    } catch (error) {
      this.forgetConnection();
      db.close();
      throw error;
    }
  }

  forgetConnection() {
    this.db = null;
    this.ready = false;
    this.resetIndex();
    this.snapshotStale = true;
  }

  requireOpen() {
    if (!this.db || !this.ready) throw new Error('CatalogStore: not open');
    return this.db;
  }

  resetIndex() {
    this.catalogIndex = new CatalogIndex();
    this.indexIncomplete = false;
  }

  /** False when the snapshot cannot stand for the rows; the caller rebuilds. */
  loadSnapshot(snapshot) {
    // Snapshots of another layout (an older index, texts in an older normal form): rebuilt once from the rows.
    if (!snapshot || snapshot.schema !== SNAPSHOT_SCHEMA || snapshot.generation !== this.generation) return false;
    const index = CatalogIndex.fromSnapshot(snapshot);
    if (!index) {
      console.warn('CatalogStore: index snapshot is malformed; rebuilding it from the store');
      return false;
    }
    this.catalogIndex = index;
    this.snapshotStale = false;
    return true;
  }

  /**
   * Reads the orders saved with the snapshot of `stamp` and hands them to the
   * index it loaded, unless slots were renumbered meanwhile. A failure only
   * costs a rebuild of the orders when a sorted search wants them.
   */
  loadSavedOrders(stamp) {
    const index = this.catalogIndex;
    const layout = index.layout;
    this.ordersLoading = this.db.get(META, META_ORDERS).then((saved) => {
      if (saved && saved.stamp === stamp && this.catalogIndex === index && index.layout === layout) index.adoptOrders(saved.orders);
    }).catch((error) => {
      console.warn('CatalogStore: could not read the saved orders:', errorMessage(error));
    }).finally(() => { this.ordersLoading = null; });
    return this.ordersLoading;
  }

  /** Reads every row once (one transaction), adding them to a fresh index a batch at a time. */
  async rebuildIndex() {
    const tx = this.db.transaction(WORKS);
    const index = new CatalogIndex();
    await readInBatches(() => tx.store, (rows) => index.apply(rows, []));
    await committed(tx);
    this.catalogIndex = index;
    this.indexIncomplete = false;
    this.snapshotStale = true;
  }

  /** Writes the index as held when it changed since the last save. */
  async saveIndexSnapshot() {
    if (!this.db || !this.snapshotStale || this.indexIncomplete) return;
    // Orders still being read belong to the snapshot about to be replaced: wait, so they are saved again.
    if (this.ordersLoading) await this.ordersLoading;
    if (!this.db) return;
    const generation = this.generation;
    const index = this.catalogIndex;
    const stamp = Math.floor(Math.random() * 2 ** 52);
    // Two writes, each tagged with the stamp: orders whose stamp is not the
    // snapshot's are dropped at the open, so a write lost between them costs
    // only a rebuild of the orders.
    await writeSnapshotRecord(this.db, META, META_SNAPSHOT, { schema: SNAPSHOT_SCHEMA, generation, stamp, ...index.toSnapshot() });
    if (!this.db) return;
    await this.db.put(META, { stamp, orders: index.ordersSnapshot() }, META_ORDERS);
    // A page applied meanwhile has changed the index again: stay stale.
    if (this.generation === generation) this.snapshotStale = false;
  }

  /** The index gained something worth keeping besides pages (a remembered order): save it now. */
  async rememberIndex() {
    this.snapshotStale = true;
    await this.saveIndexSnapshot();
  }

  async markCurrentSchema() {
    const tx = this.db.transaction(META, 'readwrite');
    tx.store.put(RECORD_SCHEMA, META_SCHEMA);
    tx.store.delete(META_MIGRATION);
    await committed(tx);
    this.migration = null;
  }

  /**
   * Old rows stay and keep serving browsing and search; deleting the cursor
   * makes the next sync send every row again, rewriting them in place.
   */
  async beginMigration(fromSchema) {
    const marker = { from: fromSchema ?? null, to: RECORD_SCHEMA, started: new Date().toISOString() };
    const tx = this.db.transaction(META, 'readwrite');
    tx.store.put(marker, META_MIGRATION);
    tx.store.delete(META_CURSOR);
    await committed(tx);
    this.migration = marker;
    console.log(`CatalogStore: record schema ${String(fromSchema)} -> ${RECORD_SCHEMA}; re-syncing ${this.size} row(s) in place, the existing catalogue stays readable until it completes`);
  }

  async getCursor() {
    const db = this.requireOpen();
    return (await db.get(META, META_CURSOR)) ?? null;
  }

  /** One page of a sync: rows, removals, cursor and generation commit together. */
  async applyPage({ changes = [], removed = [], cursor = null } = {}) {
    const db = this.requireOpen();
    const generation = await writeCatalogPage(unwrap(db), { changes, removed, cursor }, { slice: PUT_SLICE });
    this.indexWrittenPage({ generation, rows: changes, removed });
  }

  /**
   * A page that the sync worker fetched: `write(databaseName)` stores it
   * there and answers with what the index needs. Rejects, changing
   * nothing, when the page was not stored. The index follows in a task of
   * its own, after the pass has asked the worker for its next page, so the
   * worker writes while this thread indexes; `indexCaughtUp()` waits for it.
   */
  async applyWrittenPage(write) {
    const db = this.requireOpen();
    const written = await write(db.name);
    const index = this.catalogIndex;
    // Generation and index move together, so a snapshot taken meanwhile
    // names the generation of the index it holds.
    this.indexing = this.indexing.then(nextTask).then(() => {
      if (this.catalogIndex === index) this.indexWrittenPage(written);
    }).catch((error) => {
      // The rows are stored, the index lacks them: no snapshot is saved from
      // it, so the next open, finding the stored generation ahead of the
      // last snapshot, rebuilds the index from the rows.
      this.indexIncomplete = true;
      console.error('CatalogStore: a stored page could not be indexed:', errorMessage(error));
    });
  }

  /** Resolves once every page stored so far is in the index. */
  indexCaughtUp() {
    return this.indexing;
  }

  /** The index follows the rows only once they are safely stored. */
  indexWrittenPage({ generation, rows, removed }) {
    if (generation !== null && generation !== undefined) {
      this.generation = generation;
      this.snapshotStale = true;
    }
    this.catalogIndex.apply(rows, removed);
  }

  /**
   * Visits every row once, for structures derived from whole rows. Each batch
   * is read in a transaction of its own, so sync pages are written in between.
   */
  async forEachRow(visit) {
    const db = this.requireOpen();
    await readInBatches(() => db.transaction(WORKS).store, (rows) => rows.forEach(visit));
  }

  /**
   * Rows for the ids, in their order; ids without a row are left out.
   * Native requests with callbacks: a promise per row costs more than the
   * read when a search shows a page of them on every keystroke. The rows are
   * final once every read has succeeded: the transaction's end is not waited
   * for, which saved a round trip to the database on each search.
   */
  async getWorks(ids) {
    const db = this.requireOpen();
    if (!ids || ids.length === 0) return [];
    const tx = db.transaction(WORKS);
    tx.done.catch(() => { /* a failed read rejects below */ });
    const works = unwrap(tx.store);
    const rows = new Array(ids.length);
    try {
      await new Promise((resolve, reject) => {
        let left = ids.length;
        ids.forEach((id, k) => {
          const request = works.get(id);
          request.onsuccess = () => {
            rows[k] = request.result;
            left -= 1;
            if (left === 0) resolve();
          };
          request.onerror = () => reject(request.error);
        });
      });
    } catch (error) {
      abortQuietly(tx);
      throw error;
    }
    return rows.filter((row) => row !== undefined);
  }

  /**
   * Ends a migration after a full sync: rows the re-sync did not rewrite are
   * rows the server no longer has.
   */
  async finalizeMigration() {
    const db = this.requireOpen();
    if (!this.migration) return { finalized: false, dropped: 0 };
    const tx = db.transaction([WORKS, META], 'readwrite');
    const meta = tx.objectStore(META);
    let dropped = 0;
    await walkRows(tx.objectStore(WORKS), (cursor) => {
      if (cursor.value._v !== RECORD_SCHEMA) {
        cursor.delete();
        dropped += 1;
      }
    });
    meta.put(RECORD_SCHEMA, META_SCHEMA);
    meta.delete(META_MIGRATION);
    const generation = dropped > 0 ? raiseGeneration(unwrap(meta)) : null;
    generation?.catch(() => {});
    await committed(tx);

    this.migration = null;
    if (dropped > 0) {
      this.generation = await generation;
      this.snapshotStale = true;
      await this.rebuildIndex();
      await this.saveIndexSnapshot().catch((error) => {
        console.warn('CatalogStore: could not save the index snapshot:', errorMessage(error));
      });
    }
    console.log('CatalogStore: migration to schema 2 complete'
      + (dropped > 0 ? `, dropped ${dropped} row(s) the server no longer has` : ''));
    return { finalized: true, dropped };
  }

  async clear() {
    const db = this.requireOpen();
    const tx = db.transaction([WORKS, META], 'readwrite');
    tx.objectStore(WORKS).clear();
    tx.objectStore(META).clear();
    await committed(tx);
    this.resetIndex();
    this.generation = 0;
    this.migration = null;
    this.snapshotStale = true;
  }
}

/** The page's one catalogue, shared by sync, search and the book screens. */
export const catalogStore = new CatalogStore();
