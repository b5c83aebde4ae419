// The page's offline storage: a "temporary" tier (the browser cache of books
// kept while reading online) and a "persistent" tier (books saved for offline
// reading: the host's book directory, or the origin-private file system when
// that directory is unusable), with the saved-book index saying which book
// lives where and what the library screens show about it.
import { CacheAdapter } from './cache-adapter.js';
import { DesktopFSAdapter } from './desktop-fs-adapter.js';
import { MetadataIndex } from './metadata-index.js';
import { OPFSAdapter } from './opfs-adapter.js';
import { errorText, toPdfBlob } from './storage-adapter.js';

export const TEMP_QUOTA_THRESHOLD = 0.8;
export const TEMP_QUOTA_FLOOR = 0.7;

function win() { return globalThis.window || globalThis; }

function opfsStore() { return win().opfsStorage || null; }

async function sha256Hex(blob) {
  const digest = await globalThis.crypto.subtle.digest('SHA-256', await blob.arrayBuffer());
  return [...new Uint8Array(digest)].map((b) => b.toString(16).padStart(2, '0')).join('');
}

function blobToDataUrl(blob) {
  if (typeof FileReader !== 'undefined') {
    return new Promise((resolve, reject) => {
      const reader = new FileReader();
      reader.onload = () => resolve(reader.result);
      reader.onerror = () => reject(reader.error);
      reader.readAsDataURL(blob);
    });
  }
  return blob.arrayBuffer().then((buffer) => {
    const bytes = new Uint8Array(buffer);
    let binary = '';
    for (let i = 0; i < bytes.length; i += 0x8000) binary += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
    return `data:${blob.type || 'application/octet-stream'};base64,${btoa(binary)}`;
  });
}

export class StorageManager {
  /**
   * @param {{ envType?: string, createAdapter?: (tier: string) => object,
   *   createFallbackAdapter?: () => object, index?: object, fetch?: typeof fetch,
   *   storage?: object, document?: object }} [options] collaborators; tests pass stand-ins.
   */
  constructor(options = {}) {
    this.envType = options.envType || 'DESKTOP';
    this.isReady = false;
    this.index = options.index || new MetadataIndex();
    this.adapters = new Map();
    this.usingOpfsFallback = false;
    this._features = { persistentStorage: false, temporaryStorage: false, userVisibleFiles: false, unlimitedStorage: false };
    this._persistRequest = null;
    this._initPromise = null;
    this._createAdapter = options.createAdapter
      || ((tier) => (tier === 'temporary' ? new CacheAdapter() : new DesktopFSAdapter()));
    this._createFallbackAdapter = options.createFallbackAdapter || (() => new OPFSAdapter());
    this._fetch = options.fetch || ((...args) => globalThis.fetch(...args));
    this._storage = options.storage;
    this._document = options.document;
    this._onVisibility = null;
  }

  get features() { return { ...this._features }; }

  get storage() {
    if (this._storage !== undefined) return this._storage;
    return (globalThis.navigator && globalThis.navigator.storage) || null;
  }

  get document() { return this._document !== undefined ? this._document : globalThis.document || null; }

  init() {
    if (this.isReady) return Promise.resolve();
    if (!this._initPromise) this._initPromise = this._init();
    return this._initPromise;
  }

  async _init() {
    const available = {};
    for (const tier of ['temporary', 'persistent']) {
      const adapter = this._createAdapter(tier);
      this.adapters.set(tier, adapter);
      try {
        available[tier] = (await adapter.init()) !== false;
      } catch (err) {
        console.error(`StorageManager: ${tier} adapter init failed:`, err);
        available[tier] = false;
      }
    }
    if (!available.persistent && this.envType !== 'WEB') {
      console.warn(`StorageManager: ${this.envType} filesystem unavailable — falling back to OPFS`);
      try {
        const fallback = this._createFallbackAdapter();
        if ((await fallback.init()) !== false) {
          this.adapters.set('persistent', fallback);
          available.persistent = true;
          this.usingOpfsFallback = true;
        }
      } catch (err) {
        console.error('StorageManager: OPFS fallback failed:', err);
      }
    }
    await this.index.init();
    // Lists that must agree with the disk wait for this; everything else goes on.
    this.reconciliation = this.index.reconcile(this.adapters).catch((err) => console.error('StorageManager: reconciliation failed', err));
    if (this.envType !== 'WEB' || this.index.getStats().byTier.persistent > 0) {
      this.ensurePersistentStorage().catch(() => {});
    }
    this._features = {
      persistentStorage: Boolean(available.persistent),
      temporaryStorage: Boolean(available.temporary),
      userVisibleFiles: false,
      unlimitedStorage: this.envType !== 'WEB' && !this.usingOpfsFallback,
    };
    this.isReady = true;
    const doc = this.document;
    if (doc && typeof doc.addEventListener === 'function' && !this._onVisibility) {
      this._onVisibility = () => { if (doc.visibilityState === 'hidden') this.index._flush(); };
      doc.addEventListener('visibilitychange', this._onVisibility);
    }
    console.log(`StorageManager ready: ${this.envType}, ${this.index.getStats().count} books indexed`);
  }

