// The books of the selected author or category: one list per tab with its
// own search box, sort and filters, paged from the server (or the device's
// catalogue) 50 at a time. A generation per list drops answers that arrive
// after the selection or the filters changed.
import { afterNextFrame } from '../../shared/after-next-frame.js';
import { escapeHtml, showToast, tr, trCount } from '../../shared/utils.js';
import { expressWorkToPwa } from '../catalog/display-records.js';
import { appendBookListRows, renderBookListRows } from '../catalog/book-list-render.js';
import { hideLoadMoreSpinner, hideSkeletons, showLoadMoreSpinner, showSkeletons, updateLoadMoreIndicator } from '../library/list-chrome.js';
import { rememberedPageSize, restoreListScroll } from '../library/scroll-memory.js';
import { reflectIconFilterState } from '../library/filter-menus.js';
import { countText } from './browse-labels.js';
import { entityWorksPath, fetchEntityWorks } from './browse-requests.js';

const PAGE_SIZE = 50;
const SEARCH_DEBOUNCE_MS = 250;
const SCROLL_DISTANCE_PX = 300;

/** What differs between an author's books and a category's books. */
export const ENTITY_LISTS = Object.freeze({
  author: Object.freeze({
    kind: 'author', prefix: 'authorBooks', selected: 'selectedAuthorId', container: 'author-books-list-container',
    search: 'author-books-search-input', sortMenu: 'author-books-sort', count: 'selected-author-book-count',
    scrollName: 'author-books', errorKey: 'author.booksError', errorFallback: "Error loading the author's books: {{message}}",
    filters: Object.freeze([['category', 'author-books-category', '0'], ['lang', 'author-books-language', 'all']]),
    sorts: Object.freeze({ relevance: 'relevance', 'title-asc': 'title', 'title-desc': 'title-desc' }),
  }),
  category: Object.freeze({
    kind: 'category', prefix: 'categoryBooks', selected: 'selectedCategoryId', container: 'category-books-list-container',
    search: 'category-books-search-input', sortMenu: 'category-books-sort', count: 'selected-category-book-count',
    scrollName: 'category-books', errorKey: 'category.booksError', errorFallback: "Error loading the category's books: {{message}}",
    filters: Object.freeze([['century', 'category-books-century', '0'], ['lang', 'category-books-language', 'all']]),
    sorts: Object.freeze({
      relevance: 'relevance', 'title-asc': 'title', 'title-desc': 'title-desc', 'death-asc': 'death', 'death-desc': 'death-desc',
    }),
  }),
});

const generations = { author: 0, category: 0 };
const extraPages = { author: 0, category: 0 };

function win() { return globalThis.window; }
function doc() { return globalThis.document; }
function byId(id) { return doc().getElementById(id); }
function state() { return win().AppState || (win().AppState = {}); }
function message(error) { return error && error.message ? error.message : String(error); }
function value(id, fallback) { const el = byId(id); return el && el.value !== '' ? el.value : fallback; }

function field(config, name) { return config.prefix + name; }

/** The relevance option is offered only while the book search holds a query. */
function applyRelevanceRule(config) {
  const s = state();
  const select = byId(config.sortMenu);
  const hasQuery = value(config.search, '').trim() !== '';
  const option = select ? [...select.options].find((o) => o.value === 'relevance') : null;
  if (option) option.hidden = !hasQuery;
  if (!select) return;
  if (hasQuery) {
    if (!s[field(config, 'SortExplicit')] && (select.value === 'title-asc' || select.value === '')) select.value = 'relevance';
  } else {
    if (select.value === 'relevance') select.value = 'title-asc';
    s[field(config, 'SortExplicit')] = false;
  }
  s[field(config, 'Sort')] = select.value;
}

/** The filter parameters of the list (q, the menus, sort), only those that are set. */
export function filterParams(config) {
  const params = new URLSearchParams();
  const q = value(config.search, '').trim();
  if (q) params.set('q', q);
  for (const [name, id, neutral] of config.filters) {
    const v = value(id, neutral);
    if (v !== neutral) params.set(name, v);
  }
  const sort = config.sorts[value(config.sortMenu, 'title-asc')];
  if (sort) params.set('sort', sort);
  return params;
}

function showCount(config, total) {
  const el = byId(config.count);
  if (!el) return;
  if (total === null) { el.hidden = true; return; }
  el.textContent = trCount('author.bookCount', Number(total) || 0, { one: '{{count}} book', other: '{{count}} books' }, { count: countText(total) });
  el.hidden = false;
}

