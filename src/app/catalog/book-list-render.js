// Draws lists of books into their containers in the current display mode and
// wires the row behaviour once per row or card.
import { escapeHtml, tr } from '../../shared/utils.js';
import { drawIconPlaceholders, withIconsDrawn } from '../../shared/icon-placeholders.js';
import { offlineCatalogueNotice } from './catalog-sync.js';
import { ROW_ICON_ATTRS, bookCardHtml, bookRowHtml, omittedColumnsFor } from './book-rows.js';
import { onBookActionClick } from './book-actions.js';
import { installCoverFallback } from './cover-fallback.js';
import { installCoverPreview } from './cover-preview.js';
import { installMorePopovers, openMorePopover } from './more-popover.js';
import { applyListClasses, getDisplayMode } from '../library/display-prefs.js';

export const END_MARKER_CLASS = 'list-end-marker';

function onRowClick(event) {
  const more = event.target && event.target.closest ? event.target.closest('.book-more-btn') : null;
  if (more) {
    event.stopPropagation();
    openMorePopover(more);
    return;
  }
  onBookActionClick(event);
}

function installShared() {
  installCoverFallback();
  installCoverPreview();
  installMorePopovers();
}

/** Markup of the rows or cards of `records` for a container. */
export function bookListHtml(records, containerId, mode = getDisplayMode()) {
  const omit = omittedColumnsFor(containerId);
  const build = mode === 'grid' ? bookCardHtml : bookRowHtml;
  return (records || []).map((record) => build(record, omit)).join('');
}

/** The same markup with its icons drawn, ready to insert. */
function drawnListHtml(records, containerId) {
  return withIconsDrawn(bookListHtml(records, containerId), ROW_ICON_ATTRS);
}

function wireNew(container, records, firstIndex) {
  const items = container.querySelectorAll(':scope > .book-row, :scope > .book-card');
  for (let i = firstIndex; i < items.length; i++) {
    const item = items[i];
    if (item.__bookWired) continue;
    item.__bookWired = true;
    item.__bookRecord = records[i - firstIndex] || null;
    item.addEventListener('click', onRowClick);
  }
}

function drawIcons(container, containerId) {
  const win = globalThis.window;
  if (typeof win.refreshReadLaterButtonStates === 'function') {
    try {
      const result = win.refreshReadLaterButtonStates(containerId);
      if (result && typeof result.catch === 'function') result.catch(() => {});
    } catch { /* read-later marks are optional */ }
  }
  try {
    drawIconPlaceholders(container, ROW_ICON_ATTRS);
  } catch { /* icons are decoration */ }
}

/** The empty state of a book list, with the offline catalogue notice when there is one. */
export function emptyStateHtml() {
  const notice = offlineCatalogueNotice(0);
  const icon = notice ? (notice.reason === 'syncing' ? 'refresh-cw' : 'cloud-off') : 'library-big';
  const title = notice ? tr(notice.titleKey, '') : tr('books.emptyTitle', 'No books found');
  const desc = notice ? tr(notice.descKey, '') : tr('books.emptyDesc', 'Try changing the search or the filters.');
  return `<div class="empty-state"${notice ? ` data-offline-notice="${escapeHtml(notice.reason)}"` : ''}>`
    + `<i data-lucide="${icon}"></i><h3>${escapeHtml(title)}</h3><p>${escapeHtml(desc)}</p></div>`;
}

function containerOf(containerId) {
  return globalThis.document.getElementById(containerId);
}

export function renderBookListRows(records, containerId) {
  const container = containerOf(containerId);
  if (!container) return;
  installShared();
  applyListClasses(container);
  const list = Array.isArray(records) ? records : [];
  if (list.length === 0) {
    container.innerHTML = emptyStateHtml();
    drawIcons(container, containerId);
    return;
  }
  container.innerHTML = drawnListHtml(list, containerId);
  wireNew(container, list, 0);
  drawIcons(container, containerId);
}

export function appendBookListRows(records, containerId) {
  const container = containerOf(containerId);
  const list = Array.isArray(records) ? records : [];
  if (!container || list.length === 0) return;
  installShared();
  const empty = container.querySelector(':scope > .empty-state');
  if (empty) empty.remove();
  const before = container.querySelectorAll(':scope > .book-row, :scope > .book-card').length;
  const marker = container.querySelector(`:scope > .${END_MARKER_CLASS}`);
  const html = drawnListHtml(list, containerId);
  if (marker) marker.insertAdjacentHTML('beforebegin', html);
  else container.insertAdjacentHTML('beforeend', html);
  wireNew(container, list, before);
  drawIcons(container, containerId);
}
