// The all-books search box and filter menus, and the option lists of every
// century, category and author menu on the page.
import { cachedJson, catalogFetch } from '../../shared/api-adapter.js';
import { escapeHtml, tr, trCount } from '../../shared/utils.js';
import { displayAuthorName, displayCategoryName } from '../catalog/display-records.js';

const SEARCH_DEBOUNCE_MS = 300;

export const SORT_OPTIONS = Object.freeze([
  ['relevance', 'filter.sortRelevance', 'Relevance'],
  ['death-desc', 'filter.sortDeathYearDesc', 'Death year (latest first)'],
  ['death-asc', 'filter.sortDeathYearAsc', 'Death year (earliest first)'],
  ['created-desc', 'filter.sortNewest', 'Newest'],
  ['title-asc', 'filter.sortTitle', 'Title (A–Z)'],
  ['author-asc', 'filter.sortAuthor', 'Author'],
]);
export const LANGUAGE_OPTIONS = Object.freeze([
  ['all', 'filter.allLanguages', 'All languages'],
  ['arabic', 'filter.arabic', 'Arabic'],
  ['urdu', 'filter.urdu', 'Urdu'],
  ['english', 'filter.english', 'English'],
]);

function win() { return globalThis.window; }
function doc() { return globalThis.document; }
function byId(id) { return doc().getElementById(id); }
function state() { return win().AppState || (win().AppState = {}); }
function filters() { const s = state(); return s.filters || (s.filters = {}); }
function message(error) { return error && error.message ? error.message : String(error); }
function callPage(name, ...args) { return typeof win()[name] === 'function' ? win()[name](...args) : undefined; }

function optionsHtml(options) {
  return options.map(([value, key, fallback]) => `<option value="${value}" data-i18n="${key}">${escapeHtml(tr(key, fallback))}</option>`).join('');
}

/** The toolbar's menus, built into its wrapper when the markup has none. */
function ensureToolbarMenus() {
  const holder = byId('sort-selector-wrapper');
  if (!holder || byId('filter-sort')) return;
  // The label's key stays on the menu, so every translation pass (the first
  // one runs after these menus are built) labels it in the current language.
  const menu = (id, cls, labelKey, labelFallback, inner) => `<div class="sort-selector-wrapper filter-menu-wrapper">`
    + `<select id="${id}" class="filter-select ${cls}" data-i18n-aria="${labelKey}"`
    + ` aria-label="${escapeHtml(tr(labelKey, labelFallback))}">${inner}</select></div>`;
  holder.insertAdjacentHTML('beforeend',
    menu('filter-sort', 'filter-sort-select', 'filter.sort', 'Sort', optionsHtml(SORT_OPTIONS))
    + menu('filter-language', 'filter-language-select', 'filter.language', 'Language', optionsHtml(LANGUAGE_OPTIONS))
    + menu('filter-century', 'filter-century-select', 'filter.century', 'Century',
      `<option value="0" data-i18n="filter.century">${escapeHtml(tr('filter.century', 'Century'))}</option>`));
}

export function applySortLabels() {
  for (const select of doc().querySelectorAll('#filter-sort, #filter-language')) {
    for (const option of select.options) {
      const key = option.getAttribute('data-i18n');
      if (key) option.textContent = tr(key, option.textContent);
    }
  }
}

export function isFilterValueSet(value) {
  const text = value === undefined || value === null ? '' : String(value);
  return text !== '' && text !== '0' && text !== 'all';
}

export function reflectIconFilterState(select) {
  if (!select) return;
  const wrapper = select.closest('.sort-selector-wrapper');
  if (wrapper) wrapper.classList.toggle('toolbar-filter-active', isFilterValueSet(select.value));
}

export function reflectAllFilterStates() {
  for (const id of ['filter-language', 'filter-century', 'filter-sort']) reflectIconFilterState(byId(id));
}

/** The relevance option is offered only while a query is typed. */
export function showRelevanceOption(hasQuery, sortBy) {
  const select = byId('filter-sort');
  if (!select) return;
  const option = Array.from(select.options).find((o) => o.value === 'relevance');
  if (option) { option.hidden = !hasQuery; option.disabled = !hasQuery; }
  if (sortBy !== undefined) select.value = sortBy;
  reflectIconFilterState(select);
}

