// What the buttons of a book row or card do. One delegated handler per row,
// card and popover: the button's book is read from the element that holds it.
import { tr } from '../../shared/utils.js';
import { callPage } from '../../shared/page-globals.js';

function page() { return globalThis.window; }


/** The row or card a button belongs to, also for a popover moved to the body. */
function bookHolder(button) {
  const popover = button.closest('.book-more-popover');
  if (popover && popover.__bookHolder) return popover.__bookHolder;
  return button.closest('.book-row, .book-card, [data-book-id]');
}

function bookOf(holder) {
  const data = holder ? holder.dataset : {};
  return {
    id: data.bookId || '',
    slug: data.slug || '',
    multiVolume: data.multiVolume === 'true',
    title: data.title || '',
    publisherCount: Number(data.publisherCount) > 0 ? Number(data.publisherCount) : 1,
    record: holder && holder.__bookRecord ? holder.__bookRecord : null,
  };
}

function storageReady() {
  const manager = page().storageManager;
  return Boolean(manager && manager.isReady);
}

function saveWholeBook(book, button) {
  button.disabled = true;
  const showToast = page().showToast;
  if (typeof showToast === 'function') showToast(tr('opfs.saveProgress', 'Saving to offline library…'), 'info');
  return callPage('handleSaveOffline', book.id, book.record || { id: book.id, slug: book.slug, title: book.title }, button);
}

export async function handleSaveOfflineClick(book, button) {
  if (button.disabled || !storageReady()) return;
  if (button.classList.contains('cached')) {
    callPage('handleRemoveOffline', book.id, button, { multiVolume: book.multiVolume });
    return;
  }
  if (book.multiVolume && book.slug && typeof page().apiFetch === 'function') {
    let work = null;
    try {
      work = await page().apiFetch('/api/works/' + encodeURIComponent(book.slug));
    } catch { /* the whole book is saved instead */ }
    const volumes = work && Array.isArray(work.volumes) ? work.volumes : [];
    if (volumes.length > 1 && typeof page().showVolumePicker === 'function') {
      callPage('showVolumePicker', book.id, book.slug, book.title, volumes, 'offline', { book: work, btn: button });
      return;
    }
  }
  saveWholeBook(book, button);
}

/** Delegated click handler for the action buttons of a row, card or popover. */
export function onBookActionClick(event) {
  const button = event.target && event.target.closest ? event.target.closest('button.book-action-btn') : null;
  if (!button) return;
  event.stopPropagation();
  if (button.classList.contains('book-more-btn')) return; // the popover module handles it
  const book = bookOf(bookHolder(button));
  if (button.classList.contains('book-read-btn')) {
    callPage('handleBookRead', book.id, book.slug, book.multiVolume, book.title, book.publisherCount);
  } else if (button.classList.contains('book-opfs-btn')) {
    handleSaveOfflineClick(book, button);
  } else if (button.classList.contains('book-readlater-btn')) {
    callPage('toggleReadLater', book.id, button);
  } else if (button.classList.contains('book-dl-btn')) {
    callPage('handleBookDownload', book.id, book.slug, book.multiVolume, book.publisherCount);
  }
}
