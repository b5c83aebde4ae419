// The authors' side of the Authors tab: groups by Hijri century that open to
// pages of 200 authors, or, while the search box holds a query, a searched
// list with infinite scroll. Late answers of an older list are dropped.
import { escapeHtml, refreshIcons, showToast, tr } from '../../shared/utils.js';
import { rememberedPageSize, restoreListScroll } from '../library/scroll-memory.js';
import { authorSortLabel, centuryGroupLabel, countText, showMoreLabel } from './browse-labels.js';
import { fetchAuthorSearch, fetchCenturyGroupPage, fetchCenturyGroups } from './browse-requests.js';
import { authorItemHtml, listMessageHtml, skeletonItemsHtml } from './split-list-items.js';

export const AUTHORS_LIST_ID = 'authors-list-scroll';
const SEARCH_PAGE_SIZE = 50;
const SEARCH_DEBOUNCE_MS = 300;
const SCROLL_DISTANCE_PX = 300;

let generation = 0;

function win() { return globalThis.window; }
function doc() { return globalThis.document; }
function byId(id) { return doc().getElementById(id); }
function state() { return win().AppState || (win().AppState = {}); }
function message(error) { return error && error.message ? error.message : String(error); }
function list() { return byId(AUTHORS_LIST_ID); }
function currentSort() { const el = byId('author-sort-select'); return (el && el.value) || 'death-asc'; }
function searchText() { const el = byId('author-search-input'); return el ? el.value.trim() : ''; }

export function applyAuthorSortLabels() {
  const select = byId('author-sort-select');
  if (!select) return;
  for (const option of select.options) {
    const label = authorSortLabel(option.value);
    if (label) option.textContent = label;
  }
}

function setTotal(total) {
  const el = byId('authors-total-count');
  if (!el) return;
  el.textContent = tr('author.totalCount', '{{count}} authors', { count: countText(total) });
  el.hidden = false;
}

function selectedId() { return state().selectedAuthorId ?? null; }

/** Appends author entries to a container (a century group's body or the searched list). */
export function appendAuthorItems(authors, container = list()) {
  if (!container || !Array.isArray(authors) || authors.length === 0) return;
  const id = selectedId();
  const html = authors.map((author) => authorItemHtml(author, id)).join('');
  const more = container.querySelector(':scope > .author-century-more, :scope > .author-century-loading');
  if (more) more.insertAdjacentHTML('beforebegin', html);
  else container.insertAdjacentHTML('beforeend', html);
}

// ---- century mode ----

function groupHtml(group) {
  const century = group.century_id === null || group.century_id === undefined ? 'none' : String(group.century_id);
  const count = Number(group.author_count) || 0;
  return '<div class="author-century-group">'
    + `<button type="button" class="author-century-header" data-century="${escapeHtml(century)}" data-loaded="0" aria-expanded="false">`
    + '<i data-lucide="chevron-down" class="author-century-chevron"></i>'
    + `<span class="author-century-label">${escapeHtml(centuryGroupLabel(century))}</span>`
    + `<span class="split-count-badge">${escapeHtml(countText(count))}</span></button>`
    + `<div class="author-century-body" data-offset="0" data-total="${count}" hidden></div></div>`;
}

function drawGroups(body) {
  const el = list();
  if (!el) return;
  const groups = Array.isArray(body && body.centuries) ? body.centuries : [];
  setTotal(Number(body && body.total) || 0);
  state().authorsTotal = Number(body && body.total) || 0;
  el.removeAttribute('aria-busy');
  if (groups.length === 0) {
    el.innerHTML = listMessageHtml(tr('author.noResults', 'No authors found'));
    return;
  }
  el.innerHTML = groups.map(groupHtml).join('');
  refreshIcons(el);
}

function groupTouched() {
  const el = list();
  return Boolean(el && el.querySelector('.author-century-header[data-loaded="1"], .author-century-header[aria-expanded="true"], .author-century-body[data-loading="1"]'));
}

async function loadCenturyGroups() {
  const s = state();
  const mine = ++generation;
  Object.assign(s, { authorsMode: 'century', authorsOffset: 0, authorsExhausted: true, authorsLoading: true });
  const el = list();
  if (el) { el.innerHTML = skeletonItemsHtml(8); el.setAttribute('aria-busy', 'true'); }
  try {
    const body = await fetchCenturyGroups((fresh) => {
      if (mine === generation && state().authorsMode === 'century' && !groupTouched()) drawGroups(fresh);
    });
    if (mine !== generation) return;
    drawGroups(body);
  } catch (error) {
    if (mine !== generation || !el) return;
    el.removeAttribute('aria-busy');
    el.innerHTML = listMessageHtml(tr('author.loadError', 'Error loading authors: {{message}}', { message: message(error) }), 'split-list-message split-list-error');
  } finally {
    if (mine === generation) s.authorsLoading = false;
  }
}