  destroy() {
    const doc = this.document;
    if (this._onVisibility && doc && typeof doc.removeEventListener === 'function') {
      doc.removeEventListener('visibilitychange', this._onVisibility);
    }
    this._onVisibility = null;
  }

  ensurePersistentStorage() {
    if (!this._persistRequest) this._persistRequest = this._requestPersistence();
    return this._persistRequest;
  }

  async _requestPersistence() {
    const storage = this.storage;
    if (!storage || typeof storage.persist !== 'function') return false;
    try {
      if (typeof storage.persisted === 'function' && (await storage.persisted())) return true;
      return Boolean(await storage.persist());
    } catch (err) {
      console.warn('StorageManager: persistent storage request failed:', err);
      return false;
    }
  }

  async getAvailableSpace() {
    const storage = this.storage;
    if (!storage || typeof storage.estimate !== 'function') return { used: 0, quota: 0, percent: 0 };
    try {
      const { usage = 0, quota = 0 } = (await storage.estimate()) || {};
      return { used: usage, quota, percent: quota > 0 ? (usage / quota) * 100 : 0 };
    } catch {
      return { used: 0, quota: 0, percent: 0 };
    }
  }

  /**
   * Files and bytes the saved books take on disk (the persistent tier), or
   * null when that tier cannot say.
   */
  async getBooksOnDisk() {
    const adapter = this.adapters.get('persistent');
    if (!adapter || typeof adapter.diskUsage !== 'function') return null;
    try {
      return await adapter.diskUsage();
    } catch (err) {
      console.warn('StorageManager: disk usage unavailable:', errorText(err));
      return null;
    }
  }

  /** Brings the index in line with the files again; true when it changed. */
  async reconcileWithDisk() {
    if (!this.isReady) return false;
    try {
      return await this.index.reconcile(this.adapters);
    } catch (err) {
      console.error('StorageManager: reconciliation failed', err);
      return false;
    }
  }

  async saveForOnlineView(id, data) {
    const adapter = this.adapters.get('temporary');
    if (!adapter) return false;
    const saved = await adapter.save(id, data);
    if (saved) this.index.upsert(id, { tier: 'temporary' });
    return Boolean(saved);
  }

  async saveForOfflineView(id, data, metadata = {}) {
    const adapter = this.adapters.get('persistent');
    if (!adapter) return false;
    const blob = await toPdfBlob(data);
    if (!blob) return false;
    if (metadata && metadata.sha256Hash && globalThis.crypto && globalThis.crypto.subtle) {
      const actual = await sha256Hex(blob);
      if (actual !== String(metadata.sha256Hash).toLowerCase()) {
        throw new Error('Checksum mismatch: downloaded file is corrupt or altered.');
      }
    }
    await this.ensurePersistentStorage();
    if (this.envType === 'WEB' || this.usingOpfsFallback) await this._makeRoom(blob.size);
    if (!(await adapter.save(id, blob))) return false;
    this.index.upsert(id, { tier: 'persistent', ...metadata, size: (metadata && metadata.size) || blob.size, savedAt: Date.now() });
    await this.index.saveNow();
    await this._saveCover(id, metadata && metadata.coverUrl);
    return true;
  }

  canSaveFromUrl() {
    const adapter = this.adapters.get('persistent');
    return Boolean(adapter && typeof adapter.canSaveFromUrl === 'function' && adapter.canSaveFromUrl());
  }

  /** `options.signal` cancels the download; the partial file is discarded and 0 answered. */
  async saveForOfflineViewFromUrl(id, url, metadata = {}, onProgress, options = {}) {
    if (!this.canSaveFromUrl()) {
      throw new Error('StorageManager: native download is not available here; use saveForOfflineView()');
    }
    if (metadata && metadata.sha256Hash) {
      const response = await this._fetch(url);
      if (!response.ok) throw new Error(`PDF fetch failed: HTTP ${response.status}`);
      const blob = await response.blob();
      return (await this.saveForOfflineView(id, blob, metadata)) ? blob.size : 0;
    }
    await this.ensurePersistentStorage();
    const size = await this.adapters.get('persistent').saveFromUrl(id, url, onProgress, options);
    if (!size) return 0;
    this.index.upsert(id, { tier: 'persistent', ...metadata, size: (metadata && metadata.size) || size, savedAt: Date.now() });
    await this.index.saveNow();
    await this._saveCover(id, metadata && metadata.coverUrl);
    return size;
  }

  async _saveCover(id, coverUrl) {
    const store = opfsStore();
    if (!coverUrl || !store) return;
    try {
      const response = await this._fetch(coverUrl);
      if (!response.ok) {
        console.warn(`StorageManager: cover for ${id} not saved: HTTP ${response.status}`);
        return;
      }
      await store.saveCover(id, await blobToDataUrl(await response.blob()));
    } catch (err) {
      console.warn(`StorageManager: cover for ${id} not saved:`, errorText(err));
    }
  }

