// What the buttons of a book row or card do. One delegated handler per row,
// card and popover: the button's book is read from the element that holds it.
import { tr } from '../../shared/utils.js';
import { cancelSaveFromButton, readyStorageManager } from '../offline/save-flows.js';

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

function toast(text, type) {
  if (typeof page().showToast === 'function') page().showToast(text, type);
}

/**
 * Runs the page-global flow `name`. A flow whose screen is not part of this
 * version says so instead of doing nothing; a flow that fails calls
 * `onFailure`, so no button is left waiting for an answer that never comes.
 * @returns {boolean} whether the flow was started
 */
export function startFlow(name, args, onFailure) {
  const fn = page()[name];
  if (typeof fn !== 'function') {
    toast(tr('common.notAvailableYet', 'This is not available in this version yet.'), 'info');
    return false;
  }
  const fail = (error) => {
    console.warn(`${name} failed:`, error);
    if (onFailure) onFailure(error);
  };
  try {
    const result = fn(...args);
    if (result && typeof result.then === 'function') result.then(undefined, fail);
  } catch (error) {
    fail(error);
  }
  return true;
}

function saveWholeBook(book, button) {
  if (typeof page().handleSaveOffline !== 'function') {
    startFlow('handleSaveOffline', []);
    return;
  }
  button.disabled = true;
  toast(tr('opfs.saveProgress', 'Saving to offline library…'), 'info');
  startFlow('handleSaveOffline', [book.id, book.record || { id: book.id, slug: book.slug, title: book.title }, button], () => {
    button.disabled = false;
    toast(tr('opfs.saveError', 'Could not save the book'), 'error');
  });
}

export async function handleSaveOfflineClick(book, button) {
  if (cancelSaveFromButton(button)) return;
  if (button.disabled || !(await readyStorageManager())) return;
  if (button.classList.contains('cached')) {
    startFlow('handleRemoveOffline', [book.id, button, { multiVolume: book.multiVolume }]);
    return;
  }
  if (book.multiVolume && book.slug && typeof page().apiFetch === 'function') {
    let work = null;
    try {
      const body = await page().apiFetch('/api/works/' + encodeURIComponent(book.slug));
      // The server wraps the work: { work: { …, volumes } }.
      work = body && body.work && typeof body.work === 'object' ? body.work : body;
    } catch { /* the whole book is saved instead */ }
    const volumes = work && Array.isArray(work.volumes) ? work.volumes : [];
    if (volumes.length > 1) {
      startFlow('showVolumePicker', [book.id, book.slug, book.title, volumes, 'offline', { book: work, btn: button }]);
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
    startFlow('handleBookRead', [book.id, book.slug, book.multiVolume, book.title, book.publisherCount]);
  } else if (button.classList.contains('book-opfs-btn')) {
    handleSaveOfflineClick(book, button);
  } else if (button.classList.contains('book-readlater-btn')) {
    startFlow('toggleReadLater', [book.id, button]);
  } else if (button.classList.contains('book-addlist-btn')) {
    startFlow('showAddToListPicker', [book.id]);
  } else if (button.classList.contains('book-dl-btn')) {
    startFlow('handleBookDownload', [book.id, book.slug, book.multiVolume, book.publisherCount]);
  }
}
