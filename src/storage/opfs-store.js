// The page's store in the origin-private file system: PDFs of the OPFS tier,
// book covers, per-book metadata files and its own bookkeeping of sizes and
// access times (for least-recently-used eviction). Operations on one file
// name run one after another; different names run freely.

export const OPFS_META_FILE = '_opfs_meta.json';
export const QUOTA_THRESHOLD = 0.8;
export const QUOTA_FLOOR = 0.7;
export const MIN_PDF_ENTRIES = 3;
export const META_SAVE_DELAY_MS = 500;

const VOLUME_SUFFIX = /_v\d+$/;

function isNotFound(err) {
  return err && (err.name === 'NotFoundError' || err.name === 'TypeMismatchError');
}

async function blobToDataUrl(blob) {
  const bytes = new Uint8Array(await blob.arrayBuffer());
  let binary = '';
  const step = 0x8000;
  for (let i = 0; i < bytes.length; i += step) binary += String.fromCharCode(...bytes.subarray(i, i + step));
  return `data:${blob.type || 'application/octet-stream'};base64,${btoa(binary)}`;
}

/** A blob from a data URL; the type defaults to "image/jpeg". */
export function dataUrlToBlob(dataUrl) {
  const match = /^data:([^;,]*)((?:;[^;,]*)*?)(;base64)?,(.*)$/s.exec(String(dataUrl));
  if (!match) throw new Error('not a data URL');
  const type = match[1] || 'image/jpeg';
  const payload = match[4];
  if (match[3]) {
    const binary = atob(payload);
    return new Blob([Uint8Array.from(binary, (c) => c.charCodeAt(0))], { type });
  }
  return new Blob([decodeURIComponent(payload)], { type });
}

export class OpfsStore {
  /**
   * @param {{ getRoot?: () => Promise<object>, estimate?: () => Promise<{usage?: number, quota?: number}>,
   *   now?: () => number }} [options] the platform hooks (tests pass stand-ins).
   */
  constructor({ getRoot, estimate, now } = {}) {
    this._hasOwnRoot = typeof getRoot === 'function';
    this._getRoot = getRoot || (() => globalThis.navigator.storage.getDirectory());
    this._estimate = estimate || (() => globalThis.navigator.storage.estimate());  // a throw reads as "no figures"
    this._now = now || (() => Date.now());
    this.root = null;
    this._initPromise = null;
    this._locks = new Map();
    this.meta = { entries: {} };
    this._metaTimer = null;
    this.hits = 0;
    this.misses = 0;
  }

  /** The root directory, or null when the origin-private file system is unavailable. */
  init() {
    if (!this._initPromise) this._initPromise = this._open();
    return this._initPromise;
  }

  async _open() {
    try {
      const storage = globalThis.navigator && globalThis.navigator.storage;
      if (!this._hasOwnRoot && !(storage && typeof storage.getDirectory === 'function')) return null;
      this.root = await this._getRoot();
    } catch (err) {
      console.warn('opfs-storage: origin-private file system unavailable:', err && err.message ? err.message : err);
      return null;
    }
    const text = await this._fileIn(this.root, OPFS_META_FILE).then((f) => (f ? f.text() : null));
    try {
      const parsed = text ? JSON.parse(text) : null;
      if (parsed && parsed.entries && typeof parsed.entries === 'object') this.meta = { entries: parsed.entries };
    } catch { /* bookkeeping is rebuilt as files are written */ }
    return this.root;
  }

  _withLock(name, work) {
    const previous = this._locks.get(name) || Promise.resolve();
    const run = previous.catch(() => {}).then(work);
    const tail = run.catch(() => {});
    this._locks.set(name, tail);
    tail.then(() => { if (this._locks.get(name) === tail) this._locks.delete(name); });
    return run;
  }

  async _file(name) {
    const root = await this.init();
    return root ? this._fileIn(root, name) : null;
  }

  async _fileIn(root, name) {
    try {
      const handle = await root.getFileHandle(name);
      return await handle.getFile();
    } catch (err) {
      if (!isNotFound(err)) console.warn(`opfs-storage: reading ${name} failed:`, err && err.message ? err.message : err);
      return null;
    }
  }

  async _readText(name) {
    const file = await this._file(name);
    return file ? file.text() : null;
  }

