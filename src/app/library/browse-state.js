// Browse filters between the library and the outside: links that open the
// library with filters, and the session snapshot that keeps them between runs.
// The address itself never keeps them.
import { buildRouteUrl, currentPath } from '../route-url.js';
import { BROWSE_PARAMS, DEFAULT_FILTERS, filtersFromParams, filtersFromSnapshot } from './browse-params.js';
import { reflectAllFilterStates } from './filter-menus.js';

const MENU_RETRY_FRAMES = 20;

function win() { return globalThis.window; }
function doc() { return globalThis.document; }
function state() { return win().AppState || (win().AppState = {}); }
function filters() { const s = state(); return s.filters || (s.filters = { ...DEFAULT_FILTERS }); }

function optionValues(id) {
  const select = doc().getElementById(id);
  return select && select.options && select.options.length ? Array.from(select.options, (o) => o.value) : [];
}

function offeredValues() {
  return { languages: optionValues('filter-language'), sorts: optionValues('filter-sort') };
}

function addressParams() {
  return new URLSearchParams(String((globalThis.location && globalThis.location.search) || '').replace(/^\?/, ''));
}

/** Replaces the address by the current route without the browse parameters. */
function cleanAddress() {
  const params = addressParams();
  if ([...params.keys()].filter((k) => k !== 'route').length === 0) return;
  for (const name of Object.keys(BROWSE_PARAMS)) params.delete(name);
  params.delete('route');
  const clean = buildRouteUrl(currentPath(), params.toString(), globalThis.location.hash || '');
  win().history.replaceState(win().history.state, '', clean);
}

export function syncBrowseStateToUrl() {
  try { cleanAddress(); } catch (error) { console.warn('library: address could not be cleaned:', error && error.message); }
  const f = filters();
  if (typeof win().rememberBrowseState === 'function') win().rememberBrowseState({ ...f }, f.query || '');
}

/** Puts a value into a menu now, or on a later frame once its option list arrived. */
function setMenu(id, value, defaultValue) {
  const select = doc().getElementById(id);
  if (!select) return;
  const has = () => Array.from(select.options).some((o) => o.value === value);
  if (has()) { select.value = value; return; }
  if (value === defaultValue) return;
  let frames = 0;
  const retry = () => {
    if (has()) { select.value = value; reflectAllFilterStates(); return; }
    frames += 1;
    if (frames < MENU_RETRY_FRAMES) win().requestAnimationFrame(retry);
  };
  win().requestAnimationFrame(retry);
}

function showFiltersInControls() {
  const f = filters();
  const input = doc().getElementById('search-input');
  if (input) input.value = f.query || '';
  setMenu('filter-language', f.language, DEFAULT_FILTERS.language);
  setMenu('filter-century', f.century, DEFAULT_FILTERS.century);
  setMenu('filter-sort', f.sortBy, DEFAULT_FILTERS.sortBy);
  reflectAllFilterStates();
}

function storedSnapshot() {
  try {
    return typeof win().loadSessionSnapshot === 'function' ? win().loadSessionSnapshot() : null;
  } catch {
    return null;
  }
}

/** @returns {boolean} whether any filter was taken */
export function restoreBrowseState() {
  const f = filters();
  const offered = offeredValues();
  // The search screen keeps its own q, lang and sort in the address; they are
  // not browse filters and must survive for it to restore them.
  const ownParams = currentPath().startsWith('/search');
  const { changes, present } = ownParams ? { changes: {}, present: false } : filtersFromParams(addressParams(), offered);
  let taken;
  if (present) {
    Object.assign(f, changes);
    taken = true;
    try { cleanAddress(); } catch { /* the filters are taken anyway */ }
  } else {
    const snap = storedSnapshot();
    const fromSnapshot = filtersFromSnapshot(snap && snap.filters, snap && snap.searchQuery, offered);
    Object.assign(f, fromSnapshot);
    taken = Object.keys(fromSnapshot).length > 0;
  }
  if (taken) showFiltersInControls();
  return taken;
}
