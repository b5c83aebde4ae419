// Publishes the entry points of book lists, search and the library screens
// under the names markup handlers, the router and the init routine call.
import { generateTitleCover } from '../catalog/title-cover.js';
import { createBookCard, createBookRow, bookRoute } from '../catalog/book-rows.js';
import { appendBookListRows, renderBookListRows } from '../catalog/book-list-render.js';
import { closeMorePopover } from '../catalog/more-popover.js';
import { normalizeSearchText } from '../../shared/search-normalize.js';
import { searchClient, supabaseClientWrapper } from '../search/search-client.js';
import { searchLocalCatalogue } from '../search/local-search.js';
import {
  handleDedicatedSearch, initDedicatedSearch, loadMoreSearchResults, restoreDedicatedSearchFromUrl,
  syncDedicatedSearchToUrl, triggerDedicatedSearch,
} from '../search/dedicated-search.js';
import {
  fillBooksListIfNotScrollable, initAllBooksInfiniteScroll, loadMoreBooks, refreshBooks, updateBooksTotalCount,
} from './all-books.js';
import {
  applySortLabels, bindSelectFilter, initSearchDebounce, initToolbarFilters, loadCenturies, loadFilterAuthors,
  loadFilterCategories, reflectIconFilterState, sizeStaticFilterSelects, watchPlaceholderLanguage,
} from './filter-menus.js';
import { restoreBrowseState, syncBrowseStateToUrl } from './browse-state.js';
import { switchLibraryTab } from './library-tabs.js';
import {
  applyListViewPrefs, getDisplayMode, initDisplayModeToggle, initListViewOptions, loadListViewPrefs,
  reRenderAllVisibleContainers, setDisplayMode,
} from './display-mode.js';
import { initListScrollMemory, recordListScroll } from './scroll-memory.js';
import { hideLoadMoreSpinner, hideSkeletons, showLoadMoreSpinner, showSkeletons, updateLoadMoreIndicator } from './list-chrome.js';
import { loadHomepageStats } from './homepage-stats.js';
import { initBlurOnScroll } from './blur-on-scroll.js';
import { installLanguageRedraw } from './language-redraw.js';

function callPage(name, ...args) {
  const fn = globalThis.window[name];
  return typeof fn === 'function' ? fn(...args) : undefined;
}

/** Init step 3: the toolbar filters and the offline drawers. */
export function initLibrary() {
  initToolbarFilters();
  watchPlaceholderLanguage();
  initDedicatedSearch();
  installLanguageRedraw();
  callPage('initLocalDrawers');
}

/** Init step 8: infinite scrolling and scroll memory of the lists. */
export function initInfiniteScroll() {
  initAllBooksInfiniteScroll();
  initListScrollMemory('all-books');
  initListScrollMemory('search');
  callPage('initAuthorsInfiniteScroll');
}

export function initHomepage() {
  return loadHomepageStats();
}

export function publishLibraryGlobals(target = globalThis.window) {
  Object.assign(target, {
    generateTitleCover, createBookRow, createBookCard, bookRoute, renderBookListRows, appendBookListRows, closeMorePopover,
    normalizeSearchText, searchClient, supabaseClientWrapper, searchLocalCatalogue,
    triggerDedicatedSearch, handleDedicatedSearch, loadMoreSearchResults, syncDedicatedSearchToUrl, restoreDedicatedSearchFromUrl,
    switchLibraryTab, refreshBooks, loadMoreBooks, fillBooksListIfNotScrollable, updateBooksTotalCount, updateLoadMoreIndicator,
    bindSelectFilter, syncBrowseStateToUrl, restoreBrowseState, loadCenturies, loadFilterCategories, loadFilterAuthors,
    reflectIconFilterState, initToolbarFilters, applySortLabels, sizeStaticFilterSelects, initSearchDebounce,
    getDisplayMode, setDisplayMode, initDisplayModeToggle, reRenderAllVisibleContainers,
    loadListViewPrefs, applyListViewPrefs, initListViewOptions,
    recordListScroll, initListScrollMemory, showSkeletons, hideSkeletons, showLoadMoreSpinner, hideLoadMoreSpinner,
    loadHomepageStats, initLibrary, initInfiniteScroll, initBlurOnScroll,
  });
  // The offline shelves bring their own initHomepage (which also starts the figures); keep it.
  if (typeof target.initHomepage !== 'function') target.initHomepage = initHomepage;
}
