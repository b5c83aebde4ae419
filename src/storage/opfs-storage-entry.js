// The reader page's own OPFS store, served as /opfs-storage.js.
import { publishOpfsStorage } from './opfs-storage-global.js';

publishOpfsStorage(globalThis.window || globalThis);