  _tiersFor(id) {
    const entry = this.index.lookup(id);
    if (entry && this.adapters.has(entry.tier)) return [entry.tier];
    return [...this.adapters.keys()];
  }

  async _firstFromTiers(id, operation) {
    for (const tier of this._tiersFor(id)) {
      const adapter = this.adapters.get(tier);
      if (!adapter || typeof adapter[operation] !== 'function') continue;
      const answer = await adapter[operation](id);
      if (answer != null) return answer;
    }
    return null;
  }

  getBookUrl(id) { return this._firstFromTiers(id, 'getUrl'); }

  getBookRangeSource(id) { return this._firstFromTiers(id, 'getRangeSource'); }

  async getBookBlob(id) {
    const entry = this.index.lookup(id);
    if (entry && this.adapters.has(entry.tier)) {
      const blob = await this.adapters.get(entry.tier).get(id);
      if (blob) return { blob, tier: entry.tier, metadata: entry };
    }
    for (const [tier, adapter] of this.adapters) {
      const blob = await adapter.get(id);
      if (blob) {
        this.index.upsert(id, { tier });
        return { blob, tier, metadata: this.index.lookup(id) };
      }
    }
    return null;
  }

  async hasBook(id) {
    const entry = this.index.lookup(id);
    if (entry && this.adapters.has(entry.tier)) return Boolean(await this.adapters.get(entry.tier).exists(id));
    for (const adapter of this.adapters.values()) if (await adapter.exists(id)) return true;
    return false;
  }

  findOfflineBookBySlug(slug, volume) {
    const wanted = String(slug ?? '').normalize('NFC');
    const volumeNumber = volume === null || volume === undefined || volume === '' ? null : Number(volume);
    for (const row of this.index.query({ tier: 'persistent', sort: 'savedAt' })) {
      const rowSlug = typeof row.slug === 'string' ? row.slug.normalize('NFC') : null;
      const rowVolume = row.volumeNumber === null || row.volumeNumber === undefined ? null : Number(row.volumeNumber);
      if (rowSlug === wanted && rowVolume === volumeNumber) return row.bookId;
    }
    return null;
  }

  async listOfflineBooks(filter = {}) {
    const rows = this.index.query({ tier: 'persistent', search: filter.search, sort: filter.sort || 'savedAt' });
    const groups = new Map();
    for (const row of rows) {
      const key = row.groupId != null && row.groupId !== '' ? String(row.groupId) : row.bookId;
      let group = groups.get(key);
      if (!group) {
        group = { ...row, bookId: key, savedVolumeNumbers: [] };
        groups.set(key, group);
      }
      group.savedAt = Math.max(Number(group.savedAt) || 0, Number(row.savedAt) || 0);
      if (row.isMultiVolume && row.volumeNumber != null) group.savedVolumeNumbers.push(Number(row.volumeNumber));
    }
    for (const group of groups.values()) group.savedVolumeNumbers.sort((a, b) => a - b);
    return [...groups.values()];
  }

  async removeOfflineBook(id) {
    this.index.delete(id);
    let removed = false;
    for (const adapter of this.adapters.values()) {
      try { if (await adapter.remove(id)) removed = true; } catch { /* the other tiers still go */ }
    }
    const store = opfsStore();
    if (store) {
      try { await store.deleteCover(id); } catch { /* ignored */ }
      try { await store.deleteBookMeta(id); } catch { /* ignored */ }
    }
    return removed;
  }

  async invalidateBook(id) {
    const key = String(id);
    let removed = await this.removeOfflineBook(key);
    const volumes = [...this.index.allIds()].filter((other) => other === key || other.startsWith(`${key}_v`));
    for (const other of volumes) removed = (await this.removeOfflineBook(other)) || removed;
    return removed;
  }

  async clearTemporary() {
    const adapter = this.adapters.get('temporary');
    this.index.clearByTier('temporary');
    return adapter ? adapter.clearAll() : false;
  }

  /** Evicts temporary books, oldest first, until a file of `size` bytes fits. */
  async _makeRoom(size) {
    const { used, quota } = await this.getAvailableSpace();
    if (!(quota > 0) || used + size <= TEMP_QUOTA_THRESHOLD * quota) return;
    let usage = used;
    const temporary = this.index.getEntriesByTier('temporary').sort((a, b) => (a.savedAt || 0) - (b.savedAt || 0));
    const adapter = this.adapters.get('temporary');
    for (const row of temporary) {
      if (usage + size <= TEMP_QUOTA_FLOOR * quota) break;
      try { if (adapter) await adapter.remove(row.bookId); } catch { /* next */ }
      this.index.delete(row.bookId);
      usage -= Number(row.size) || 0;
    }
    if (usage + size > TEMP_QUOTA_THRESHOLD * quota) await this.clearTemporary();
  }
}
