// The device's copy of the library catalogue ("safhar-catalog"), with the
// in-memory search index kept beside the rows and a packed snapshot of that
// index so start-up never has to walk every row.
import { openDB, unwrap } from 'idb';
import { deathYearOf } from '../shared/death-year.js';

const DB_NAME = 'safhar-catalog';
const DB_VERSION = 1;
const WORKS = 'works';
const META = 'meta';

export const RECORD_SCHEMA = 2;
const NO_DEATH_YEAR = -2147483648;
const TEXT_SEPARATOR = '\u0001';

const META_CURSOR = 'sync_cursor';
const META_SCHEMA = 'record_schema';
const META_GENERATION = 'index_generation';
const META_SNAPSHOT = 'index_snapshot';
const META_MIGRATION = 'record_schema_migration';

/**
 * One index entry per catalogue row. The array order means nothing: removal
 * moves the last entry into the hole, so consumers sort by their own keys.
 * The filter fields are the row's values as text ('' when missing), so a
 * filtered search decides every row from memory.
 * @typedef {{id: number, text: string, death: number|null, language: string,
 *   century: string, category: string, author: string, verification: string}} CatalogIndexEntry
 */

/** Entry field and the row field it copies, in the snapshot's order. */
export const INDEX_FILTER_FIELDS = Object.freeze([
  ['language', 'language'],
  ['century', 'century_id'],
  ['category', 'category_id'],
  ['author', 'primary_author_id'],
  // The server lists only verified works; offline listings must hide the same ones.
  ['verification', 'verification'],
]);

// A few hundred distinct values stand for 200,000 rows: one string each.
const filterValues = new Map();
function filterValue(value) {
  const key = value === undefined || value === null ? '' : String(value);
  let shared = filterValues.get(key);
  if (shared === undefined) {
    shared = key;
    if (filterValues.size < 100000) filterValues.set(key, key);
  }
  return shared;
}

/** @returns {CatalogIndexEntry} */
export function indexEntryOf(row) {
  const entry = { id: row.work_id, text: row.search_text || '', death: deathYearOf(row) };
  for (const [field, rowField] of INDEX_FILTER_FIELDS) entry[field] = filterValue(row[rowField]);
  return entry;
}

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

/** Raises the stored generation inside `tx`; resolves with the new value. */
function raiseGeneration(meta) {
  return meta.get(META_GENERATION).then((stored) => {
    const next = (Number(stored) || 0) + 1;
    meta.put(next, META_GENERATION);
    return next;
  });
}

export class CatalogStore {
  constructor() {
    this.db = null;
    /** @type {CatalogIndexEntry[]} */
    this.entries = [];
    this.positions = new Map();
    /** Raised on every index change, so derived search structures know when to rebuild. */
    this.revision = 0;
    this.migration = null;
    this.generation = 0;
    this.snapshotStale = true;
    this.opening = null;
    this.ready = false;
  }

  get size() { return this.entries.length; }

  /** The live index; local search reads it and never changes it. */
  get index() { return this.entries; }

  /** True when the catalogue holds rows. Concurrent callers share one opening. */
  open() {
    if (this.ready) return Promise.resolve(this.entries.length > 0);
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
      if (!this.loadSnapshot(snapshot)) {
        await this.rebuildIndex();
        await this.saveIndexSnapshot().catch((error) => {
          console.warn('CatalogStore: could not save the index snapshot:', errorMessage(error));
        });
      }
      this.ready = true;
      if (schema !== RECORD_SCHEMA) {
        if (this.entries.length === 0) await this.markCurrentSchema();
        else await this.beginMigration(schema);
      }
      return this.entries.length > 0;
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
    this.entries = [];
    this.positions = new Map();
    this.revision += 1;
  }

  /** @param {CatalogIndexEntry} entry */
  upsertEntry(entry) {
    this.revision += 1;
    const at = this.positions.get(entry.id);
    if (at !== undefined) {
      this.entries[at] = entry;
      return;
    }
    this.positions.set(entry.id, this.entries.length);
    this.entries.push(entry);
  }

  removeEntry(id) {
    const at = this.positions.get(id);
    if (at === undefined) return;
    this.revision += 1;
    const last = this.entries.pop();
    if (at < this.entries.length) {
      this.entries[at] = last;
      this.positions.set(last.id, at);
    }
    this.positions.delete(id);
  }

