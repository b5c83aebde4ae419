// One storage layer per page document: the OPFS store on `window.opfsStorage`
// and the manager on `window.storageManager`. The main page and the reader page
// build theirs from these same sources, so both read and write the same index
// files and the same book directory.
import { BUILD_PLATFORM } from '../shared/build-constants.js';
import { publishOpfsStorage } from './opfs-storage-global.js';
import { StorageManager } from './storage-manager.js';

export function envTypeFor(platform) {
  if (platform === 'desktop') return 'DESKTOP';
  if (platform === 'mobile') return 'MOBILE';
  return 'WEB';
}

export function installStorageLayer(win = globalThis.window) {
  publishOpfsStorage(win);
  if (!win.StorageManager) win.StorageManager = StorageManager;
  if (!win.storageManager) win.storageManager = new StorageManager({ envType: envTypeFor(BUILD_PLATFORM || 'desktop') });
  return win.storageManager;
}

/** Initialises the page's manager; answers whether it became ready. */
export async function initStorageManager(win = globalThis.window) {
  const manager = installStorageLayer(win);
  try {
    await manager.init();
  } catch (err) {
    console.error('StorageManager: init failed:', err);
  }
  return manager.isReady === true;
}
