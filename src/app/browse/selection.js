// Selecting an author or a category, and the two layers of the split panels:
// on a narrow window the list and the selected entry's books are layers, and
// moving to the books adds a history entry so that Back returns to the list.
import { tr } from '../../shared/utils.js';
import { deathText, markActive } from './split-list-items.js';
import { loadEntityBooks } from './entity-books.js';

const TABS = Object.freeze({
  authors: { view: 'lib-view-authors', nameKey: 'tabs.authors', nameFallback: 'Authors' },
  categories: { view: 'lib-view-categories', nameKey: 'tabs.categories', nameFallback: 'Categories' },
});
const ID_FORM = /^[1-9]\d{0,15}$/;

function win() { return globalThis.window; }
function doc() { return globalThis.document; }
function byId(id) { return doc().getElementById(id); }
function state() { return win().AppState || (win().AppState = {}); }

/** An id as the server's routes take it, or null. */
export function entityId(raw) {
  const text = raw === undefined || raw === null ? '' : String(raw).trim();
  return ID_FORM.test(text) ? text : null;
}

function panelOf(tab) {
  const view = TABS[tab] && byId(TABS[tab].view);
  return view ? view.querySelector('.split-layout-container') : null;
}

function isDetailEntryOf(tab) {
  const entry = win().history.state;
  return Boolean(entry && entry.mobileDetail && entry.librarySelection && entry.librarySelection.tab === tab);
}

/**
 * @param {'authors'|'categories'} tab
 * @param {'master'|'detail'} layer
 * @param {{id: string, name: string, deathYear?: string}|null} [selection]
 * @param {boolean} [push] add a history entry for the detail layer
 */
export function showMobileLayer(tab, layer, selection = null, push = false) {
  const panel = panelOf(tab);
  if (!panel) return;
  if (layer === 'detail') {
    panel.setAttribute('data-mobile-layer', 'detail');
    win().scrollTo(0, 0);
    if (push && selection) {
      const librarySelection = { tab, id: selection.id, name: selection.name };
      if (tab === 'authors') librarySelection.deathYear = selection.deathYear || '';
      win().history.pushState({ mobileDetail: true, librarySelection }, '', win().location.href);
    }
    return;
  }
  if (isDetailEntryOf(tab)) { win().history.back(); return; }
  panel.setAttribute('data-mobile-layer', 'master');
}

export function showMobileBreadcrumb(tab, name) {
  const panel = panelOf(tab);
  const text = panel && panel.querySelector('.mobile-breadcrumb-text');
  if (!text) return;
  text.textContent = tr(TABS[tab].nameKey, TABS[tab].nameFallback) + ' › ' + (name || '');
}

function setTitle(id, name, fallbackKey, fallback) {
  const title = byId(id);
  if (!title) return;
  const named = Boolean(name && String(name).trim());
  title.removeAttribute('data-i18n');
  title.textContent = named ? String(name) : tr(fallbackKey, fallback);
  title.dataset.named = named ? '1' : '0';
}

function resetControls(searchId, menus) {
  const input = byId(searchId);
  if (input) input.value = '';
  for (const [id, neutral] of menus) {
    const select = byId(id);
    if (!select) continue;
    select.value = neutral;
    const wrapper = select.closest('.sort-selector-wrapper');
    if (wrapper) wrapper.classList.remove('toolbar-filter-active');
  }
}

/**
 * @param {string|number} rawId
 * @param {string} [name]
 * @param {string|number} [deathYear]
 * @param {{fromHistory?: boolean}} [options]
 */
export function selectAuthorById(rawId, name = '', deathYear = '', options = {}) {
  const id = entityId(rawId);
  if (!id) return;
  const s = state();
  s.selectedAuthorId = id;
  win().selectedAuthorId = id;
  markActive(byId('authors-list-scroll'), 'data-author-id', id);
  setTitle('selected-author-title', name, 'author.fallbackTitle', 'Author');
  const death = byId('selected-author-death');
  const year = deathYear === undefined || deathYear === null ? '' : String(deathYear).trim();
  if (death) {
    death.textContent = year ? deathText(year) : '';
    death.hidden = !year;
  }
  resetControls('author-books-search-input', [['author-books-category', '0'], ['author-books-language', 'all']]);
  const shownName = byId('selected-author-title') ? byId('selected-author-title').textContent : name;
  showMobileLayer('authors', 'detail', { id, name: name || '', deathYear: year }, !(options && options.fromHistory));
  showMobileBreadcrumb('authors', shownName);
  return loadEntityBooks('author', true);
}

export function selectCategoryById(rawId, name = '', options = {}) {
  const id = entityId(rawId);
  if (!id) return;
  const s = state();
  s.selectedCategoryId = id;
  win().selectedCategoryId = id;
  markActive(byId('categories-list-scroll'), 'data-category-id', id);
  setTitle('selected-category-title', name, 'category.fallbackTitle', 'Category');
  resetControls('category-books-search-input', [['category-books-century', '0'], ['category-books-language', 'all']]);
  const shownName = byId('selected-category-title') ? byId('selected-category-title').textContent : name;
  showMobileLayer('categories', 'detail', { id, name: name || '' }, !(options && options.fromHistory));
  showMobileBreadcrumb('categories', shownName);
  return loadEntityBooks('category', true);
}

function storedSelection(tab) {
  const entry = win().history.state;
  const selection = entry && entry.librarySelection;
  if (!selection || selection.tab !== tab || !entityId(selection.id)) return null;
  return selection;
}

/** Back on "/library/authors" or "/library/categories": the history entry's selection again. */
export function restoreLibrarySelectionFromHistory(tab) {
  const selection = storedSelection(tab);
  if (!selection) return;
  const name = typeof selection.name === 'string' ? selection.name : '';
  if (tab === 'authors') selectAuthorById(selection.id, name, selection.deathYear, { fromHistory: true });
  else if (tab === 'categories') selectCategoryById(selection.id, name, { fromHistory: true });
}

/** At start-up: only the detail layer with the stored name, before any list loads. */
export function preselectLibrarySelectionFromHistory(tab) {
  const selection = storedSelection(tab);
  if (!selection) return;
  const name = typeof selection.name === 'string' ? selection.name : '';
  showMobileLayer(tab, 'detail');
  showMobileBreadcrumb(tab, name);
  setTitle(tab === 'authors' ? 'selected-author-title' : 'selected-category-title', name,
    tab === 'authors' ? 'author.fallbackTitle' : 'category.fallbackTitle', tab === 'authors' ? 'Author' : 'Category');
}