  async _write(name, data) {
    const root = await this.init();
    if (!root) throw new Error('origin-private file system unavailable');
    const handle = await root.getFileHandle(name, { create: true });
    const writable = await handle.createWritable();
    try {
      await writable.write(data);
      await writable.close();
    } catch (err) {
      try { await writable.abort(); } catch { /* already failed */ }
      throw err;
    }
  }

  async _remove(name) {
    const root = await this.init();
    if (!root) return false;
    try {
      await root.removeEntry(name);
      return true;
    } catch (err) {
      if (!isNotFound(err)) throw err;
      return false;
    }
  }

  _scheduleMetaSave() {
    if (this._metaTimer) clearTimeout(this._metaTimer);
    this._metaTimer = setTimeout(() => {
      this._metaTimer = null;
      this._flushMeta().catch(() => {});
    }, META_SAVE_DELAY_MS);
  }

  async _flushMeta() {
    if (this._metaTimer) { clearTimeout(this._metaTimer); this._metaTimer = null; }
    if (!this.root) return;
    await this._withLock(OPFS_META_FILE, () => this._write(OPFS_META_FILE, JSON.stringify(this.meta)));
  }

  async _usageRatio() {
    try {
      const { usage = 0, quota = 0 } = (await this._estimate()) || {};
      return quota > 0 ? usage / quota : 0;
    } catch {
      return 0;
    }
  }

  async _evictFor(keepName) {
    const candidates = Object.entries(this.meta.entries)
      .filter(([name]) => name.endsWith('.pdf') && name !== keepName)
      .sort((a, b) => (a[1].lastAccess || 0) - (b[1].lastAccess || 0));
    if (candidates.length <= MIN_PDF_ENTRIES || (await this._usageRatio()) <= QUOTA_THRESHOLD) return;
    let remaining = candidates.length;
    for (const [name] of candidates) {
      if (remaining <= MIN_PDF_ENTRIES) break;
      if ((await this._usageRatio()) <= QUOTA_FLOOR) break;
      const id = name.slice(0, -4);
      for (const victim of [name, `${id}_cover`, `${id}_cover.txt`]) {
        try { await this._remove(victim); } catch { /* keep going */ }
        delete this.meta.entries[victim];
      }
      remaining -= 1;
    }
    this._scheduleMetaSave();
  }

  async savePdf(id, blob) {
    const name = `${id}.pdf`;
    return this._withLock(name, async () => {
      await this._evictFor(name);
      await this._write(name, blob);
      this.meta.entries[name] = { size: blob.size || 0, lastAccess: this._now() };
      this._scheduleMetaSave();
      return true;
    });
  }

  _pdfCandidates(id) {
    const text = String(id);
    const names = [`${text}.pdf`];
    if (VOLUME_SUFFIX.test(text)) names.push(`${text.replace(VOLUME_SUFFIX, '')}.pdf`);
    else names.push(`${text}_v1.pdf`);
    const digits = /^\d+/.exec(text);
    if (digits && digits[0] !== text) names.push(`${digits[0]}.pdf`, `${digits[0]}_v1.pdf`);
    return [...new Set(names)];
  }

  async getPdf(id) {
    for (const name of this._pdfCandidates(id)) {
      const file = await this._withLock(name, () => this._file(name));
      if (file) {
        this.hits += 1;
        const entry = this.meta.entries[name] || { size: file.size };
        this.meta.entries[name] = { ...entry, lastAccess: this._now() };
        this._scheduleMetaSave();
        return file;
      }
    }
    this.misses += 1;
    return null;
  }

  async hasPdf(id) {
    const name = `${id}.pdf`;
    return Boolean(await this._withLock(name, () => this._file(name)));
  }

  async deletePdf(id) {
    const name = `${id}.pdf`;
    return this._withLock(name, async () => {
      const removed = await this._remove(name);
      if (name in this.meta.entries) { delete this.meta.entries[name]; this._scheduleMetaSave(); }
      return removed;
    });
  }

  /** Removes a book's PDF and every saved volume of it. */
  async invalidatePdf(id) {
    const prefix = `${id}_v`;
    const names = Object.keys(this.meta.entries)
      .filter((n) => n.endsWith('.pdf') && n.startsWith(prefix) && /^\d+$/.test(n.slice(prefix.length, -4)));
    let removed = await this.deletePdf(id);
    for (const name of names) removed = (await this.deletePdf(name.slice(0, -4))) || removed;
    return removed;
  }

