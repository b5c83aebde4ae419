// The offline library's tab bar, its two split panels' layers and the history
// entries that bring a tab and a selection back. Showing the screen also
// brings the saved-book index in line with the book directory.
import { tr } from '../../shared/utils.js';
import { buildRouteUrl } from '../route-url.js';
import {
  offlineNameListed, offlineSelection, refreshOfflineLibraryView, renderLocalBooksByAuthor, renderLocalBooksByCategory,
  renderLocalBooksShelf, renderOfflineRecentBooks,
} from './offline-shelves.js';

export const OFFLINE_TABS = Object.freeze({
  'all-books': { subview: 'local-view-all', view: 'all', draw: () => renderLocalBooksShelf() },
  authors: { subview: 'local-view-author', view: 'author', draw: () => renderLocalBooksByAuthor(), kind: 'author' },
  categories: { subview: 'local-view-category', view: 'category', draw: () => renderLocalBooksByCategory(), kind: 'category' },
  'recent-books': { subview: 'local-view-recent', view: 'recent', draw: () => renderOfflineRecentBooks() },
});

function win() { return globalThis.window; }
function doc() { return globalThis.document; }
function byId(id) { return doc().getElementById(id); }
function state() { return win().AppState || (win().AppState = {}); }

function panelOf(tab) {
  const config = OFFLINE_TABS[tab];
  const view = config && byId(config.subview);
  return view ? view.querySelector('.split-layout-container') : null;
}

let reconciling = null;

/** Reads the book directory again; the shelves and saved marks follow what changed. */
export function reconcileAndRedraw() {
  const manager = win().storageManager;
  if (reconciling || !manager || typeof manager.reconcileWithDisk !== 'function') return reconciling || Promise.resolve(false);
  reconciling = (async () => {
    const changed = await manager.reconcileWithDisk();
    if (changed) {
      try {
        const books = await manager.listOfflineBooks();
        win()._opfsCachedIds = new Set(books.map((b) => String(b.bookId)));
      } catch { /* the marks stay as they were */ }
      refreshOfflineLibraryView();
    }
    return changed;
  })().finally(() => { reconciling = null; });
  return reconciling;
}

/**
 * @param {string} tab "all-books", "authors", "categories" or "recent-books"
 * @param {boolean|'replace'} [push]
 * @param {boolean} [skipDraw]
 */
export function switchOfflineTab(tab, push = true, skipDraw = false) {
  const config = OFFLINE_TABS[tab] || OFFLINE_TABS['all-books'];
  const name = OFFLINE_TABS[tab] ? tab : 'all-books';
  for (const item of doc().querySelectorAll('#offline-tabs-bar [data-offline-tab]')) {
    const active = item.getAttribute('data-offline-tab') === name;
    item.classList.toggle('active', active);
    item.setAttribute('aria-selected', active ? 'true' : 'false');
  }
  for (const view of doc().querySelectorAll('#screen-library .library-view')) view.classList.toggle('active', view.id === 'lib-view-local-books');
  for (const sub of doc().querySelectorAll('.local-subview')) sub.classList.toggle('active', sub.id === config.subview);
  if (config.kind) {
    const panel = panelOf(name);
    if (panel) panel.setAttribute('data-mobile-layer', 'master');
  }
  state().localBooksView = config.view;
  if (!skipDraw) {
    config.draw();
    if (typeof win().updateOPFSStats === 'function') win().updateOPFSStats();
    reconcileAndRedraw();
  }
  if (typeof win().showScreen === 'function' && state().currentScreen !== 'offline') win().showScreen('offline', false);
  if (push) {
    const url = buildRouteUrl('/offline');
    if (push === 'replace') win().history.replaceState({ offlineTab: name }, '', url);
    else win().history.pushState({ offlineTab: name }, '', url);
  }
}

function isSelectionEntryOf(tab) {
  const entry = win().history.state;
  return Boolean(entry && entry.mobileDetail && entry.offlineSelection && entry.offlineSelection.tab === tab);
}

export function showOfflineMobileLayer(tab, layer, name = '', push = false) {
  const panel = panelOf(tab);
  if (!panel) return;
  if (layer === 'detail') {
    panel.setAttribute('data-mobile-layer', 'detail');
    win().scrollTo(0, 0);
    if (push) {
      win().history.pushState({ mobileDetail: true, offlineTab: tab, offlineSelection: { tab, name: String(name || '') } }, '', win().location.href);
    }
    return;
  }
  if (isSelectionEntryOf(tab)) { win().history.back(); return; }
  panel.setAttribute('data-mobile-layer', 'master');
}

export function showOfflineMobileBreadcrumb(tab, name) {
  const panel = panelOf(tab);
  const text = panel && panel.querySelector('.mobile-breadcrumb-text');
  if (!text) return;
  const label = tab === 'authors' ? tr('tabs.authors', 'Authors') : tr('tabs.categories', 'Categories');
  text.textContent = `${label} › ${name || ''}`;
}

function storedSelection() {
  const entry = win().history.state;
  const selection = entry && entry.offlineSelection;
  if (!selection || typeof selection.name !== 'string' || !OFFLINE_TABS[selection.tab] || !OFFLINE_TABS[selection.tab].kind) return null;
  return selection;
}

/** Back on "/offline": the history entry's selection again, or the list when it is gone. */
export async function restoreOfflineSelectionFromHistory() {
  const selection = storedSelection();
  const view = state().localBooksView;
  if (!selection || OFFLINE_TABS[selection.tab].view !== view) return;
  const kind = OFFLINE_TABS[selection.tab].kind;
  showOfflineMobileLayer(selection.tab, 'detail', selection.name, false);
  showOfflineMobileBreadcrumb(selection.tab, selection.name);
  offlineSelection[kind] = selection.name;
  await (kind === 'author' ? renderLocalBooksByAuthor() : renderLocalBooksByCategory());
  if (!offlineNameListed(kind, selection.name)) {
    const panel = panelOf(selection.tab);
    if (panel) panel.setAttribute('data-mobile-layer', 'master');
  }
}

/** At start-up: only the tab and, for a stored selection, its layer and breadcrumb. */
export function preselectOfflineFromHistory() {
  const entry = win().history.state;
  const tab = entry && OFFLINE_TABS[entry.offlineTab] ? entry.offlineTab : 'all-books';
  switchOfflineTab(tab, false, true);
  const selection = storedSelection();
  if (selection && selection.tab === tab) {
    showOfflineMobileLayer(tab, 'detail');
    showOfflineMobileBreadcrumb(tab, selection.name);
  }
}

let installed = false;

/** The tab bar's items and the breadcrumbs' back buttons. */
export function installOfflineTabs() {
  if (installed) return;
  installed = true;
  doc().addEventListener('click', (event) => {
    const target = event.target && event.target.closest ? event.target : null;
    if (!target) return;
    const item = target.closest('#offline-tabs-bar [data-offline-tab]');
    if (item) { switchOfflineTab(item.getAttribute('data-offline-tab')); return; }
    const back = target.closest('[data-offline-layer-back]');
    if (back) showOfflineMobileLayer(back.getAttribute('data-offline-layer-back'), 'master');
  });
}
