// Bundled into the page by catalog-sync.bench.mjs: the catalogue operations
// the benchmark times inside Chromium, on the library server's own origin.
import { openDB } from 'idb';
import { CatalogStore, catalogStore } from '../src/storage/catalog-store.js';
import { runCatalogSync } from '../src/app/catalog/catalog-sync.js';

async function timed(fn) {
  const started = performance.now();
  const value = await fn();
  return { ms: performance.now() - started, value };
}

window.catalogBench = {
  async sync() {
    const { ms, value } = await timed(() => runCatalogSync());
    return { ms, result: value, size: catalogStore.size };
  },

  /** Opens a fresh store the way a page start does; keeps it for the memory figure. */
  async open() {
    const store = new CatalogStore();
    const { ms } = await timed(() => store.open());
    window.heldStore = store;
    return { ms, size: store.size };
  },

  release() {
    if (window.heldStore) window.heldStore.db.close();
    window.heldStore = null;
  },

  async dropSnapshot() {
    const db = await openDB('safhar-catalog', 1);
    await db.delete('meta', 'index_snapshot');
    db.close();
  },
};
