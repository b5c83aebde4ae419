// What a book list shows around its books: skeleton rows while the first page
// loads, a spinner row while more load, and the end-of-list marker.
import { escapeHtml, tr, trCount } from '../../shared/utils.js';
import { END_MARKER_CLASS } from '../catalog/book-list-render.js';

function byId(id) { return globalThis.document.getElementById(id); }
function state() { return globalThis.window.AppState || (globalThis.window.AppState = {}); }

const SKELETON_ROW = '<div class="skeleton-row">'
  + '<div class="skeleton skeleton-thumb"></div><div class="skeleton skeleton-title"></div>'
  + '<div class="skeleton skeleton-author"></div><div class="skeleton skeleton-death"></div>'
  + '<div class="skeleton skeleton-category"></div><div class="skeleton skeleton-volumes"></div>'
  + '<div class="skeleton skeleton-language"></div>'
  + '<div class="skeleton skeleton-btn"></div><div class="skeleton skeleton-btn"></div></div>';

export function showSkeletons(containerId, count = 6) {
  const container = byId(containerId);
  if (!container) return;
  hideSkeletons(containerId);
  const n = Number(count) > 0 ? Math.floor(Number(count)) : 6;
  container.insertAdjacentHTML('afterbegin', `<div class="skeleton-wrap" aria-hidden="true">${SKELETON_ROW.repeat(n)}</div>`);
  container.setAttribute('aria-busy', 'true');
}

export function hideSkeletons(containerId) {
  const container = byId(containerId);
  if (!container) return;
  for (const wrap of container.querySelectorAll(':scope > .skeleton-wrap')) wrap.remove();
  container.removeAttribute('aria-busy');
}

export function showLoadMoreSpinner(containerId) {
  const container = byId(containerId);
  if (!container || container.querySelector(':scope > .load-more-spinner')) return;
  container.insertAdjacentHTML('beforeend', '<div class="load-more-spinner" role="status">'
    + `<i data-lucide="loader-2" class="spin"></i><span>${escapeHtml(tr('books.loadingMore', 'Loading more…'))}</span></div>`);
  const lucide = globalThis.window.lucide;
  try { if (lucide) lucide.createIcons({ icons: lucide.icons, root: container.lastElementChild }); } catch { /* decoration */ }
}

export function hideLoadMoreSpinner(containerId) {
  const container = byId(containerId);
  if (!container) return;
  for (const spinner of container.querySelectorAll(':scope > .load-more-spinner')) spinner.remove();
}

// Each book list keeps its own paging flags and books in the page state.
const LIST_STATE = {
  'all-books-list-container': ['booksExhausted', 'books'],
  'dedicated-search-results': ['searchExhausted', 'searchResults'],
  'author-books-list-container': ['authorBooksExhausted', 'authorBooksCache'],
  'category-books-list-container': ['categoryBooksExhausted', 'categoryBooksCache'],
};

export function updateLoadMoreIndicator(containerId) {
  const container = byId(containerId);
  if (!container) return;
  for (const marker of container.querySelectorAll(`:scope > .${END_MARKER_CLASS}`)) marker.remove();
  const keys = LIST_STATE[containerId];
  if (!keys) return;
  const s = state();
  const books = Array.isArray(s[keys[1]]) ? s[keys[1]] : [];
  if (!s[keys[0]] || books.length === 0) return;
  const text = trCount('books.allShown', books.length, { one: '— The only book ({{count}}) is shown —', other: '— All {{count}} books shown —' },
    { count: books.length.toLocaleString('en-US') });
  container.insertAdjacentHTML('beforeend', `<div class="${END_MARKER_CLASS}" role="status">${escapeHtml(text)}</div>`);
}
