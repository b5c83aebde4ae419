// The page's key-value store: synchronous reads from an in-memory cache, writes
// queued and handed to the persistent backend once per microtask, so that boot
// code can read settings before anything asynchronous has run.
import { STORE_ENV } from '../shared/platform.js';
import { selectAdapter } from './state-store-adapters.js';

const REMOVAL = Symbol('removal');

export class StateStore {
  /**
   * @param {object} adapter  backend (see state-store-adapters.js)
   * @param {object|null} seed  optional persisted keys handed over by a host
   */
  constructor(adapter, seed = null) {
    this.adapter = adapter;
    this.cache = new Map();
    this.queue = new Map();
    this.flushScheduled = false;
    this.hydrated = false;
    this.hydration = null;
    this.listeners = new Set();

    let entries = null;
    try { entries = adapter.hydrateSync(); } catch { entries = null; }
    if (entries) {
      for (const [k, v] of entries) this.cache.set(k, String(v));
      this.hydrated = true;
    } else if (seed && typeof seed === 'object') {
      for (const [k, v] of Object.entries(seed)) {
        if (v === null || v === undefined) continue;
        this.cache.set(k, typeof v === 'string' ? v : JSON.stringify(v));
      }
    }
  }

  get(key, fallback = null) {
    return this.cache.has(key) ? this.cache.get(key) : fallback;
  }

  getJSON(key, fallback = null) {
    if (!this.cache.has(key)) return fallback;
    try {
      const value = JSON.parse(this.cache.get(key));
      return value === null ? fallback : value;
    } catch {
      return fallback;
    }
  }

  has(key) { return this.cache.has(key); }

  keys() { return Array.from(this.cache.keys()); }

  set(key, value) {
    const text = String(value);
    if (this.cache.get(key) === text) return;
    this.cache.set(key, text);
    this.enqueue(key, text);
  }

  setJSON(key, value) {
    let text;
    try { text = JSON.stringify(value); } catch { return; }
    if (typeof text !== 'string') return;
    this.set(key, text);
  }

  remove(key) {
    if (!this.cache.has(key) && !this.queue.has(key)) return;
    this.cache.delete(key);
    this.enqueue(key, REMOVAL);
  }

  clear() {
    this.cache.clear();
    this.queue.clear();
    try { Promise.resolve(this.adapter.clear()).catch(() => {}); } catch { /* reported as false by the adapter */ }
  }

  enqueue(key, value) {
    this.queue.set(key, value);
    if (this.flushScheduled) return;
    this.flushScheduled = true;
    queueMicrotask(() => this.writeQueue());
  }

  writeOne(key, value) {
    try {
      const result = value === REMOVAL ? this.adapter.removeKey(key) : this.adapter.persist(key, value);
      if (result && typeof result.then === 'function') {
        result.catch(() => {});
        return true;
      }
      return result !== false;
    } catch {
      return false;
    }
  }

  writeQueue() {
    this.flushScheduled = false;
    const pending = this.queue;
    this.queue = new Map();
    for (const [key, value] of pending) this.writeOne(key, value);
  }

  /**
   * Writes one key's pending value now and tells whether the backend took it
   * (false means, for local storage, a full quota). The session snapshot needs
   * this to notice a write that did not persist.
   */
  persistNow(key) {
    if (!this.queue.has(key)) return true;
    const value = this.queue.get(key);
    this.queue.delete(key);
    return this.writeOne(key, value);
  }

  isReady() { return this.hydrated; }

  init() {
    if (this.hydrated) return Promise.resolve(this);
    if (this.hydration) return this.hydration;
    this.hydration = (async () => {
      try {
        const entries = await this.adapter.hydrate();
        if (entries) {
          for (const [k, v] of entries) {
            // Values written during boot are newer than the persisted ones.
            if (!this.cache.has(k) && !this.queue.has(k)) this.cache.set(k, String(v));
          }
        }
      } catch { /* a failing backend leaves the boot values */ }
      this.hydrated = true;
      const listeners = Array.from(this.listeners);
      this.listeners.clear();
      for (const fn of listeners) {
        try { fn(this); } catch { /* one listener must not stop the others */ }
      }
      return this;
    })();
    return this.hydration;
  }

  onHydrated(fn) {
    if (typeof fn !== 'function') return () => {};
    if (this.hydrated) {
      try { fn(this); } catch { /* ignored like any listener failure */ }
      return () => {};
    }
    this.listeners.add(fn);
    return () => this.listeners.delete(fn);
  }

  flush() {
    this.writeQueue();
    return new Promise((resolve) => setTimeout(resolve, 0));
  }
}

export function createStateStore(storeEnv = STORE_ENV, candidates = {}, seed = globalThis.window ? globalThis.window.__SAFHAR_STATE__ : null) {
  return new StateStore(selectAdapter(storeEnv, candidates), seed);
}

// The page's one store, built when the application script is evaluated and
// published at once: modules evaluated later in the same script read it.
export const stateStore = createStateStore();
if (globalThis.window) globalThis.window.SafharStateStore = stateStore;
