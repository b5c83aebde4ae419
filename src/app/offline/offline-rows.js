// Saved books drawn as book rows or cards with their own actions: Read opens
// the saved copy (a multi-volume work asks which saved volume), Delete removes
// it after a confirmation. Covers the index does not know come from the
// covers saved beside the books.
import { escapeHtml, tr } from '../../shared/utils.js';
import { ROW_ICON_ATTRS, bookCardHtml, bookRowHtml } from '../catalog/book-rows.js';
import { drawIconPlaceholders, withIconsDrawn } from '../../shared/icon-placeholders.js';
import { installCoverFallback } from '../catalog/cover-fallback.js';
import { applyListClasses, getDisplayMode } from '../library/display-prefs.js';
import { offlineRecord, offlineVolumes } from './offline-shelf-model.js';

const SAVED_COVER_ROWS = 60;

function win() { return globalThis.window; }
function doc() { return globalThis.document; }

function actionButton(cls, icon, titleKey, titleFallback, labelKey, labelFallback) {
  const title = escapeHtml(tr(titleKey, titleFallback));
  const label = escapeHtml(tr(labelKey, labelFallback));
  return `<button type="button" class="book-action-btn ${cls}" title="${title}" aria-label="${title}" data-volabel="${label}"><i data-lucide="${icon}"></i></button>`;
}

export function readButtonHtml() {
  return actionButton('book-read-btn', 'book-open', 'book.readTitle', 'Read', 'filter.colRead', 'Read');
}

export function deleteButtonHtml() {
  return actionButton('book-delete-btn', 'trash-2', 'common.delete', 'Delete', 'common.delete', 'Delete');
}

function drawIcons(container) {
  try {
    drawIconPlaceholders(container, ROW_ICON_ATTRS);
  } catch { /* icons are decoration */ }
}

// The first screen is drawn at once, the rest in pieces between frames: a
// thousand saved books drawn in one go kept the shelf blank for most of a second.
const FIRST_SCREEN_ITEMS = 40;
const LATER_PIECE_ITEMS = 150;
const drawings = new WeakMap();

/**
 * Replaces a container's content with rows or cards of `items`; resolves
 * once the first screen is drawn. A later drawing of the same container
 * stops the pieces of this one.
 * @param {{record: object, entry?: object}[]} items
 * @param {string[]} omit columns left out
 * @param {string|((item: object) => string)} actionsHtml the buttons every item carries
 */
export function drawShelfItems(container, items, omit, actionsHtml) {
  if (!container) return;
  installCoverFallback();
  applyListClasses(container);
  container.classList.add('offline-shelf-list');
  const build = getDisplayMode() === 'grid' ? bookCardHtml : bookRowHtml;
  const drawing = {};
  drawings.set(container, drawing);
  container.replaceChildren();
  // The rows' own actions are replaced unseen: only the shelf's are drawn.
  const drawnActions = typeof actionsHtml === 'function' ? '' : withIconsDrawn(actionsHtml, ROW_ICON_ATTRS);
  const drawPiece = (from, to) => {
    container.insertAdjacentHTML('beforeend', items.slice(from, to).map(({ record }) => build(record, omit)).join(''));
    const elements = container.querySelectorAll(':scope > .book-row, :scope > .book-card');
    for (let i = from; i < to && i < elements.length; i++) {
      const element = elements[i];
      element.__shelfItem = items[i];
      const actions = element.querySelector('.book-row-actions, .book-card-actions');
      if (actions) actions.innerHTML = typeof actionsHtml === 'function' ? withIconsDrawn(actionsHtml(items[i]), ROW_ICON_ATTRS) : drawnActions;
    }
    drawIcons(container);
    showSavedCovers([...elements].slice(from, to));
  };
  let next = Math.min(FIRST_SCREEN_ITEMS, items.length);
  drawPiece(0, next);
  const drawLater = () => {
    if (drawings.get(container) !== drawing || next >= items.length) return;
    const end = Math.min(next + LATER_PIECE_ITEMS, items.length);
    drawPiece(next, end);
    next = end;
    setTimeout(drawLater, 16);
  };
  if (next < items.length) setTimeout(drawLater, 16);
}

