// The categories' side of the Categories tab: every category with its book
// count, or those matching the search box. The latest request wins.
import { tr } from '../../shared/utils.js';
import { countText } from './browse-labels.js';
import { categoriesPath, fetchCategories } from './browse-requests.js';
import { categoryItemHtml, listMessageHtml, skeletonItemsHtml } from './split-list-items.js';

export const CATEGORIES_LIST_ID = 'categories-list-scroll';
const SEARCH_DEBOUNCE_MS = 300;

let latestPath = null;

function win() { return globalThis.window; }
function doc() { return globalThis.document; }
function byId(id) { return doc().getElementById(id); }
function state() { return win().AppState || (win().AppState = {}); }
function message(error) { return error && error.message ? error.message : String(error); }

function draw(body) {
  const el = byId(CATEGORIES_LIST_ID);
  if (!el) return;
  const categories = Array.isArray(body && body.categories) ? body.categories : [];
  const total = body && body.total !== undefined ? Number(body.total) || 0 : categories.length;
  const count = byId('categories-total-count');
  if (count) {
    count.textContent = tr('category.totalCount', '{{count}} categories', { count: countText(total) });
    count.hidden = false;
  }
  el.removeAttribute('aria-busy');
  if (categories.length === 0) {
    el.innerHTML = listMessageHtml(tr('category.noResults', 'No categories found'));
    return;
  }
  const selected = state().selectedCategoryId ?? null;
  el.innerHTML = categories.map((category) => categoryItemHtml(category, selected)).join('');
}

/** @param {string} [query] the search text; the search box's when not given */
export async function loadCategoriesList(query) {
  const input = byId('category-search-input');
  const q = (query === undefined || query === null ? (input ? input.value : '') : String(query)).trim();
  const path = categoriesPath(q);
  latestPath = path;
  const el = byId(CATEGORIES_LIST_ID);
  if (el) { el.innerHTML = skeletonItemsHtml(8); el.setAttribute('aria-busy', 'true'); }
  try {
    const body = await fetchCategories(q, (fresh) => {
      if (latestPath !== path || !el) return;
      const top = el.scrollTop;
      draw(fresh);
      el.scrollTop = top;
    });
    if (latestPath === path) draw(body);
  } catch (error) {
    if (latestPath !== path || !el) return;
    el.removeAttribute('aria-busy');
    el.innerHTML = listMessageHtml(tr('category.loadError', 'Error loading categories: {{message}}', { message: message(error) }), 'split-list-message split-list-error');
  }
}

let installed = false;

export function initCategoriesList() {
  const el = byId(CATEGORIES_LIST_ID);
  if (installed || !el) return;
  installed = true;
  el.addEventListener('click', (event) => {
    const item = event.target && event.target.closest ? event.target.closest('.split-list-item[data-category-id]') : null;
    if (item && typeof win().selectCategoryById === 'function') {
      win().selectCategoryById(item.getAttribute('data-category-id'), item.getAttribute('data-category-name'));
    }
  });
  const input = byId('category-search-input');
  let timer = null;
  if (input) {
    input.addEventListener('input', () => {
      clearTimeout(timer);
      timer = setTimeout(() => loadCategoriesList(), SEARCH_DEBOUNCE_MS);
    });
  }
}