function refreshAfterChange() {
  callPage('syncBrowseStateToUrl');
  return callPage('refreshBooks');
}

export function bindSelectFilter(selectId, filterKey) {
  const select = byId(selectId);
  if (!select || select.__filterBound) return;
  select.__filterBound = true;
  select.addEventListener('change', () => {
    filters()[filterKey] = select.value;
    if (filterKey === 'sortBy') filters().sortExplicit = true;
    reflectIconFilterState(select);
    refreshAfterChange();
  });
}

let searchTimer = null;

function takeQuery() {
  clearTimeout(searchTimer);
  searchTimer = null;
  const input = byId('search-input');
  filters().query = input ? String(input.value || '').trim().slice(0, 200) : '';
  refreshAfterChange();
}

export function initSearchDebounce() {
  const input = byId('search-input');
  if (input && !input.__debounced) {
    input.__debounced = true;
    input.addEventListener('input', () => {
      clearTimeout(searchTimer);
      searchTimer = setTimeout(takeQuery, SEARCH_DEBOUNCE_MS);
    });
    input.addEventListener('keydown', (event) => { if (event.key === 'Enter') { event.preventDefault(); takeQuery(); } });
  }
  const icon = byId('search-icon');
  if (icon && !icon.__bound) {
    icon.__bound = true;
    icon.setAttribute('role', 'button');
    icon.setAttribute('tabindex', '0');
    icon.addEventListener('click', takeQuery);
    icon.addEventListener('keydown', (event) => {
      if (event.key === 'Enter' || event.key === ' ') { event.preventDefault(); takeQuery(); }
    });
  }
}

export function initToolbarFilters() {
  ensureToolbarMenus();
  bindSelectFilter('filter-language', 'language');
  bindSelectFilter('filter-century', 'century');
  bindSelectFilter('filter-sort', 'sortBy');
  const f = filters();
  const sort = byId('filter-sort');
  if (sort && f.sortBy) sort.value = f.sortBy;
  const lang = byId('filter-language');
  if (lang && f.language) lang.value = f.language;
  showRelevanceOption(String(f.query || '').trim() !== '', f.sortBy);
  reflectAllFilterStates();
}

const SELECT_ARROW_PX = 28;
let sized = false;

/** Width of `text` in the select's own font (Nastaliq is far wider than a "ch"). */
function textWidth(select, text) {
  const probe = doc().createElement('span');
  const style = win().getComputedStyle(select);
  probe.style.cssText = 'position:absolute;visibility:hidden;white-space:pre;left:-9999px;top:0';
  for (const name of ['fontFamily', 'fontSize', 'fontWeight', 'fontStyle', 'letterSpacing', 'wordSpacing']) probe.style[name] = style[name];
  probe.textContent = text;
  doc().body.appendChild(probe);
  const width = probe.getBoundingClientRect().width;
  probe.remove();
  return { width, style };
}

/**
 * Small selects sized to their chosen option so the toolbar stays on one
 * line; sized again whenever the choice or the labels' language changes.
 */
export function sizeStaticFilterSelects() {
  sized = true;
  for (const select of doc().querySelectorAll('#filter-sort, #filter-language, #filter-century')) {
    const chosen = select.options[select.selectedIndex];
    const { width, style } = textWidth(select, chosen ? chosen.textContent || '' : '');
    const frame = ['paddingLeft', 'paddingRight', 'borderLeftWidth', 'borderRightWidth']
      .reduce((sum, name) => sum + (parseFloat(style[name]) || 0), 0);
    select.style.width = `${Math.ceil(width + frame + SELECT_ARROW_PX)}px`;
    if (!select.__sizedOnChange) {
      select.__sizedOnChange = true;
      select.addEventListener('change', () => sizeStaticFilterSelects());
    }
  }
}

function resizeSelects() {
  if (sized) sizeStaticFilterSelects();
}

