// The reader page's copy of the storage layer, served as
// /vlereader/storage-manager.js: the same sources as the main page's, bundled
// on their own. The reader initialises `window.storageManager` itself
// (`window.initStorageManager()` does it once; later calls return at once).
import { initStorageManager, installStorageLayer } from './storage-setup.js';

const page = globalThis.window || globalThis;
installStorageLayer(page);
page.initStorageManager = () => initStorageManager(page);