function errorHtml(config, error) {
  const text = tr(config.errorKey, config.errorFallback, { message: message(error) });
  return `<div class="empty-state split-books-error" role="alert"><i data-lucide="alert-circle"></i><p>${escapeHtml(text)}</p></div>`;
}

function titleFromWorks(config, works) {
  const titleId = config.kind === 'author' ? 'selected-author-title' : 'selected-category-title';
  const title = byId(titleId);
  if (!title || title.dataset.named === '1' || works.length === 0) return;
  const record = works[0];
  const name = config.kind === 'author' ? record.author : record.category;
  if (name) { title.textContent = name; title.dataset.named = '1'; }
}

// The rows of the first screen are drawn at once and the rest of the page
// after the next frame: laying out fifty rows kept the selection blank for
// twice as long as reading them did.
const FIRST_SCREEN_ROWS = 20;

/**
 * Draws the first page; with `stillShown`, in two pieces, the second only if
 * `stillShown()` holds by then. Resolves once the whole page is drawn.
 */
async function applyFirstPage(config, answer, stillShown = null) {
  const s = state();
  const works = (Array.isArray(answer && answer.works) ? answer.works : []).map(expressWorkToPwa);
  const total = Number(answer && answer.total) || 0;
  s[field(config, 'Cache')] = works;
  s[field(config, 'Offset')] = works.length;
  s[field(config, 'Total')] = total;
  s[field(config, 'Exhausted')] = works.length >= total || works.length === 0;
  showCount(config, total);
  hideSkeletons(config.container);
  titleFromWorks(config, works);
  const now = stillShown && works.length > FIRST_SCREEN_ROWS ? FIRST_SCREEN_ROWS : works.length;
  renderBookListRows(works.slice(0, now), config.container);
  if (now < works.length) {
    await afterNextFrame(win());
    if (!stillShown()) return;
    appendBookListRows(works.slice(now), config.container);
  }
  updateLoadMoreIndicator(config.container);
}

/**
 * Loads the list afresh (first page) or its next page.
 * @param {'author'|'category'} kind
 */
export async function loadEntityBooks(kind, fresh = true) {
  const config = ENTITY_LISTS[kind];
  const s = state();
  const id = s[config.selected];
  if (id === null || id === undefined) return;
  if (!fresh && (s[field(config, 'Loading')] || s[field(config, 'Exhausted')])) return;
  if (fresh) {
    applyRelevanceRule(config);
    generations[kind] += 1;
    extraPages[kind] = 0;
    Object.assign(s, { [field(config, 'Offset')]: 0, [field(config, 'Total')]: null, [field(config, 'Exhausted')]: false, [field(config, 'Cache')]: [] });
    const container = byId(config.container);
    if (container) container.replaceChildren();
    showSkeletons(config.container, 6);
  } else {
    showLoadMoreSpinner(config.container);
  }
  const mine = generations[kind];
  s[field(config, 'Loading')] = true;
  const params = filterParams(config);
  s[field(config, 'QueryParams')] = [...params.entries()].map(([k, v]) => k + '=' + v);
  const limit = fresh ? rememberedPageSize(config.scrollName, PAGE_SIZE) : PAGE_SIZE;
  params.set('limit', String(limit));
  params.set('offset', String(fresh ? 0 : s[field(config, 'Offset')] || 0));
  const address = entityWorksPath(kind, id, params);
  const current = () => mine === generations[kind] && String(state()[config.selected]) === String(id);
  try {
    const answer = await fetchEntityWorks(kind, id, params, (freshCopy) => {
      // Only while the same list is shown with nothing more loaded; the reader's place stays.
      if (!current() || extraPages[kind] > 0 || state()[field(config, 'Loading')]) return;
      const now = filterParams(config);
      now.set('limit', String(limit));
      now.set('offset', '0');
      if (entityWorksPath(kind, id, now) !== address) return;
      const container = byId(config.container);
      const top = container ? container.scrollTop : 0;
      const pageTop = win().scrollY;
      applyFirstPage(config, freshCopy);
      if (container) container.scrollTop = top;
      win().scrollTo(0, pageTop);
    });
    if (!current()) return;
    if (fresh) {
      await applyFirstPage(config, answer, current);
      if (!current()) return;
      s[field(config, 'Loading')] = false;
      await restoreListScroll(config.scrollName);
    } else {
      hideLoadMoreSpinner(config.container);
      extraPages[kind] += 1;
      const works = (Array.isArray(answer && answer.works) ? answer.works : []).map(expressWorkToPwa);
      s[field(config, 'Cache')] = (s[field(config, 'Cache')] || []).concat(works);
      appendBookListRows(works, config.container);
      s[field(config, 'Offset')] = (s[field(config, 'Offset')] || 0) + works.length;
      s[field(config, 'Total')] = Number(answer && answer.total) || 0;
      s[field(config, 'Exhausted')] = works.length === 0 || s[field(config, 'Offset')] >= s[field(config, 'Total')];
      showCount(config, s[field(config, 'Total')]);
      updateLoadMoreIndicator(config.container);
    }
  } catch (error) {
    if (!current()) return;
    if (fresh) {
      showCount(config, null);
      hideSkeletons(config.container);
      const container = byId(config.container);
      if (container) {
        container.innerHTML = errorHtml(config, error);
        if (typeof win().lucide?.createIcons === 'function') win().lucide.createIcons({ icons: win().lucide.icons, root: container });
      }
    } else {
      hideLoadMoreSpinner(config.container);
      showToast(tr(config.errorKey, config.errorFallback, { message: message(error) }), 'error');
    }
  } finally {
    if (mine === generations[kind]) s[field(config, 'Loading')] = false;
  }
  if (current()) fillEntityBooksIfNotScrollable(kind);
}

