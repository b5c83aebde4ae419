// Publishes the author and category browsing under the names the router,
// the library tabs and the init routine call.
import {
  appendAuthorItems, applyAuthorSortLabels, fillAuthorsListIfNotScrollable, initAuthorsList, loadAuthorsList,
  loadMoreAuthors, onAuthorSortChange,
} from './authors-list.js';
import { initCategoriesList, loadCategoriesList } from './categories-list.js';
import { ENTITY_LISTS, fillEntityBooksIfNotScrollable, filterParams, initEntityBooks, loadEntityBooks, onEntitySortChange } from './entity-books.js';
import {
  preselectLibrarySelectionFromHistory, restoreLibrarySelectionFromHistory, selectAuthorById, selectCategoryById,
  showMobileBreadcrumb, showMobileLayer,
} from './selection.js';
import { authorSortLabel, centuryGroupLabel, showMoreLabel } from './browse-labels.js';
import { redrawSplitItems } from './split-list-items.js';

function doc() { return globalThis.document; }

export function applyCategoryBooksSortLabels() {
  const select = doc().getElementById('category-books-sort');
  if (!select) return;
  for (const option of select.options) {
    const label = authorSortLabel(option.value);
    if (label && option.value.startsWith('death')) option.textContent = label;
  }
}

/** The texts the page sets itself, again in the new language. */
function relabel() {
  applyAuthorSortLabels();
  applyCategoryBooksSortLabels();
  for (const header of doc().querySelectorAll('.author-century-header')) {
    const label = header.querySelector('.author-century-label');
    if (label) label.textContent = centuryGroupLabel(header.dataset.century);
  }
  for (const more of doc().querySelectorAll('.author-century-more')) more.textContent = showMoreLabel();
  redrawSplitItems(doc());
}

let installed = false;

/** Init step 8: the lists' clicks, search boxes, menus and infinite scroll. */
export function initAuthorsInfiniteScroll() {
  initAuthorsList();
  initCategoriesList();
  initEntityBooks('author');
  initEntityBooks('category');
  relabel();
  if (installed) return;
  installed = true;
  globalThis.window.addEventListener('languagechange', relabel);
  doc().addEventListener('click', (event) => {
    const back = event.target && event.target.closest ? event.target.closest('[data-layer-back]') : null;
    if (back) showMobileLayer(back.getAttribute('data-layer-back'), 'master');
  });
}

export function publishBrowseGlobals(target = globalThis.window) {
  Object.assign(target, {
    loadAuthorsList, loadMoreAuthors, fillAuthorsListIfNotScrollable, appendAuthorItems, onAuthorSortChange, applyAuthorSortLabels,
    selectAuthorById,
    getAuthorBooksFilterParams: () => filterParams(ENTITY_LISTS.author),
    loadAuthorBooksList: (fresh = true) => loadEntityBooks('author', fresh),
    loadMoreAuthorBooks: () => loadEntityBooks('author', false),
    fillAuthorBooksIfNotScrollable: () => fillEntityBooksIfNotScrollable('author'),
    onAuthorBooksSortChange: (value) => onEntitySortChange('author', value),
    loadCategoriesList, selectCategoryById,
    getCategoryBooksFilterParams: () => filterParams(ENTITY_LISTS.category),
    loadCategoryBooksList: (fresh = true) => loadEntityBooks('category', fresh),
    loadMoreCategoryBooks: () => loadEntityBooks('category', false),
    fillCategoryBooksIfNotScrollable: () => fillEntityBooksIfNotScrollable('category'),
    onCategoryBooksSortChange: (value) => onEntitySortChange('category', value),
    applyCategoryBooksSortLabels,
    showMobileLayer, showMobileBreadcrumb, restoreLibrarySelectionFromHistory, preselectLibrarySelectionFromHistory,
    initAuthorsInfiniteScroll,
  });
}
