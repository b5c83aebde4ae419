// After a language switch every book list on the page is drawn again from the
// books it already holds (titles, authors, categories, counts and markers are
// texts of the language), without a new request and without losing the
// reader's place: the row at the top of the window stays at the top.
import { renderBookListRows } from '../catalog/book-list-render.js';
import { callPage } from '../../shared/page-globals.js';
import { updateBooksTotalCount } from './all-books.js';
import { updateLoadMoreIndicator } from './list-chrome.js';
import { updateSearchCount } from '../search/dedicated-search.js';
import { onBeforeLanguageChange } from '../../shared/i18n.js';

/** Lists drawn from the page state: container id and the state field of its books. */
const STATE_LISTS = Object.freeze([
  ['all-books-list-container', 'books'],
  ['dedicated-search-results', 'searchResults'],
  ['author-books-list-container', 'authorBooksCache'],
  ['category-books-list-container', 'categoryBooksCache'],
]);

/** Lists other features draw, redrawn through their own entry points. */
const SHELF_LISTS = Object.freeze([
  ['recent-books-list-container', 'renderRecentBooksShelf'],
  ['reading-list-books-container', 'renderReadingListContents'],
  ['local-books-list-container', 'renderLocalBooksShelf'],
]);

const ITEM_SELECTOR = '.book-row, .book-card';

function win() { return globalThis.window; }
function doc() { return globalThis.document; }
function state() { return win().AppState || {}; }

function shown(el) {
  return Boolean(el && el.getClientRects().length > 0);
}

function holdsBooks(el) {
  return Boolean(el && el.querySelector(ITEM_SELECTOR));
}

function shownLists() {
  return STATE_LISTS.map(([id]) => doc().getElementById(id)).filter((list) => shown(list) && holdsBooks(list));
}

/**
 * The book in the middle of the window, with its distance from the window's
 * top: the place to come back to. (The sticky bars above the lists change
 * height with the language and with scrolling; the middle stays clear of them.)
 */
function readingAnchor(lists = shownLists()) {
  const middle = win().innerHeight / 2;
  let best = null;
  for (const list of lists) {
    for (const item of list.querySelectorAll(`:scope > :is(${ITEM_SELECTOR})`)) {
      const box = item.getBoundingClientRect();
      if (box.bottom < middle) continue;
      if (!best || box.top < best.offset) best = { listId: list.id, bookId: item.getAttribute('data-book-id'), offset: box.top };
      break;
    }
  }
  return best;
}

function returnToAnchor(anchor, ownScroll) {
  for (const [list, scrollTop] of ownScroll) list.scrollTop = scrollTop;
  if (!anchor) return;
  const list = doc().getElementById(anchor.listId);
  const item = list && Array.from(list.querySelectorAll(ITEM_SELECTOR))
    .find((el) => el.getAttribute('data-book-id') === anchor.bookId);
  if (!item) return;
  const drift = item.getBoundingClientRect().top - anchor.offset;
  if (Math.abs(drift) >= 1) win().scrollBy(0, drift);
}

// The new language's fonts and line heights apply as soon as the document's
// language changes, before "languagechange" is sent: the place to return to
// is taken just before the switch.
let lastAnchor = null;

function rememberAnchor() {
  try { lastAnchor = readingAnchor(); } catch { lastAnchor = null; }
}

/** Draws every visible list, count and end marker again in the current language. */
export function redrawListsForLanguage() {
  const s = state();
  const redrawn = [];
  for (const [id, field] of STATE_LISTS) {
    const list = doc().getElementById(id);
    if (shown(list) && holdsBooks(list) && Array.isArray(s[field])) redrawn.push([list, s[field]]);
  }
  const lists = redrawn.map(([list]) => list);
  const anchor = lastAnchor && lists.some((list) => list.id === lastAnchor.listId) ? lastAnchor : null;
  const ownScroll = lists.map((list) => [list, list.scrollTop]);

  for (const [list, books] of redrawn) {
    renderBookListRows(books, list.id);
    updateLoadMoreIndicator(list.id);
  }
  // Empty states and end markers of lists not redrawn above carry texts too.
  for (const [id, field] of STATE_LISTS) {
    const list = doc().getElementById(id);
    if (!list || redrawn.some(([done]) => done === list)) continue;
    if (list.querySelector(':scope > .empty-state') && Array.isArray(s[field]) && s[field].length === 0) {
      renderBookListRows([], id);
    }
  }
  for (const [id, redraw] of SHELF_LISTS) {
    if (holdsBooks(doc().getElementById(id))) callPage(redraw);
  }
  for (const spinner of doc().querySelectorAll('.load-more-spinner span')) {
    spinner.textContent = win().t ? win().t('books.loadingMore') : spinner.textContent;
  }
  updateBooksTotalCount();
  updateSearchCount();
  returnToAnchor(anchor, ownScroll);
  lastAnchor = null;
}

let installed = false;

export function installLanguageRedraw() {
  if (installed) return;
  installed = true;
  onBeforeLanguageChange(rememberAnchor);
  win().addEventListener('languagechange', () => {
    try {
      redrawListsForLanguage();
    } catch (error) {
      console.warn('library: lists could not be drawn in the new language:', error);
    }
  });
}