// ---- option lists ----

function fillMenus(selector, firstKey, firstFallback, items) {
  for (const select of doc().querySelectorAll(selector)) {
    const previous = select.value;
    const options = [`<option value="0">${escapeHtml(tr(firstKey, firstFallback))}</option>`]
      .concat(items.map(([value, label]) => `<option value="${escapeHtml(value)}">${escapeHtml(label)}</option>`));
    select.innerHTML = options.join('');
    if (items.some(([value]) => value === previous)) select.value = previous;
    reflectIconFilterState(select);
  }
  resizeSelects();
}

function currentLang() {
  return (doc().documentElement && doc().documentElement.lang) || 'ar';
}

export function centuryLabel(id, lang = currentLang()) {
  if (lang === 'ur') return `${id}ویں صدی ہجری`;
  if (lang === 'en') return `Century ${id} AH`;
  return `القرن ${id} هـ`;
}

function drawCenturies(body) {
  const centuries = Array.isArray(body && body.centuries) ? body.centuries : [];
  fillMenus('.filter-century-select', 'filter.century', 'Century',
    centuries.filter((c) => c && c.century_id !== undefined && c.century_id !== null)
      .map((c) => [String(c.century_id), centuryLabel(c.century_id)]));
}

function drawCategories(body) {
  const categories = Array.isArray(body && body.categories) ? body.categories : [];
  state().filterCategoriesList = categories;
  if (body && body.total !== undefined) state().categoriesTotal = Number(body.total) || 0;
  fillMenus('.filter-category-select', 'filter.category', 'Category', categories.map((c) => [String(c.category_id),
    displayCategoryName({ category_name: c.name_arabic, category_name_urdu: c.name_urdu }) || c.name_arabic || c.slug || '']));
  applySearchPlaceholders();
}

function drawAuthors(body) {
  const authors = Array.isArray(body && body.authors) ? body.authors : [];
  state().filterAuthorsList = authors;
  if (body && body.total !== undefined) state().authorsTotal = Number(body.total) || 0;
  fillMenus('.filter-author-select', 'filter.author', 'Author', authors.map((a) => [String(a.author_id),
    displayAuthorName({ name_arabic: a.name_arabic, name_urdu: a.name_urdu, name_latin: a.name_latin }) || a.name_arabic || a.name_urdu || '']));
  applySearchPlaceholders();
}

async function loadList(path, draw, failure) {
  try {
    const body = await cachedJson(path, (p) => catalogFetch(p), { onFresh: draw });
    draw(body);
    return body;
  } catch (error) {
    console.warn(failure, message(error));
    return null;
  }
}

export const loadCenturies = () => loadList('/api/centuries', drawCenturies, 'Failed to load centuries:');
export const loadFilterCategories = () => loadList('/api/categories?limit=500', drawCategories, 'Failed to load filter categories:');
export const loadFilterAuthors = () => loadList('/api/authors?limit=500', drawAuthors, 'Failed to load filter authors:');

// ---- search placeholders ----

const PLACEHOLDERS = [
  ['search-input', 'filter.searchPlaceholderCount', 'booksCatalogTotal'],
  ['author-search-input', 'author.searchPlaceholderCount', 'authorsTotal'],
  ['category-search-input', 'category.searchPlaceholderCount', 'categoriesTotal'],
];

export function applySearchPlaceholders() {
  const s = state();
  for (const [id, key, field] of PLACEHOLDERS) {
    const input = byId(id);
    const total = s[field];
    if (!input || total === null || total === undefined) continue;
    // The count text replaces the static placeholder key from now on.
    input.removeAttribute('data-i18n-placeholder');
    input.placeholder = trCount(key, Number(total), { one: 'Search {{count}}…', other: 'Search {{count}}…' },
      { count: Number(total).toLocaleString('en-US') });
  }
}

let placeholderListener = false;
export function watchPlaceholderLanguage() {
  if (placeholderListener) return;
  placeholderListener = true;
  win().addEventListener('languagechange', () => { applySearchPlaceholders(); applySortLabels(); resizeSelects(); });
}
