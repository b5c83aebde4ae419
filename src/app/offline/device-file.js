// Adding a PDF from the device to the offline library: stored under its name
// and size, titled by its name, with a cover drawn from its first page.
import { showToast, tr } from '../../shared/utils.js';
import { renderLocalBooksShelf } from './offline-shelves.js';

function win() { return globalThis.window; }

/** The storage id and title of a device file. */
export function deviceFileIdentity(file) {
  const name = String((file && file.name) || 'book.pdf');
  return { id: `${name}_${Number(file && file.size) || 0}`, title: name.replace(/\.pdf$/i, '') || name };
}

/** @param {Event} event the change of the hidden file input */
export async function addLocalFile(event) {
  const input = event && event.target;
  const file = input && input.files && input.files[0];
  try {
    if (!file) return false;
    const manager = win().storageManager;
    if (!manager || !manager.isReady) {
      showToast(tr('opfs.saveError', 'Failed to save. Try again.'), 'error');
      return false;
    }
    const { id, title } = deviceFileIdentity(file);
    showToast(tr('opfs.saveProgress', 'Saving to offline library…'), 'info');
    let saved = false;
    try {
      saved = await manager.saveForOfflineView(id, file, { title, size: file.size, language: 'arabic' });
    } catch (error) {
      console.warn('offline-library: device file not saved:', error && error.message ? error.message : error);
    }
    if (!saved) {
      showToast(tr('opfs.saveError', 'Failed to save. Try again.'), 'error');
      return false;
    }
    if (win()._opfsCachedIds instanceof Set) win()._opfsCachedIds.add(id);
    try {
      const cover = await win().pdfReaderUtil.extractCoverImage(file);
      if (cover && win().opfsStorage) await win().opfsStorage.saveCover(id, cover);
    } catch { /* a book without its own cover shows the title cover */ }
    showToast(tr('opfs.saveSuccess', 'Saved for offline reading'), 'success');
    await renderLocalBooksShelf();
    if (typeof win().updateOPFSStats === 'function') win().updateOPFSStats();
    return true;
  } finally {
    if (input) input.value = '';
  }
}
