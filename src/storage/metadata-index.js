// The saved-book index: which book lives in which tier, and what the library
// screens show about it. Kept in memory and written to the origin-private file
// system 500 ms after the last change, as three whole copies: a scratch copy,
// the backup and the primary, so a torn write of the primary still leaves a
// readable backup.

export const INDEX_FILE = '_storage_index.json';
export const INDEX_BACKUP_FILE = '_storage_index.bak.json';
export const INDEX_SCRATCH_FILE = '_storage_index.tmp.json';
export const INDEX_SAVE_DELAY_MS = 500;

const arabicCollator = new Intl.Collator('ar', { sensitivity: 'base' });

async function readEntries(root, name) {
  const handle = await root.getFileHandle(name);
  const file = await handle.getFile();
  const parsed = JSON.parse(await file.text());
  if (!parsed || typeof parsed !== 'object') throw new Error(`${name} holds no index`);
  const entries = parsed.entries;
  return entries && typeof entries === 'object' && !Array.isArray(entries) ? entries : {};
}

async function writeWhole(root, name, text) {
  const handle = await root.getFileHandle(name, { create: true });
  const writable = await handle.createWritable();
  await writable.write(text);
  await writable.close();
}

export class MetadataIndex {
  /** @param {{ store?: object, now?: () => number }} [options] the OPFS store (default window.opfsStorage) */
  constructor({ store, now } = {}) {
    this._store = store || null;
    this._now = now || (() => Date.now());
    this.entries = new Map();
    this.root = null;
    this.dirty = false;
    this._saveTimer = null;
    // Every change bumps the version; a write clears `dirty` only when no
    // change arrived while it was under way, or that change would be lost.
    this._version = 0;
    // Writes run one after another, so an older copy never lands after a newer one.
    this._writes = Promise.resolve();
  }

  get store() { return this._store || (globalThis.window || globalThis).opfsStorage || null; }

  async init() {
    const store = this.store;
    this.root = store && typeof store.init === 'function' ? await store.init().catch(() => null) : null;
    if (!this.root) return;
    let entries;
    try {
      entries = await readEntries(this.root, INDEX_FILE);
    } catch {
      try {
        entries = await readEntries(this.root, INDEX_BACKUP_FILE);
        console.warn('MetadataIndex: Primary index corrupted, successfully recovered from .bak backup');
      } catch {
        entries = {};
      }
    }
    this.entries = new Map(Object.entries(entries));
  }

  lookup(id) {
    const key = String(id);
    if (this.entries.has(key)) return this.entries.get(key);
    const digits = /^\d+/.exec(key);
    if (digits && this.entries.has(digits[0])) return this.entries.get(digits[0]);
    for (const [entryId, entry] of this.entries) {
      const slug = entry && entry.slug;
      if (typeof slug !== 'string' || !slug) continue;
      if (slug === key || slug.startsWith(`${key}-`) || key.startsWith(slug)) return { ...entry, _matchedKey: entryId };
    }
    return undefined;
  }

  upsert(id, fields) {
    const key = String(id);
    const old = this.entries.get(key) || {};
    const next = { ...old, ...(fields || {}) };
    next.savedAt = (fields && fields.savedAt) || old.savedAt || this._now();
    this.entries.set(key, next);
    this._changed();
    return next;
  }

  delete(id) {
    const removed = this.entries.delete(String(id));
    if (removed) this._changed();
    return removed;
  }

  clearByTier(tier) {
    const removed = [];
    for (const [id, entry] of this.entries) if (entry && entry.tier === tier) removed.push(id);
    for (const id of removed) this.entries.delete(id);
    if (removed.length) this._changed();
    return removed;
  }

  getEntriesByTier(tier) {
    return this.query({ tier });
  }