  async saveCover(id, dataUrl) {
    const name = `${id}_cover`;
    return this._withLock(name, async () => {
      const blob = dataUrlToBlob(dataUrl);
      await this._write(name, blob);
      this.meta.entries[name] = { size: blob.size, lastAccess: this._now() };
      this._scheduleMetaSave();
      return true;
    });
  }

  /** The cover as a data URL; an older text cover is converted on first read. */
  async getCover(id) {
    const name = `${id}_cover`;
    return this._withLock(name, async () => {
      const file = await this._file(name);
      if (file) return blobToDataUrl(file);
      const legacy = await this._readText(`${name}.txt`);
      if (!legacy || !legacy.startsWith('data:')) return null;
      try {
        const blob = dataUrlToBlob(legacy);
        await this._write(name, blob);
        await this._remove(`${name}.txt`);
        delete this.meta.entries[`${name}.txt`];
        this.meta.entries[name] = { size: blob.size, lastAccess: this._now() };
        this._scheduleMetaSave();
      } catch { /* the text form still answers */ }
      return legacy;
    });
  }

  async deleteCover(id) {
    const name = `${id}_cover`;
    return this._withLock(name, async () => {
      const a = await this._remove(name);
      const b = await this._remove(`${name}.txt`);
      delete this.meta.entries[name];
      delete this.meta.entries[`${name}.txt`];
      return a || b;
    });
  }

  async saveBookMeta(id, meta) {
    const name = `${id}_meta.json`;
    return this._withLock(name, async () => {
      await this._write(name, JSON.stringify({ ...(meta || {}), ts: this._now() }));
      return true;
    });
  }

  async getBookMeta(id) {
    const name = `${id}_meta.json`;
    const text = await this._withLock(name, () => this._readText(name));
    if (!text) return null;
    try { return JSON.parse(text); } catch { return null; }
  }

  async getAllBookMeta() {
    const root = await this.init();
    if (!root) return [];
    const all = [];
    for await (const [name] of root.entries()) {
      if (!name.endsWith('_meta.json')) continue;
      const id = name.slice(0, -'_meta.json'.length);
      const meta = await this.getBookMeta(id);
      if (meta) all.push({ ...meta, _bookId: id });
    }
    return all.sort((a, b) => (b.ts || 0) - (a.ts || 0));
  }

  async deleteBookMeta(id) {
    const name = `${id}_meta.json`;
    return this._withLock(name, () => this._remove(name));
  }

  /** Empties the store's own files; the saved-book index files stay for their owner. */
  async clearAll() {
    const root = await this.init();
    if (!root) return false;
    const names = [];
    for await (const [name] of root.entries()) {
      if (!name.startsWith('_storage_index')) names.push(name);
    }
    for (const name of names) {
      try { await this._withLock(name, () => root.removeEntry(name, { recursive: true })); } catch { /* next */ }
    }
    this.meta = { entries: {} };
    if (this._metaTimer) { clearTimeout(this._metaTimer); this._metaTimer = null; }
    return true;
  }

  getMetrics() {
    const lookups = this.hits + this.misses;
    return {
      hits: this.hits,
      misses: this.misses,
      hitRate: lookups ? this.hits / lookups : 0,
      entryCount: Object.keys(this.meta.entries).filter((n) => n.endsWith('.pdf')).length,
    };
  }

  async getStats() {
    let used = 0;
    let quota = 0;
    try {
      const estimate = (await this._estimate()) || {};
      used = estimate.usage || 0;
      quota = estimate.quota || 0;
    } catch { /* figures stay zero */ }
    return { used, quota, percent: quota > 0 ? (used / quota) * 100 : 0, ...this.getMetrics() };
  }

  /** Writes the bookkeeping when the page is hidden or left, so no access time is lost. */
  installFlushOnHide(win = globalThis.window) {
    if (!win || typeof win.addEventListener !== 'function') return;
    const flush = () => { this._flushMeta().catch(() => {}); };
    const doc = win.document;
    if (doc && typeof doc.addEventListener === 'function') {
      doc.addEventListener('visibilitychange', () => { if (doc.visibilityState === 'hidden') flush(); });
    }
    win.addEventListener('pagehide', flush);
  }
}
