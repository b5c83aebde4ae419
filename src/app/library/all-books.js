// The library's all-books list: the first page (answered from the device when
// it can), further pages on scroll, the count and the end marker. Every
// refresh raises a generation so that late answers of older requests are
// dropped.
import { refreshIcons, tr, trCount } from '../../shared/utils.js';
import { searchClient } from '../search/search-client.js';
import { appendBookListRows, renderBookListRows } from '../catalog/book-list-render.js';
import { applyRelevanceRule, formatBookCount } from './browse-params.js';
import { hideLoadMoreSpinner, hideSkeletons, showLoadMoreSpinner, showSkeletons, updateLoadMoreIndicator } from './list-chrome.js';
import { rememberedPageSize, restoreListScroll } from './scroll-memory.js';
import { showRelevanceOption } from './filter-menus.js';

export const LIST_ID = 'all-books-list-container';
export const PAGE_SIZE = 50;
const SCROLL_DISTANCE_PX = 300;

let generation = 0;
// Pages loaded after the first one of the current generation: a fresh copy
// of the first page must not wipe them out.
let extraPages = 0;

function win() { return globalThis.window; }
function doc() { return globalThis.document; }
function state() { return win().AppState || (win().AppState = {}); }
function list() { return doc().getElementById(LIST_ID); }

function message(error) { return error && error.message ? error.message : String(error); }

function toast(text, type) {
  if (typeof win().showToast === 'function') win().showToast(text, type);
}

export function currentGeneration() { return generation; }

function isVisible(el) {
  return Boolean(el && el.getClientRects().length > 0);
}

/** "63 books", "1 book", "1,234+ books": the plural form follows the number. */
export function bookCountText(total, capped = false) {
  return trCount('books.totalCount', Number(total) || 0, { one: '{{count}} book', other: '{{count}} books' },
    { count: formatBookCount(total, capped) });
}

/**
 * The notice beside the count while the list comes from this device because
 * the server cannot be reached (or the system reports no connection).
 */
export function updateOfflineIndicator() {
  const panel = doc().getElementById('search-filter-panel');
  if (!panel) return;
  const offline = state().booksOffline === true || (win().navigator && win().navigator.onLine === false);
  let chip = doc().getElementById('library-offline-indicator');
  if (!offline) { if (chip) chip.hidden = true; return; }
  if (!chip) {
    chip = doc().createElement('span');
    chip.id = 'library-offline-indicator';
    chip.className = 'offline-indicator';
    chip.setAttribute('role', 'status');
    chip.innerHTML = '<i data-lucide="cloud-off"></i><span class="offline-indicator-text"></span>';
    const count = doc().getElementById('library-books-total-count');
    panel.insertBefore(chip, count);
    refreshIcons(chip);
  }
  chip.querySelector('.offline-indicator-text').textContent = tr('offline.offlineNotice', 'Offline — showing the catalogue saved on this device');
  chip.hidden = false;
}

export function updateBooksTotalCount() {
  updateOfflineIndicator();
  const s = state();
  const known = s.booksTotal !== null && s.booksTotal !== undefined;
  const text = known ? bookCountText(s.booksTotal, s.booksCapped) : '';
  for (const id of ['books-total-count', 'library-books-total-count']) {
    const el = doc().getElementById(id);
    if (!el) continue;
    el.textContent = text;
    el.hidden = !known;
  }
}

function searchOptions(limit, offset) {
  const f = state().filters || {};
  return {
    status: 'approved', language: f.language, sortBy: f.sortBy, century: f.century,
    category: f.category, author: f.author, limit, offset, displayLanguage: doc().documentElement.lang,
  };
}

function applyFirstPage(answer) {
  const s = state();
  s.books = answer.works;
  s.booksTotal = answer.total;
  s.booksCapped = answer.capped;
  s.booksOffset = answer.works.length;
  s.booksExhausted = answer.works.length >= answer.total;
  s.booksOffline = answer.offline === true;
}

function drawFirstPage() {
  hideSkeletons(LIST_ID);
  renderBookListRows(state().books, LIST_ID);
  updateBooksTotalCount();
  updateLoadMoreIndicator(LIST_ID);
}

function applyFreshCopy(myGeneration, answer) {
  if (myGeneration !== generation || extraPages > 0) return;
  const el = list();
  const pageTop = win().scrollY;
  const listTop = el ? el.scrollTop : 0;
  applyFirstPage(answer);
  drawFirstPage();
  if (el) el.scrollTop = listTop;
  win().scrollTo(0, pageTop);
}