  query({ tier, search, sort = 'savedAt' } = {}) {
    let rows = [...this.entries].map(([bookId, entry]) => ({ bookId, ...entry }));
    if (tier) rows = rows.filter((row) => row.tier === tier);
    if (search) {
      const needle = String(search).toLowerCase();
      rows = rows.filter((row) => String(row.title ?? '').toLowerCase().includes(needle)
        || String(row.author ?? '').toLowerCase().includes(needle));
    }
    if (sort === 'savedAt' || sort === 'size') {
      rows.sort((a, b) => (Number(b[sort]) || 0) - (Number(a[sort]) || 0));
    } else {
      rows.sort((a, b) => arabicCollator.compare(String(a[sort] ?? ''), String(b[sort] ?? '')));
    }
    return rows;
  }

  /** Repairs the index against the files each tier really holds. */
  async reconcile(adapters) {
    // A book saved while a tier is being listed is missing from that listing;
    // its fresh entry must survive, so only entries older than the listing go.
    const startedAt = this._now();
    let changed = false;
    for (const [tier, adapter] of adapters) {
      let files;
      try {
        files = new Set((await adapter.listFiles()).map(String));
      } catch {
        continue;
      }
      for (const [id, entry] of [...this.entries]) {
        if (!entry || entry.tier !== tier || files.has(id)) continue;
        if (Number(entry.savedAt) >= startedAt) continue;
        this.entries.delete(id);
        changed = true;
      }
      for (const id of files) {
        if (this.entries.has(id)) continue;
        let meta = null;
        try { meta = await adapter.recoverMetadata(id); } catch { meta = null; }
        meta = meta || {};
        this.entries.set(id, {
          tier,
          title: meta.title ?? null,
          author: meta.author ?? null,
          category: meta.category ?? null,
          slug: meta.slug ?? null,
          coverUrl: meta.thumbnail_url ?? null,
          language: meta.language ?? null,
          deathYear: meta.death_year_hijri ?? null,
          volumes: meta.volumes ?? 1,
          isMultiVolume: meta.is_multi_volume ?? false,
          size: meta.size ?? 0,
          savedAt: meta.ts ?? this._now(),
        });
        changed = true;
      }
    }
    if (changed) this._changed();
    return changed;
  }

  getStats() {
    const byTier = { temporary: 0, persistent: 0 };
    for (const entry of this.entries.values()) {
      if (entry && entry.tier in byTier) byTier[entry.tier] += 1;
    }
    return { count: this.entries.size, byTier };
  }

  allIds() { return new Set(this.entries.keys()); }

  _changed() {
    this.dirty = true;
    this._version += 1;
    if (this._saveTimer) clearTimeout(this._saveTimer);
    this._saveTimer = setTimeout(() => {
      this._saveTimer = null;
      this._save();
    }, INDEX_SAVE_DELAY_MS);
  }

  _serialise() {
    return JSON.stringify({ entries: Object.fromEntries(this.entries), updatedAt: this._now() });
  }

  _queue(write) {
    const run = this._writes.then(write);
    this._writes = run.catch(() => {});
    return run;
  }

  /**
   * Writes now instead of after the delay: a saved book's entry (its title,
   * author, slug) exists nowhere else, so it must not wait for a window that
   * may be closed within the delay.
   */
  saveNow() {
    if (this._saveTimer) { clearTimeout(this._saveTimer); this._saveTimer = null; }
    return this._save();
  }

  /** Writes the three copies; answers whether they were written. */
  _save() {
    return this._queue(async () => {
      if (!this.root) return false;
      try {
        const version = this._version;
        const text = this._serialise();
        await writeWhole(this.root, INDEX_SCRATCH_FILE, text);
        await writeWhole(this.root, INDEX_BACKUP_FILE, text);
        await writeWhole(this.root, INDEX_FILE, text);
        if (this._version === version) this.dirty = false;
        return true;
      } catch (err) {
        console.error('MetadataIndex: failed to save', err);
        return false;
      }
    });
  }

  /**
   * Writes the primary file now (the page is being hidden): callers need not
   * wait, errors are ignored. It follows a write under way, and serialises
   * the index when its turn comes, so it always writes the latest state.
   */
  _flush() {
    if (this._saveTimer) { clearTimeout(this._saveTimer); this._saveTimer = null; }
    if (!this.dirty || !this.root) return this._writes;
    return this._queue(() => writeWhole(this.root, INDEX_FILE, this._serialise()).catch(() => {}));
  }
}
