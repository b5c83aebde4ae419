// The library screen's four tabs and the search panel that only all books has.
import { buildRouteUrl } from '../route-url.js';
import { callPage } from '../../shared/page-globals.js';

const TAB_ROUTES = Object.freeze({
  'all-books': '/library', authors: '/library/authors', categories: '/library/categories', 'recent-books': '/library/recent',
});
const TAB_VIEWS = Object.freeze({
  'all-books': 'lib-view-all-books', authors: 'lib-view-authors', categories: 'lib-view-categories', 'recent-books': 'lib-view-recent-books',
});

function win() { return globalThis.window; }
function doc() { return globalThis.document; }
function state() { return win().AppState || (win().AppState = {}); }

function listIsEmpty(id) {
  const el = doc().getElementById(id);
  return !el || el.children.length === 0;
}

/**
 * @param {string} tab "all-books", "authors", "categories" or "recent-books"
 * @param {boolean|'replace'} [push] put the tab's route into the address
 * @param {boolean} [skipLoad]
 */
export function switchLibraryTab(tab, push = true, skipLoad = false) {
  if (!Object.hasOwn(TAB_ROUTES, tab)) return;
  state().libraryTab = tab;
  if (push) {
    const url = buildRouteUrl(TAB_ROUTES[tab]);
    if (push === 'replace') win().history.replaceState(null, '', url);
    else win().history.pushState(null, '', url);
  }
  for (const container of doc().querySelectorAll('#screen-library .split-layout-container')) {
    container.setAttribute('data-mobile-layer', 'master');
  }
  for (const item of doc().querySelectorAll('#library-segmented-track [data-tab]')) {
    const active = item.getAttribute('data-tab') === tab;
    item.classList.toggle('active', active);
    item.setAttribute('aria-selected', active ? 'true' : 'false');
  }
  const dropdown = doc().getElementById('library-tabs-dropdown');
  if (dropdown) dropdown.value = tab;
  for (const [name, id] of Object.entries(TAB_VIEWS)) {
    const view = doc().getElementById(id);
    if (view) view.classList.toggle('active', name === tab);
  }
  // The offline library shares the screen; its view goes when a library tab comes.
  const offlineView = doc().getElementById('lib-view-local-books');
  if (offlineView) offlineView.classList.remove('active');
  const panel = doc().getElementById('search-filter-panel');
  if (panel) panel.style.display = tab === 'all-books' ? '' : 'none';
  doc().body.classList.toggle('lib-searchbar-hidden', tab !== 'all-books');

  if (skipLoad) return;
  if (tab === 'all-books' && (state().books || []).length === 0 && !state().booksLoading) callPage('refreshBooks');
  if (tab === 'authors' && listIsEmpty('authors-list-scroll')) callPage('loadAuthorsList', '');
  if (tab === 'categories' && listIsEmpty('categories-list-scroll')) callPage('loadCategoriesList', '');
  if (tab === 'recent-books') callPage('renderRecentBooksShelf');
}
