// Persistent backends of the state store. Every operation reports success as
// a boolean (or a map / null) and never throws: a blocked or full backend must
// not break the page, only stop things from surviving a reload.

const PROBE_KEY = '__safhar_probe__';

function pageLocalStorage() {
  try { return globalThis.localStorage || null; } catch { return null; }
}

export class LocalStorageAdapter {
  constructor(storage = pageLocalStorage()) {
    this.name = 'local-storage';
    this.storage = storage;
  }

  isAvailable() {
    try {
      if (!this.storage) return false;
      this.storage.setItem(PROBE_KEY, '1');
      this.storage.removeItem(PROBE_KEY);
      return true;
    } catch {
      return false;
    }
  }

  hydrateSync() {
    try {
      const entries = new Map();
      for (let i = 0; i < this.storage.length; i += 1) {
        const key = this.storage.key(i);
        if (key === null || key === PROBE_KEY) continue;
        const value = this.storage.getItem(key);
        if (value !== null) entries.set(key, value);
      }
      return entries;
    } catch {
      return null;
    }
  }

  async hydrate() { return this.hydrateSync(); }

  persist(key, value) {
    try { this.storage.setItem(key, value); return true; } catch { return false; }
  }

  removeKey(key) {
    try { this.storage.removeItem(key); return true; } catch { return false; }
  }

  clear() {
    try { this.storage.clear(); return true; } catch { return false; }
  }
}

/**
 * Keeps every key in one host-side file ("safhar-state.json"). Needs a host
 * key-value facility `{ load(): Promise<object|null>, save(object): Promise }`;
 * the desktop host of this build offers none, so this adapter stays unavailable
 * unless such a facility is passed in.
 */
export class DesktopStoreFileAdapter {
  constructor(facility = null) {
    this.name = 'desktop-store-file';
    this.facility = facility;
    this.entries = null;
    this.loading = null;
  }

  isAvailable() {
    return !!(this.facility && typeof this.facility.load === 'function' && typeof this.facility.save === 'function');
  }

  hydrateSync() { return null; }

  async load() {
    if (this.entries) return this.entries;
    if (!this.loading) {
      this.loading = Promise.resolve()
        .then(() => this.facility.load())
        .then((data) => {
          this.entries = new Map();
          if (data && typeof data === 'object') {
            for (const [k, v] of Object.entries(data)) {
              if (v !== null && v !== undefined) this.entries.set(k, String(v));
            }
          }
          return this.entries;
        })
        .catch(() => { this.entries = new Map(); return this.entries; });
    }
    return this.loading;
  }

  async hydrate() {
    try { return new Map(await this.load()); } catch { return null; }
  }

  async save() {
    try { await this.facility.save(Object.fromEntries(this.entries)); return true; } catch { return false; }
  }

  async persist(key, value) {
    try { (await this.load()).set(key, value); return await this.save(); } catch { return false; }
  }

  async removeKey(key) {
    try { (await this.load()).delete(key); return await this.save(); } catch { return false; }
  }

  async clear() {
    try { (await this.load()).clear(); return await this.save(); } catch { return false; }
  }
}

export class MemoryAdapter {
  constructor() {
    this.name = 'memory';
    this.entries = new Map();
  }

  isAvailable() { return true; }
  hydrateSync() { return new Map(this.entries); }
  async hydrate() { return new Map(this.entries); }
  persist(key, value) { this.entries.set(key, value); return true; }
  removeKey(key) { this.entries.delete(key); return true; }
  clear() { this.entries.clear(); return true; }
}

/**
 * The store environment's own backend when it works; a shell build falls back
 * to local storage; memory is the last resort (nothing survives a reload).
 * @param {'DESKTOP'|'MOBILE'|'WEB'} storeEnv
 * @param {{desktop?: object, mobile?: object, local?: object}} candidates
 */
export function selectAdapter(storeEnv, candidates = {}) {
  const local = candidates.local || new LocalStorageAdapter();
  const own = storeEnv === 'DESKTOP' ? (candidates.desktop || new DesktopStoreFileAdapter())
    : storeEnv === 'MOBILE' ? (candidates.mobile || null)
      : local;
  if (own && own.isAvailable()) return own;
  if (storeEnv !== 'WEB' && local.isAvailable()) return local;
  return candidates.memory || new MemoryAdapter();
}
