// Remembers how far each long list was scrolled (in the session snapshot) so
// that coming back shows the same place, with enough items loaded to reach it.
import { scrollPageSize } from './browse-params.js';

const RECORD_DELAY_MS = 250;
const RESTORE_MAX_FRAMES = 30;

function doc() { return globalThis.document; }
function win() { return globalThis.window; }
function state() { return win().AppState || {}; }
function value(id) { const el = doc().getElementById(id); return el ? String(el.value || '') : ''; }

/** Container, signature and loaded count of each remembered list. */
export const SCROLL_LISTS = {
  'all-books': {
    container: 'all-books-list-container',
    signature: () => { const f = state().filters || {}; return [f.query, f.category, f.author, f.language, f.century, f.sortBy]; },
    count: () => state().booksOffset,
  },
  search: {
    container: 'dedicated-search-results',
    signature: () => ['dedicated-search-input', 'dedicated-search-lang', 'dedicated-search-category', 'dedicated-search-sort'].map(value),
    count: () => state().searchOffset,
  },
  authors: {
    container: 'authors-list-scroll',
    signature: () => ['author-search-input', 'author-sort-select'].map(value),
    count: () => state().authorsOffset,
  },
  'author-books': {
    container: 'author-books-list-container',
    signature: () => [state().selectedAuthorId, ...(state().authorBooksQueryParams || [])],
    count: () => state().authorBooksOffset,
  },
  'category-books': {
    container: 'category-books-list-container',
    signature: () => [state().selectedCategoryId, ...(state().categoryBooksQueryParams || [])],
    count: () => state().categoryBooksOffset,
  },
};

export function scrollKey(list) {
  const config = SCROLL_LISTS[list];
  if (!config) return null;
  return 'library:' + list + '|' + config.signature().map((part) => (part === undefined || part === null ? '' : String(part))).join('|');
}

function scrollsItself(el) {
  if (!el || !win().getComputedStyle) return false;
  const overflow = win().getComputedStyle(el).overflowY;
  return overflow === 'auto' || overflow === 'scroll';
}

/** The list's own scroll area, or the page when the list scrolls with it. */
function scroller(list) {
  const el = doc().getElementById(SCROLL_LISTS[list].container);
  if (scrollsItself(el)) {
    return { el, top: () => el.scrollTop, height: () => el.scrollHeight - el.clientHeight, to: (y) => { el.scrollTop = y; } };
  }
  const root = doc().scrollingElement || doc().documentElement;
  return {
    el: win(),
    top: () => win().scrollY || root.scrollTop || 0,
    height: () => root.scrollHeight - win().innerHeight,
    to: (y) => win().scrollTo(0, y),
  };
}

const restoring = new Set();
const timers = new Map();
const watched = new Set();

export function recordListScroll(list) {
  if (!SCROLL_LISTS[list] || restoring.has(list)) return;
  const key = scrollKey(list);
  const top = Math.max(0, Math.round(scroller(list).top()));
  if (top <= 0) { if (typeof win().forgetScroll === 'function') win().forgetScroll(key); return; }
  if (typeof win().rememberScroll === 'function') win().rememberScroll(key, top, Number(SCROLL_LISTS[list].count()) || 0);
}

function isShown(list) {
  const el = doc().getElementById(SCROLL_LISTS[list].container);
  return Boolean(el && el.getClientRects().length > 0);
}

export function initListScrollMemory(list) {
  if (!SCROLL_LISTS[list] || watched.has(list)) return;
  const target = scroller(list).el;
  if (!target) return;
  watched.add(list);
  target.addEventListener('scroll', () => {
    if (restoring.has(list) || !isShown(list)) return;
    clearTimeout(timers.get(list));
    timers.set(list, setTimeout(() => recordListScroll(list), RECORD_DELAY_MS));
  }, { passive: true });
}

/** The first page size that brings the remembered position back. */
export function rememberedPageSize(list, base = 50) {
  const key = scrollKey(list);
  const entry = key && typeof win().recallScroll === 'function' ? win().recallScroll(key) : null;
  return scrollPageSize(entry, base);
}

export function restoreListScroll(list) {
  const key = scrollKey(list);
  const entry = key && typeof win().recallScroll === 'function' ? win().recallScroll(key) : null;
  if (!entry || !(entry.top > 0)) return Promise.resolve(false);
  restoring.add(list);
  const frame = win().requestAnimationFrame ? (fn) => win().requestAnimationFrame(fn) : (fn) => setTimeout(fn, 16);
  return new Promise((resolve) => {
    let frames = 0;
    const attempt = () => {
      const s = scroller(list);
      if (s.height() < entry.top && frames < RESTORE_MAX_FRAMES) { frames += 1; frame(attempt); return; }
      s.to(Math.min(entry.top, Math.max(0, s.height())));
      frame(() => { restoring.delete(list); resolve(true); });
    };
    frame(attempt);
  });
}
