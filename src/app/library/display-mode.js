// Switching between rows and cards, and the cover size, for every book list.
import { escapeHtml, refreshIcons, tr } from '../../shared/utils.js';
import { renderBookListRows } from '../catalog/book-list-render.js';
import {
  applyListClasses, getDisplayMode, loadListViewPrefs, storeDisplayMode, storeListViewPrefs,
} from './display-prefs.js';
import { updateLoadMoreIndicator } from './list-chrome.js';
import { installClearHistoryButtons } from './clear-history-buttons.js';
import { callPage } from '../../shared/page-globals.js';

export { getDisplayMode, loadListViewPrefs };

const LIST_CONTAINERS = [
  'all-books-list-container', 'dedicated-search-results', 'author-books-list-container', 'category-books-list-container',
  'recent-books-list-container', 'reading-list-books-container', 'local-books-list-container',
  'offline-author-books-container', 'offline-category-books-container',
];

function win() { return globalThis.window; }
function doc() { return globalThis.document; }
function state() { return win().AppState || {}; }

function holdsBooks(id) {
  const el = doc().getElementById(id);
  return Boolean(el && el.querySelector('.book-row, .book-card'));
}

function reflectModeButtons(mode) {
  for (const button of doc().querySelectorAll('.display-mode-btn')) {
    const active = button.getAttribute('data-mode') === mode;
    button.classList.toggle('active', active);
    button.setAttribute('aria-pressed', active ? 'true' : 'false');
  }
  doc().body.setAttribute('data-display-mode', mode);
}

/** Redraws every list that shows books, from what each already holds. */
export function reRenderAllVisibleContainers() {
  const s = state();
  const fromState = [
    ['all-books-list-container', s.books],
    ['author-books-list-container', s.authorBooksCache],
    ['category-books-list-container', s.categoryBooksCache],
  ];
  for (const [id, books] of fromState) {
    if (!holdsBooks(id) || !Array.isArray(books)) continue;
    renderBookListRows(books, id);
    updateLoadMoreIndicator(id);
  }
  if (holdsBooks('dedicated-search-results')) callPage('triggerDedicatedSearch', false);
  if (holdsBooks('reading-list-books-container')) callPage('renderReadingListContents');
  if (holdsBooks('recent-books-list-container')) callPage('renderRecentBooksShelf');
  if (doc().querySelector('#screen-offline .book-row, #screen-offline .book-card, #lib-view-local-books .book-row, #lib-view-local-books .book-card')) {
    callPage('renderLocalBooksShelf');
  }
  for (const id of LIST_CONTAINERS) applyListClasses(doc().getElementById(id));
}

export function setDisplayMode(mode) {
  if (mode === getDisplayMode() || !storeDisplayMode(mode)) { reflectModeButtons(getDisplayMode()); return; }
  reflectModeButtons(mode);
  reRenderAllVisibleContainers();
}

function ensureButtons(holderId, cls, attr, entries) {
  const holder = doc().getElementById(holderId);
  if (!holder || holder.querySelector('.' + cls)) return;
  holder.innerHTML = entries.map(([value, icon, key, fallback]) => `<button type="button" class="${cls}" ${attr}="${value}"`
    + ` data-i18n-title="${key}" title="${escapeHtml(tr(key, fallback))}"><i data-lucide="${icon}"></i>`
    + `<span data-i18n="${key}">${escapeHtml(tr(key, fallback))}</span></button>`).join('');
  refreshIcons(holder); // drawn now, not at the next page-wide pass
}

export function initDisplayModeToggle() {
  const pill = doc().getElementById('display-mode-pill');
  if (pill && !doc().getElementById('display-mode-toggle')) {
    pill.innerHTML = '<div class="display-mode-toggle" id="display-mode-toggle"></div>';
  }
  ensureButtons('display-mode-toggle', 'display-mode-btn', 'data-mode', [
    ['bar', 'list', 'display.bar', 'List'],
    ['grid', 'layout-grid', 'display.grid', 'Grid'],
  ]);
  for (const button of doc().querySelectorAll('.display-mode-btn')) {
    if (button.__bound) continue;
    button.__bound = true;
    button.addEventListener('click', () => setDisplayMode(button.getAttribute('data-mode')));
  }
  reflectModeButtons(getDisplayMode());
}

export function applyListViewPrefs(prefs) {
  const applied = prefs || loadListViewPrefs();
  for (const button of doc().querySelectorAll('.view-options-size-btn')) {
    const active = button.getAttribute('data-size') === applied.coverSize;
    button.classList.toggle('active', active);
    button.setAttribute('aria-pressed', active ? 'true' : 'false');
  }
  for (const id of LIST_CONTAINERS) applyListClasses(doc().getElementById(id), getDisplayMode(), applied);
}

export function initListViewOptions() {
  ensureButtons('cover-size-pill', 'view-options-size-btn', 'data-size', [
    ['large', 'image', 'filter.sizeLarge', 'Large'],
    ['compact', 'image-minus', 'filter.sizeCompact', 'Compact'],
    ['off', 'image-off', 'filter.sizeOff', 'Off'],
  ]);
  for (const button of doc().querySelectorAll('.view-options-size-btn')) {
    if (button.__bound) continue;
    button.__bound = true;
    button.addEventListener('click', () => applyListViewPrefs(storeListViewPrefs({ coverSize: button.getAttribute('data-size') })));
  }
  installClearHistoryButtons();
  applyListViewPrefs(loadListViewPrefs());
  const lucide = win().lucide;
  try { if (lucide) lucide.createIcons({ icons: lucide.icons }); } catch { /* decoration */ }
}
