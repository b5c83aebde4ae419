// Publishes the offline library's screens under the names the router, the
// save flows, the book lists and the init routine call.
import { updateOPFSStats } from './storage-figures.js';
import { addLocalFile } from './device-file.js';
import { updateLocalActiveFiltersUI, installLocalDrawers } from './offline-filters.js';
import {
  refreshOfflineLibraryView, renderLocalBooksByAuthor, renderLocalBooksByCategory, renderLocalBooksShelf, renderOfflineRecentBooks,
} from './offline-shelves.js';
import {
  installOfflineTabs, preselectOfflineFromHistory, restoreOfflineSelectionFromHistory, showOfflineMobileBreadcrumb,
  showOfflineMobileLayer, switchOfflineTab,
} from './offline-tabs.js';
import { addToRecentBooks, clearRecentHistory, renderRecentBooksShelf } from './recent-shelf.js';
import { loadHomepageStats } from '../library/homepage-stats.js';

const OFFLINE_PREFIX = Object.freeze({ all: 'offline-all', author: 'offline-author', category: 'offline-category', recent: 'offline-recent' });

function win() { return globalThis.window; }
function doc() { return globalThis.document; }
function byId(id) { return doc().getElementById(id); }

function redrawCurrentOffline() {
  const view = (win().AppState || {}).localBooksView || 'all';
  if (view === 'author') return renderLocalBooksByAuthor();
  if (view === 'category') return renderLocalBooksByCategory();
  if (view === 'recent') return renderOfflineRecentBooks();
  return renderLocalBooksShelf();
}

function bind(id, event, handler) {
  const el = byId(id);
  if (el) el.addEventListener(event, handler);
}

function debounced(fn, ms) {
  let timer = null;
  return () => { clearTimeout(timer); timer = setTimeout(fn, ms); };
}

let installed = false;

/** Init step 3: tabs, drawers and every search box and menu of the shelves. */
export function initLocalDrawers() {
  if (installed) return;
  installed = true;
  installOfflineTabs();
  installLocalDrawers({
    redrawRecent: () => renderRecentBooksShelf(),
    redrawOffline: () => redrawCurrentOffline(),
    offlinePrefix: () => OFFLINE_PREFIX[(win().AppState || {}).localBooksView] || 'offline-all',
  });
  for (const id of ['offline-search-input']) bind(id, 'input', () => renderLocalBooksShelf());
  for (const id of ['offline-all-language', 'offline-filter-sort']) bind(id, 'change', () => renderLocalBooksShelf());
  bind('offline-author-search-input', 'input', debounced(() => renderLocalBooksByAuthor(), 300));
  bind('offline-category-search-input', 'input', debounced(() => renderLocalBooksByCategory(), 300));
  bind('offline-author-books-search-input', 'input', () => renderLocalBooksByAuthor());
  bind('offline-author-filter-sort', 'change', () => renderLocalBooksByAuthor());
  bind('offline-category-books-search-input', 'input', () => renderLocalBooksByCategory());
  bind('offline-category-filter-sort', 'change', () => renderLocalBooksByCategory());
  bind('offline-recent-books-search-input', 'input', () => renderOfflineRecentBooks());
  bind('offline-recent-filter-sort', 'change', () => renderOfflineRecentBooks());
  bind('local-file-input', 'change', (event) => addLocalFile(event));
}

/** The recent shelf's search box redraws it; the home figures start. */
export function initHomepage() {
  bind('recent-books-search-input', 'input', () => renderRecentBooksShelf());
  return loadHomepageStats();
}

export function publishOfflineGlobals(target = globalThis.window) {
  Object.assign(target, {
    switchOfflineTab, renderLocalBooksShelf, renderLocalBooksByAuthor, renderLocalBooksByCategory, renderOfflineRecentBooks,
    renderRecentBooksShelf, addToRecentBooks, clearRecentHistory, showOfflineMobileLayer, showOfflineMobileBreadcrumb,
    preselectOfflineFromHistory, restoreOfflineSelectionFromHistory, initLocalDrawers, updateOPFSStats, addLocalFile, initHomepage,
    refreshOfflineLibraryView,
    updateLocalActiveFiltersUI: (prefix) => updateLocalActiveFiltersUI(prefix, prefix === 'recent' ? renderRecentBooksShelf : redrawCurrentOffline),
  });
}