/**
 * How far the end of the list lies below the bottom of what the reader sees
 * of it. The books' panel may scroll itself or grow with the list while the
 * window scrolls (its overflow says nothing about which): the list's end is
 * measured against the panel's visible bottom and the window's, whichever is
 * higher, so a panel that grows is never taken for a short list.
 */
function distanceToEnd(el) {
  const panel = el.closest('.split-panel-main');
  const seenBottom = panel ? Math.min(panel.getBoundingClientRect().bottom, win().innerHeight) : win().innerHeight;
  return el.getBoundingClientRect().bottom - seenBottom;
}

export function fillEntityBooksIfNotScrollable(kind) {
  const config = ENTITY_LISTS[kind];
  const s = state();
  const el = byId(config.container);
  if (!el || s[field(config, 'Loading')] || s[field(config, 'Exhausted')] || el.getClientRects().length === 0) return;
  if (distanceToEnd(el) <= 1) loadEntityBooks(kind, false);
}

function nearEnd(el) {
  return distanceToEnd(el) < SCROLL_DISTANCE_PX;
}

/** Sort menu change: the reader's own choice, kept over the relevance rule. */
export function onEntitySortChange(kind, sortValue) {
  const config = ENTITY_LISTS[kind];
  const select = byId(config.sortMenu);
  if (select && sortValue !== undefined && sortValue !== null) select.value = sortValue;
  state()[field(config, 'SortExplicit')] = true;
  return loadEntityBooks(kind, true);
}

const installed = new Set();

export function initEntityBooks(kind) {
  const config = ENTITY_LISTS[kind];
  const container = byId(config.container);
  if (installed.has(kind) || !container) return;
  installed.add(kind);
  const input = byId(config.search);
  let timer = null;
  if (input) {
    input.addEventListener('input', () => {
      clearTimeout(timer);
      timer = setTimeout(() => loadEntityBooks(kind, true), SEARCH_DEBOUNCE_MS);
    });
  }
  const sort = byId(config.sortMenu);
  if (sort) sort.addEventListener('change', () => onEntitySortChange(kind));
  for (const [, id] of config.filters) {
    const select = byId(id);
    if (!select) continue;
    select.addEventListener('change', () => { reflectIconFilterState(select); loadEntityBooks(kind, true); });
  }
  let pending = false;
  const onScroll = () => {
    if (pending) return;
    pending = true;
    win().requestAnimationFrame(() => {
      pending = false;
      const s = state();
      if (s[field(config, 'Loading')] || s[field(config, 'Exhausted')] || container.getClientRects().length === 0) return;
      if (nearEnd(container)) loadEntityBooks(kind, false);
    });
  };
  const panel = container.closest('.split-panel-main');
  if (panel) panel.addEventListener('scroll', onScroll, { passive: true });
  win().addEventListener('scroll', onScroll, { passive: true });
}