export async function refreshBooks() {
  const s = state();
  const filters = s.filters || (s.filters = {});
  showRelevanceOption(applyRelevanceRule(filters), filters.sortBy);

  generation += 1;
  const myGeneration = generation;
  extraPages = 0;
  Object.assign(s, { booksOffset: 0, booksTotal: null, booksCapped: false, booksExhausted: false, booksLoading: true });
  const container = list();
  if (container) container.replaceChildren();
  showSkeletons(LIST_ID, 6);

  try {
    const options = searchOptions(rememberedPageSize('all-books', PAGE_SIZE), 0);
    options.localFirst = true;
    options.onFresh = (answer) => applyFreshCopy(myGeneration, answer);
    const answer = await searchClient.search(filters.query || '', options);
    if (myGeneration !== generation) return;
    applyFirstPage(answer);
    s.booksLoading = false;
    drawFirstPage();
    await restoreListScroll('all-books');
    if (myGeneration === generation) fillBooksListIfNotScrollable();
  } catch (error) {
    if (myGeneration !== generation) return;
    s.booksLoading = false;
    hideSkeletons(LIST_ID);
    toast(tr('books.refreshError', 'Could not load the books: ' + message(error), { message: message(error) }), 'error');
  }
}

export async function loadMoreBooks() {
  const s = state();
  if (s.booksLoading || s.booksExhausted) return;
  const myGeneration = generation;
  s.booksLoading = true;
  if (Array.isArray(s.books) && s.books.length > 0) showLoadMoreSpinner(LIST_ID);
  try {
    const answer = await searchClient.search((s.filters && s.filters.query) || '', searchOptions(PAGE_SIZE, s.booksOffset || 0));
    if (myGeneration !== generation) return;
    hideLoadMoreSpinner(LIST_ID);
    extraPages += 1;
    s.books = (s.books || []).concat(answer.works);
    appendBookListRows(answer.works, LIST_ID);
    s.booksOffset = (s.booksOffset || 0) + answer.works.length;
    s.booksTotal = answer.total;
    s.booksCapped = answer.capped;
    s.booksOffline = answer.offline === true;
    s.booksExhausted = answer.works.length === 0 || s.booksOffset >= answer.total;
    updateBooksTotalCount();
    updateLoadMoreIndicator(LIST_ID);
  } catch (error) {
    if (myGeneration !== generation) return;
    hideLoadMoreSpinner(LIST_ID);
    toast(tr('books.loadMoreError', 'Could not load more books: ' + message(error), { message: message(error) }), 'error');
  } finally {
    if (myGeneration === generation) s.booksLoading = false;
  }
  if (myGeneration === generation) fillBooksListIfNotScrollable();
}

function scrollsItself(el) {
  const overflow = win().getComputedStyle(el).overflowY;
  return overflow === 'auto' || overflow === 'scroll';
}

export function fillBooksListIfNotScrollable() {
  const s = state();
  const el = list();
  if (!el || s.booksLoading || s.booksExhausted || !isVisible(el)) return;
  const root = doc().scrollingElement || doc().documentElement;
  const short = scrollsItself(el) ? el.scrollHeight <= el.clientHeight : root.scrollHeight <= win().innerHeight + 1;
  if (short) loadMoreBooks();
}

function nearEnd(el) {
  if (scrollsItself(el)) return el.scrollHeight - el.scrollTop - el.clientHeight < SCROLL_DISTANCE_PX;
  return el.getBoundingClientRect().bottom - win().innerHeight < SCROLL_DISTANCE_PX;
}

function checkScroll() {
  const s = state();
  const el = list();
  if (!el || s.booksLoading || s.booksExhausted || !isVisible(el)) return;
  if (nearEnd(el)) loadMoreBooks();
}

let scrollInstalled = false;

/** Watches the list and the window, at most one check per animation frame. */
export function initAllBooksInfiniteScroll() {
  if (scrollInstalled) return;
  const el = list();
  if (!el) return;
  scrollInstalled = true;
  let pending = false;
  const onScroll = () => {
    if (pending) return;
    pending = true;
    win().requestAnimationFrame(() => { pending = false; checkScroll(); });
  };
  el.addEventListener('scroll', onScroll, { passive: true });
  win().addEventListener('scroll', onScroll, { passive: true });
  win().addEventListener('resize', onScroll, { passive: true });
  win().addEventListener('online', updateOfflineIndicator);
  win().addEventListener('offline', updateOfflineIndicator);
}
