// Publishes one OPFS store per page as `window.opfsStorage`; a page that
// already has one (the reader loads /opfs-storage.js before the manager) keeps it.
import { OpfsStore } from './opfs-store.js';

export function publishOpfsStorage(win) {
  if (!win.opfsStorage) {
    const store = new OpfsStore();
    store.installFlushOnHide(win);
    win.opfsStorage = store;
  }
  return win.opfsStorage;
}