function groupParts(header) {
  const body = header && header.nextElementSibling;
  return body && body.classList.contains('author-century-body') ? { header, body } : null;
}

function setGroupFooter(body, html) {
  for (const old of body.querySelectorAll(':scope > .author-century-more, :scope > .author-century-loading, :scope > .author-century-error')) old.remove();
  if (html) body.insertAdjacentHTML('beforeend', html);
}

function drawGroupFooter(body) {
  const offset = Number(body.dataset.offset) || 0;
  const total = Number(body.dataset.total) || 0;
  const items = body.querySelectorAll(':scope > .split-list-item').length;
  if (items > 0 && offset < total) {
    setGroupFooter(body, `<button type="button" class="author-century-more">${escapeHtml(showMoreLabel())}</button>`);
  } else {
    setGroupFooter(body, '');
  }
}

/** Loads the next page of a century group (the first one when it has none). */
export async function loadCenturyGroupPage(header) {
  const parts = groupParts(header);
  if (!parts || parts.body.dataset.loading === '1') return;
  const { body } = parts;
  const mine = generation;
  const sort = currentSort();
  const offset = Number(body.dataset.offset) || 0;
  body.dataset.loading = '1';
  setGroupFooter(body, '<div class="author-century-loading" role="status">…</div>');
  const century = header.dataset.century;
  const stillHere = () => mine === generation && header.isConnected;
  try {
    const answer = await fetchCenturyGroupPage({ century, sort, offset }, (fresh) => {
      // A fresh copy of the first page replaces it only while nothing has moved on.
      if (!stillHere() || currentSort() !== sort || body.dataset.loading === '1') return;
      if (Number(body.dataset.offset) !== Number(body.dataset.firstOffset)) return;
      for (const item of body.querySelectorAll(':scope > .split-list-item, :scope > .author-century-empty')) item.remove();
      const authors = Array.isArray(fresh && fresh.authors) ? fresh.authors : [];
      appendAuthorItems(authors, body);
      body.dataset.offset = String(authors.length);
      body.dataset.firstOffset = body.dataset.offset;
      if (fresh && fresh.total !== undefined) body.dataset.total = String(Number(fresh.total) || 0);
      drawGroupFooter(body);
    });
    if (!stillHere()) return;
    const authors = Array.isArray(answer && answer.authors) ? answer.authors : [];
    appendAuthorItems(authors, body);
    body.dataset.offset = String(offset + authors.length);
    if (offset === 0) body.dataset.firstOffset = body.dataset.offset;
    if (answer && answer.total !== undefined) body.dataset.total = String(Number(answer.total) || 0);
    header.dataset.loaded = '1';
    delete body.dataset.loading;
    if (offset === 0 && authors.length === 0) {
      setGroupFooter(body, listMessageHtml(tr('author.noResults', 'No authors found'), 'author-century-empty'));
    } else {
      drawGroupFooter(body);
    }
  } catch (error) {
    if (!stillHere()) return;
    delete body.dataset.loading;
    setGroupFooter(body, listMessageHtml(tr('author.loadError', 'Error loading authors: {{message}}', { message: message(error) }), 'author-century-error'));
  }
}

export function toggleCenturyGroup(header) {
  const parts = groupParts(header);
  if (!parts) return;
  const open = header.getAttribute('aria-expanded') === 'true';
  header.setAttribute('aria-expanded', open ? 'false' : 'true');
  parts.body.hidden = open;
  if (!open && header.dataset.loaded !== '1' && parts.body.dataset.loading !== '1') loadCenturyGroupPage(header);
}

// ---- search mode ----

async function loadAuthorSearch(q) {
  const s = state();
  const mine = ++generation;
  Object.assign(s, { authorsMode: 'search', authorsOffset: 0, authorsTotal: null, authorsExhausted: false, authorsLoading: true });
  const el = list();
  if (el) { el.innerHTML = skeletonItemsHtml(8); el.setAttribute('aria-busy', 'true'); }
  try {
    const answer = await fetchAuthorSearch({ q, sort: currentSort(), limit: rememberedPageSize('authors', SEARCH_PAGE_SIZE), offset: 0 });
    if (mine !== generation) return;
    const authors = Array.isArray(answer && answer.authors) ? answer.authors : [];
    const total = Number(answer && answer.total) || 0;
    setTotal(total);
    Object.assign(s, { authorsOffset: authors.length, authorsTotal: total, authorsExhausted: authors.length >= total || authors.length === 0 });
    if (!el) return;
    el.removeAttribute('aria-busy');
    if (authors.length === 0) {
      el.innerHTML = listMessageHtml(tr('author.noResults', 'No authors found'));
      return;
    }
    el.innerHTML = '';
    appendAuthorItems(authors, el);
    s.authorsLoading = false;
    await restoreListScroll('authors');
    if (mine === generation) fillAuthorsListIfNotScrollable();
  } catch (error) {
    if (mine !== generation || !el) return;
    el.removeAttribute('aria-busy');
    el.innerHTML = listMessageHtml(tr('author.loadError', 'Error loading authors: {{message}}', { message: message(error) }), 'split-list-message split-list-error');
  } finally {
    if (mine === generation) s.authorsLoading = false;
  }
}

