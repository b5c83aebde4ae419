// The dedicated search screen ("/search"): a query with category, sort and
// language menus, its parameters kept in the address, paged results.
import { tr } from '../../shared/utils.js';
import { buildRouteUrl, currentPath } from '../route-url.js';
import { appendBookListRows, renderBookListRows } from '../catalog/book-list-render.js';
import { hideLoadMoreSpinner, hideSkeletons, showLoadMoreSpinner, showSkeletons, updateLoadMoreIndicator } from '../library/list-chrome.js';
import { rememberedPageSize, restoreListScroll } from '../library/scroll-memory.js';
import { searchClient } from './search-client.js';
import { bookCountText } from '../library/all-books.js';
import { isUnset } from './search-options.js';

export const RESULTS_ID = 'dedicated-search-results';
const PAGE_SIZE = 50;
const MAX_QUERY_LENGTH = 200;
const SCROLL_DISTANCE_PX = 500;
const CONTROLS = Object.freeze({
  q: 'dedicated-search-input', lang: 'dedicated-search-lang', cat: 'dedicated-search-category', sort: 'dedicated-search-sort',
});

let requestCounter = 0;

function win() { return globalThis.window; }
function doc() { return globalThis.document; }
function state() { return win().AppState || (win().AppState = {}); }
function control(name) { return doc().getElementById(CONTROLS[name]); }
function valueOf(name) { const el = control(name); return el ? String(el.value || '').trim() : ''; }
function menuValue(name) { const v = valueOf(name); return isUnset(v) ? undefined : v; }
function message(error) { return error && error.message ? error.message : String(error); }

function updateCount(total) {
  const el = doc().getElementById('dedicated-search-count');
  if (!el) return;
  el.textContent = bookCountText(total);
  el.hidden = false;
}

/** Draws the shown result count again (after a language change). */
export function updateSearchCount() {
  const el = doc().getElementById('dedicated-search-count');
  const total = state().searchTotal;
  if (el && !el.hidden && total !== undefined && total !== null) updateCount(total);
}

/** Writes the screen's controls into the address while "/search" is shown. */
export function syncDedicatedSearchToUrl() {
  const path = currentPath();
  if (!path.startsWith('/search')) return;
  const params = new URLSearchParams();
  for (const name of Object.keys(CONTROLS)) {
    const value = valueOf(name);
    if (!isUnset(value)) params.set(name, value);
  }
  const url = buildRouteUrl(path, params.toString());
  const loc = globalThis.location;
  if (url !== loc.pathname + loc.search + loc.hash) win().history.replaceState(win().history.state, '', url);
}

/** @param {boolean} [more] load the next page instead of starting a new search */
export async function triggerDedicatedSearch(more = false) {
  const s = state();
  if (more && s.searchLoading) return;
  if (!more) syncDedicatedSearchToUrl();
  requestCounter += 1;
  const mine = requestCounter;
  s.searchLoading = true;
  let limit = PAGE_SIZE;
  if (!more) {
    s.searchOffset = 0;
    s.searchExhausted = false;
    const results = doc().getElementById(RESULTS_ID);
    if (results) results.replaceChildren();
    showSkeletons(RESULTS_ID, 6);
    limit = rememberedPageSize('search', PAGE_SIZE);
  } else if ((s.searchResults || []).length > 0) {
    showLoadMoreSpinner(RESULTS_ID);
  }
  try {
    const answer = await searchClient.search(valueOf('q'), {
      status: 'approved', language: menuValue('lang'), category: menuValue('cat'), sortBy: menuValue('sort'),
      limit, offset: more ? s.searchOffset || 0 : 0, displayLanguage: doc().documentElement.lang,
    });
    if (mine !== requestCounter) return;
    hideSkeletons(RESULTS_ID);
    hideLoadMoreSpinner(RESULTS_ID);
    s.searchResults = more ? (s.searchResults || []).concat(answer.works) : answer.works;
    s.searchOffset = (more ? s.searchOffset || 0 : 0) + answer.works.length;
    s.searchTotal = answer.total;
    s.searchExhausted = (more && answer.works.length === 0) || s.searchOffset >= answer.total;
    s.searchLoading = false;
    if (more) appendBookListRows(answer.works, RESULTS_ID);
    else renderBookListRows(answer.works, RESULTS_ID);
    updateCount(answer.total);
    updateLoadMoreIndicator(RESULTS_ID);
    if (!more) await restoreListScroll('search');
  } catch (error) {
    if (mine !== requestCounter) return;
    s.searchLoading = false;
    hideSkeletons(RESULTS_ID);
    hideLoadMoreSpinner(RESULTS_ID);
    if (typeof win().showToast === 'function') {
      win().showToast(tr('books.refreshError', 'Could not load the books: ' + message(error), { message: message(error) }), 'error');
    }
  }
}

export function loadMoreSearchResults() {
  const s = state();
  if (s.searchLoading || s.searchExhausted) return undefined;
  return triggerDedicatedSearch(true);
}

export function handleDedicatedSearch(event) {
  if (event && typeof event.preventDefault === 'function') event.preventDefault();
  triggerDedicatedSearch(false);
  return false;
}

/** Puts the address's parameters into the controls; runs a search when one was put. */
export function restoreDedicatedSearchFromUrl() {
  const params = new URLSearchParams(String(globalThis.location.search || '').replace(/^\?/, ''));
  let put = false;
  for (const name of Object.keys(CONTROLS)) {
    if (!params.has(name)) continue;
    const value = params.get(name);
    const el = control(name);
    if (!el) continue;
    if (el.tagName === 'SELECT') {
      if (!Array.from(el.options).some((o) => o.value === value)) continue;
    } else if (value.length > MAX_QUERY_LENGTH) {
      continue;
    }
    el.value = value;
    put = true;
  }
  if (put) triggerDedicatedSearch(false);
  return put;
}

function searchScreenShown() {
  const screen = doc().getElementById('screen-search');
  return Boolean(screen && screen.classList.contains('active'));
}

let installed = false;

export function initDedicatedSearch() {
  if (installed) return;
  installed = true;
  for (const name of ['sort', 'lang']) {
    const el = control(name);
    if (el) el.addEventListener('change', () => triggerDedicatedSearch(false));
  }
  let pending = false;
  win().addEventListener('scroll', () => {
    if (pending) return;
    pending = true;
    win().requestAnimationFrame(() => {
      pending = false;
      const s = state();
      if (!searchScreenShown() || s.searchLoading || s.searchExhausted) return;
      const root = doc().scrollingElement || doc().documentElement;
      if (root.scrollHeight - (win().scrollY + win().innerHeight) < SCROLL_DISTANCE_PX) loadMoreSearchResults();
    });
  }, { passive: true });
}