/** Rows of saved-book entries with Read and Delete. */
export function drawOfflineEntries(container, entries, omit = []) {
  const untitled = tr('offline.untitledBook', 'Untitled book');
  drawShelfItems(container, entries.map((entry) => ({ entry, record: offlineRecord(entry, untitled) })), omit,
    readButtonHtml() + deleteButtonHtml());
}

async function showSavedCovers(elements) {
  const store = win().opfsStorage;
  if (!store || typeof store.getCover !== 'function') return;
  for (const element of [...elements].slice(0, SAVED_COVER_ROWS)) {
    const item = element.__shelfItem;
    if (!item || !item.entry || item.record.thumbnail_url) continue;
    let cover = null;
    try { cover = await store.getCover(item.entry.bookId); } catch { cover = null; }
    if (!cover || !element.isConnected) continue;
    const img = element.querySelector('.book-row-thumb-img, .book-card-cover');
    if (img) img.src = cover;
  }
}

/** Opens a saved entry: the book itself, or the picker of its saved volumes. */
export function openSavedEntry(entry) {
  if (!entry) return;
  const title = entry.title || tr('offline.untitledBook', 'Untitled book');
  const saved = Array.isArray(entry.savedVolumeNumbers) ? entry.savedVolumeNumbers : [];
  if (typeof win().addToRecentBooks === 'function') {
    win().addToRecentBooks(entry.bookId, title, entry.slug || '', {
      author: entry.author, category: entry.category, thumbnail_url: entry.coverUrl, language: entry.language,
      death_year_hijri: entry.deathYear, volumes: entry.volumes, is_multi_volume: entry.isMultiVolume === true,
    });
  }
  if (saved.length === 0) {
    if (typeof win().openLocalOpfsBook === 'function') win().openLocalOpfsBook(entry.bookId, title);
    return;
  }
  if (typeof win().showVolumePicker === 'function') {
    win().showVolumePicker(entry.bookId, entry.slug || '', title, offlineVolumes(entry), 'offline-open');
  }
}

/** Asks, then removes a saved entry; the flow redraws the shelves when it is done. */
export function confirmRemoveEntry(entry, button) {
  if (!entry) return;
  const title = entry.title || tr('offline.untitledBook', 'Untitled book');
  const question = tr('opfs.confirmDelete', 'Remove from offline library?', { title });
  if (typeof win().confirm === 'function' && !win().confirm(question)) return;
  if (typeof win().handleRemoveOffline === 'function') {
    const multiVolume = entry.isMultiVolume === true || (entry.savedVolumeNumbers || []).length > 0;
    win().handleRemoveOffline(entry.bookId, button, { multiVolume });
  }
}

const wired = new WeakSet();

/**
 * One delegated handler per shelf container: its buttons, and a click on the
 * rest of a row (not its title link) opens the book.
 * @param {(item: object, button: Element|null, kind: string) => void} onAction
 */
export function wireShelf(container, onAction) {
  if (!container || wired.has(container)) return;
  wired.add(container);
  container.addEventListener('click', (event) => {
    const target = event.target && event.target.closest ? event.target : null;
    if (!target) return;
    const element = target.closest('.book-row, .book-card');
    if (!element || !element.__shelfItem) return;
    const button = target.closest('button');
    if (target.closest('a')) return;
    event.stopPropagation();
    if (button && button.classList.contains('book-delete-btn')) onAction(element.__shelfItem, button, 'delete');
    else if (button && button.classList.contains('book-opfs-btn')) onAction(element.__shelfItem, button, 'save');
    else if (!button || button.classList.contains('book-read-btn')) onAction(element.__shelfItem, button, 'read');
  });
}

export function savedEntryHandler(item, button, kind) {
  if (kind === 'delete') confirmRemoveEntry(item.entry, button);
  else if (kind === 'read') openSavedEntry(item.entry);
}

