// Every save button of a book shows the same state: the row in a list, its
// card, the popover copy and the book page are redrawn together when the book
// is saved or removed.
import { refreshIcons, tr } from '../../shared/utils.js';

const SAVE_BUTTONS = '.book-opfs-btn, .book-page-offline';

function drawButton(button, saved) {
  if (button.classList.contains('downloading')) return; // its own save draws it when done
  button.classList.toggle('cached', saved);
  const title = saved ? tr('book.opfsRemoveTitle', 'Remove from offline storage') : tr('book.opfsSaveTitle', 'Save for offline reading');
  button.setAttribute('title', title);
  button.setAttribute('aria-label', title);
  const icon = button.querySelector('[data-lucide]');
  if (icon) {
    const name = saved ? 'check' : 'hard-drive';
    if (icon.tagName.toLowerCase() === 'svg') icon.outerHTML = `<i data-lucide="${name}"></i>`;
    else icon.setAttribute('data-lucide', name);
  }
  const span = button.querySelector('span');
  if (span) span.textContent = saved ? tr('book.opfsSavedTitle', 'Available offline') : tr('filter.colOffline', 'Save Offline');
  refreshIcons(button);
}

/** Draws the saved state of book `id` on its buttons in the document and on `extra` buttons. */
export function reflectSavedState(id, saved, extra = []) {
  const doc = globalThis.document;
  const buttons = new Set(extra.filter(Boolean));
  if (doc) {
    for (const button of doc.querySelectorAll(SAVE_BUTTONS)) {
      const holder = button.closest('[data-book-id]');
      const owner = button.getAttribute('data-book-id') || (holder && holder.getAttribute('data-book-id'));
      if (owner === String(id)) buttons.add(button);
    }
  }
  for (const button of buttons) drawButton(button, Boolean(saved));
}