  /** False when the snapshot cannot stand for the rows; the caller rebuilds. */
  loadSnapshot(snapshot) {
    if (!snapshot || snapshot.schema !== RECORD_SCHEMA || snapshot.generation !== this.generation) return false;
    // Snapshots written before the index carried (all of) its filter fields: rebuilt once from the rows.
    if (!snapshot.filters || INDEX_FILTER_FIELDS.some(([field]) => !Object.hasOwn(snapshot.filters, field))) return false;
    const { count, ids, deaths } = snapshot;
    const split = (packed) => (count === 0 ? [] : String(packed ?? '').split(TEXT_SEPARATOR));
    const texts = split(snapshot.texts);
    const columns = INDEX_FILTER_FIELDS.map(([field]) => split(snapshot.filters[field]));
    if (!ids || !deaths || texts.length !== count || ids.length !== count || deaths.length !== count
      || columns.some((column) => column.length !== count)) {
      console.warn('CatalogStore: index snapshot is malformed; rebuilding it from the store');
      return false;
    }
    this.resetIndex();
    for (let i = 0; i < count; i++) {
      const death = deaths[i];
      const entry = { id: ids[i], text: texts[i], death: death === NO_DEATH_YEAR ? null : death };
      INDEX_FILTER_FIELDS.forEach(([field], f) => { entry[field] = filterValue(columns[f][i]); });
      this.upsertEntry(entry);
    }
    this.snapshotStale = false;
    return true;
  }

  async rebuildIndex() {
    const tx = this.db.transaction(WORKS);
    const entries = [];
    const positions = new Map();
    await walkRows(tx.store, (cursor) => {
      const row = cursor.value;
      positions.set(row.work_id, entries.length);
      entries.push(indexEntryOf(row));
    });
    await committed(tx);
    this.entries = entries;
    this.positions = positions;
    this.revision += 1;
    this.snapshotStale = true;
  }

  /** Writes the packed index when it changed since the last save. */
  async saveIndexSnapshot() {
    if (!this.db || !this.snapshotStale) return;
    const generation = this.generation;
    const count = this.entries.length;
    const ids = new Int32Array(count);
    const deaths = new Int32Array(count);
    const texts = new Array(count);
    const columns = INDEX_FILTER_FIELDS.map(() => new Array(count));
    for (let i = 0; i < count; i++) {
      const entry = this.entries[i];
      ids[i] = entry.id;
      deaths[i] = entry.death === null ? NO_DEATH_YEAR : entry.death;
      texts[i] = entry.text;
      INDEX_FILTER_FIELDS.forEach(([field], f) => { columns[f][i] = entry[field]; });
    }
    const filters = Object.fromEntries(INDEX_FILTER_FIELDS.map(([field], f) => [field, columns[f].join(TEXT_SEPARATOR)]));
    await this.db.put(META, {
      schema: RECORD_SCHEMA, generation, count, ids, deaths, texts: texts.join(TEXT_SEPARATOR), filters,
    }, META_SNAPSHOT);
    // A page applied meanwhile has changed the index again: stay stale.
    if (this.generation === generation) this.snapshotStale = false;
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
    console.log(`CatalogStore: record schema ${String(fromSchema)} -> ${RECORD_SCHEMA}; re-syncing ${this.entries.length} row(s) in place, the existing catalogue stays readable until it completes`);
  }

  async getCursor() {
    const db = this.requireOpen();
    return (await db.get(META, META_CURSOR)) ?? null;
  }

  /** One page of a sync: rows, removals, cursor and generation commit together. */
  async applyPage({ changes = [], removed = [], cursor = null } = {}) {
    const db = this.requireOpen();
    const changesSomething = changes.length > 0 || removed.length > 0;
    const tx = db.transaction([WORKS, META], 'readwrite');
    let newGeneration = null;
    try {
      const works = unwrap(tx.objectStore(WORKS));
      const meta = tx.objectStore(META);
      for (const row of changes) works.put({ ...row, _v: RECORD_SCHEMA });
      for (const id of removed) works.delete(id);
      if (cursor !== null && cursor !== undefined) meta.put(cursor, META_CURSOR);
      if (changesSomething) raiseGeneration(meta).then((next) => { newGeneration = next; }, () => {});
    } catch (error) {
      abortQuietly(tx);
      throw error;
    }
    await committed(tx);

    // The index follows the rows only once they are safely stored.
    if (newGeneration !== null) {
      this.generation = newGeneration;
      this.snapshotStale = true;
    }
    for (const row of changes) this.upsertEntry(indexEntryOf(row));
    for (const id of removed) this.removeEntry(id);
  }

  /**
   * Rows for the ids, in their order; ids without a row are left out.
   * Native requests with callbacks: a promise per row costs more than the
   * read when a search shows a page of them on every keystroke.
   */
  async getWorks(ids) {
    const db = this.requireOpen();
    if (!ids || ids.length === 0) return [];
    const tx = db.transaction(WORKS);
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
    await committed(tx);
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
    const generation = dropped > 0 ? raiseGeneration(meta) : null;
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