export async function loadMoreAuthors() {
  const s = state();
  if (s.authorsMode !== 'search' || s.authorsLoading || s.authorsExhausted) return;
  const mine = generation;
  s.authorsLoading = true;
  try {
    const answer = await fetchAuthorSearch({ q: searchText(), sort: currentSort(), limit: SEARCH_PAGE_SIZE, offset: s.authorsOffset || 0 });
    if (mine !== generation) return;
    const authors = Array.isArray(answer && answer.authors) ? answer.authors : [];
    appendAuthorItems(authors, list());
    s.authorsOffset = (s.authorsOffset || 0) + authors.length;
    s.authorsTotal = Number(answer && answer.total) || 0;
    s.authorsExhausted = authors.length === 0 || s.authorsOffset >= s.authorsTotal;
  } catch (error) {
    if (mine !== generation) return;
    showToast(tr('author.loadError', 'Error loading authors: {{message}}', { message: message(error) }), 'error');
  } finally {
    if (mine === generation) s.authorsLoading = false;
  }
  if (mine === generation) fillAuthorsListIfNotScrollable();
}

export function fillAuthorsListIfNotScrollable() {
  const s = state();
  const el = list();
  if (!el || s.authorsMode !== 'search' || s.authorsLoading || s.authorsExhausted || el.getClientRects().length === 0) return;
  if (el.scrollHeight <= el.clientHeight + 1) loadMoreAuthors();
}

/** @param {string} [query] the search text; the search box's when not given */
export function loadAuthorsList(query) {
  applyAuthorSortLabels();
  const q = (query === undefined || query === null ? searchText() : String(query)).trim();
  return q ? loadAuthorSearch(q) : loadCenturyGroups();
}

export function onAuthorSortChange() {
  if (searchText()) return loadAuthorSearch(searchText());
  const el = list();
  const open = el ? [...el.querySelectorAll('.author-century-header[aria-expanded="true"]')] : [];
  if (state().authorsMode !== 'century' || open.length === 0) return loadCenturyGroups();
  generation += 1;
  return Promise.all(open.map((header) => {
    const parts = groupParts(header);
    for (const item of parts.body.querySelectorAll(':scope > *')) item.remove();
    parts.body.dataset.offset = '0';
    delete parts.body.dataset.loading;
    header.dataset.loaded = '0';
    return loadCenturyGroupPage(header);
  }));
}

let installed = false;

/** Clicks, the search box, the sort menu and infinite scroll of the authors' list. */
export function initAuthorsList() {
  const el = list();
  if (installed || !el) return;
  installed = true;
  el.addEventListener('click', (event) => {
    const target = event.target && event.target.closest ? event.target : null;
    if (!target) return;
    const header = target.closest('.author-century-header');
    if (header) { toggleCenturyGroup(header); return; }
    const more = target.closest('.author-century-more');
    if (more) { loadCenturyGroupPage(more.closest('.author-century-body').previousElementSibling); return; }
    const item = target.closest('.split-list-item[data-author-id]');
    if (item && typeof win().selectAuthorById === 'function') {
      win().selectAuthorById(item.getAttribute('data-author-id'), item.getAttribute('data-author-name'), item.getAttribute('data-author-death'));
    }
  });
  let pending = false;
  el.addEventListener('scroll', () => {
    if (pending) return;
    pending = true;
    win().requestAnimationFrame(() => {
      pending = false;
      if (el.scrollHeight - el.scrollTop - el.clientHeight < SCROLL_DISTANCE_PX) loadMoreAuthors();
    });
  }, { passive: true });
  const input = byId('author-search-input');
  let timer = null;
  if (input) {
    input.addEventListener('input', () => {
      clearTimeout(timer);
      timer = setTimeout(() => loadAuthorsList(), SEARCH_DEBOUNCE_MS);
    });
  }
  const sort = byId('author-sort-select');
  if (sort) sort.addEventListener('change', () => onAuthorSortChange());
  win().addEventListener('languagechange', () => applyAuthorSortLabels());
}
