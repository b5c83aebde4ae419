// The persistent tier when the book directory is unusable: PDFs in the
// origin-private file system through the page's OPFS store.
import { StorageAdapter, toPdfBlob } from './storage-adapter.js';

export class OPFSAdapter extends StorageAdapter {
  /** @param {{ store?: object }} [options] the OPFS store (default window.opfsStorage) */
  constructor({ store } = {}) {
    super();
    this._store = store || null;
  }

  get store() { return this._store || (globalThis.window || globalThis).opfsStorage || null; }

  async init() {
    const store = this.store;
    if (!store || typeof store.init !== 'function') return false;
    return Boolean(await store.init());
  }

  async save(id, data) {
    const blob = await toPdfBlob(data);
    if (!blob || !this.store) return false;
    try { return Boolean(await this.store.savePdf(id, blob)); } catch { return false; }
  }

  async get(id) {
    if (!this.store) return null;
    const text = String(id);
    const found = await this.store.getPdf(text);
    if (found) return found;
    const digits = /^\d+/.exec(text);
    if (digits && digits[0] !== text) return this.store.getPdf(digits[0]);
    return null;
  }

  async remove(id) { return this.store ? Boolean(await this.store.deletePdf(id)) : false; }

  async exists(id) { return this.store ? Boolean(await this.store.hasPdf(id)) : false; }

  async listFiles() {
    const store = this.store;
    if (!store) return [];
    await store.init();
    return Object.keys((store.meta && store.meta.entries) || {})
      .filter((name) => name.endsWith('.pdf'))
      .map((name) => name.slice(0, -4));
  }

  async recoverMetadata(id) { return this.store ? this.store.getBookMeta(id) : null; }

  async clearAll() { return this.store ? Boolean(await this.store.clearAll()) : false; }
}
