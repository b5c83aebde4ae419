// Publishes the book page, the volume picker and the save-offline flows under
// the names every list, page and markup handler calls them by.
import { handleBookDownload, handleBookRead, openLocalOpfsBook } from './book-open.js';
import { loadBookPage, redrawBookPage } from './book-page.js';
import { closeVolumePicker, openPickerSelection, showVolumePicker } from './volume-picker.js';
import {
  cacheBookToOpfs, handleRemoveOffline, handleSaveOffline, handleSaveOfflineVolumes, markSavedButton,
} from '../offline/save-flows.js';

export function publishBookGlobals(target = globalThis) {
  Object.assign(target, {
    loadBookPage, handleBookRead, handleBookDownload, openLocalOpfsBook,
    showVolumePicker, openPickerSelection, closeVolumePicker,
    handleSaveOffline, handleSaveOfflineVolumes, handleRemoveOffline, markSavedButton, cacheBookToOpfs,
  });
  // A language switch draws the shown book page again in the new language.
  target.addEventListener('languagechange', () => {
    const screen = target.document.getElementById('screen-book');
    if (screen && screen.classList.contains('active')) redrawBookPage();
  });
}
