// The temporary tier: books kept while reading online, in the browser cache
// "safhar-temp-books". WebKitGTK's Cache Storage refuses request keys that are
// not http(s) addresses (a key relative to the app's own scheme fails), so each
// book is keyed by an absolute https address ending in its encoded id; Chromium
// takes the same keys.
import { StorageAdapter, toPdfBlob } from './storage-adapter.js';

export const TEMP_CACHE_NAME = 'safhar-temp-books';
const KEY_BASE = 'https://safhar-temp-books.invalid/books/';

export function cacheKeyFor(id) {
  return KEY_BASE + encodeURIComponent(String(id));
}

export class CacheAdapter extends StorageAdapter {
  constructor({ caches: cacheStorage } = {}) {
    super();
    this.caches = cacheStorage || globalThis.caches || null;
    this.cache = null;
  }

  async init() {
    if (!this.caches || typeof this.caches.open !== 'function') return false;
    try {
      this.cache = await this.caches.open(TEMP_CACHE_NAME);
      return true;
    } catch {
      return false;
    }
  }

  async save(id, data) {
    if (!this.cache) return false;
    try {
      const blob = await toPdfBlob(data);
      if (!blob) return false;
      const response = new Response(blob, {
        status: 200,
        headers: { 'Content-Type': 'application/pdf', 'X-Book-Id': String(id) },
      });
      await this.cache.put(cacheKeyFor(id), response);
      return true;
    } catch {
      return false;
    }
  }

  async get(id) {
    if (!this.cache) return null;
    try {
      const response = await this.cache.match(cacheKeyFor(id));
      return response ? await response.blob() : null;
    } catch {
      return null;
    }
  }

  async remove(id) {
    if (!this.cache) return false;
    try { return await this.cache.delete(cacheKeyFor(id)); } catch { return false; }
  }

  async exists(id) {
    if (!this.cache) return false;
    try { return Boolean(await this.cache.match(cacheKeyFor(id))); } catch { return false; }
  }

  async listFiles() {
    if (!this.cache) return [];
    try {
      const requests = await this.cache.keys();
      return requests.map((request) => {
        const url = typeof request === 'string' ? request : request.url;
        const last = url.split('/').pop() || '';
        try { return decodeURIComponent(last); } catch { return last; }
      });
    } catch {
      return [];
    }
  }

  async recoverMetadata() { return null; }

  async clearAll() {
    if (!this.caches) return false;
    try {
      await this.caches.delete(TEMP_CACHE_NAME);
      this.cache = await this.caches.open(TEMP_CACHE_NAME);
      return true;
    } catch {
      return false;
    }
  }
}
