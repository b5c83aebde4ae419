// The four shelves of the offline library: all saved books, saved books by
// author, by category, and the recently opened books that are saved. They
// read the storage manager's saved-book entries and never fail: without a
// ready manager there are simply no saved books.
import { escapeHtml, tr, trCount } from '../../shared/utils.js';
import { countText } from '../browse/browse-labels.js';
import { urduLangAttribute } from '../../shared/script-lang.js';
import { allBooksShelf, groupShelf, groupsBy, offlineRecord, recentSavedShelf } from './offline-shelf-model.js';
import { byCategoryNames, offlineDrawerFilters } from './offline-filters.js';
import { readRecentHistory } from './recent-history.js';
import { drawOfflineEntries, drawShelfItems, readButtonHtml, savedEntryHandler, wireShelf, openSavedEntry } from './offline-rows.js';

function win() { return globalThis.window; }
function doc() { return globalThis.document; }
function byId(id) { return doc().getElementById(id); }
function value(id, neutral) { const el = byId(id); return el && el.value !== '' ? el.value : neutral; }

/** The selected author and category names, kept while the page lives. */
export const offlineSelection = { author: null, category: null };

/** The saved-book entries (grouped by work), or none. */
export async function savedEntries() {
  const manager = win().storageManager;
  if (!manager || !manager.isReady) return [];
  try {
    return await manager.listOfflineBooks();
  } catch (error) {
    console.warn('offline-library: saved books unreadable:', error && error.message ? error.message : error);
    return [];
  }
}

// Drawing an older reading after a newer one started would show stale shelves.
const drawn = { all: 0, author: 0, category: 0, recent: 0 };

export async function renderLocalBooksShelf() {
  const mine = ++drawn.all;
  const entries = await savedEntries();
  if (mine !== drawn.all) return;
  const list = allBooksShelf(entries, {
    query: value('offline-search-input', ''), language: value('offline-all-language', 'all'), sort: value('offline-filter-sort', 'death-desc'),
  });
  const container = byId('local-books-list-container');
  const empty = byId('local-books-empty-state');
  if (empty) empty.hidden = list.length > 0;
  if (!container) return;
  wireShelf(container, savedEntryHandler);
  if (list.length === 0) { container.innerHTML = ''; return; }
  drawOfflineEntries(container, list, []);
}

const GROUP_VIEWS = Object.freeze({
  author: {
    tab: 'authors', field: 'author', list: 'offline-author-list-scroll', total: 'offline-authors-total-count',
    totalKey: 'author.totalCount', totalFallback: '{{count}} authors', noResultsKey: 'author.noResults', noResultsFallback: 'No authors found',
    emptyIcon: '✍️', emptyKey: 'author.emptyPrompt', emptyFallback: 'Select an author to see their books',
    promptKey: 'author.selectPrompt', promptFallback: 'Choose an author',
    title: 'offline-selected-author-title', count: 'offline-selected-author-book-count', search: 'offline-author-books-search-input',
    sort: 'offline-author-filter-sort', sortNeutral: 'title-asc', books: 'offline-author-books-container', omit: ['author', 'death'],
    useCategory: true,
  },
  category: {
    tab: 'categories', field: 'category', list: 'offline-category-list-scroll', total: 'offline-categories-total-count',
    totalKey: 'category.totalCount', totalFallback: '{{count}} categories', noResultsKey: 'category.noResults', noResultsFallback: 'No categories found',
    emptyIcon: '🕌', emptyKey: 'category.emptyPrompt', emptyFallback: 'Select a category to see its books',
    promptKey: 'category.selectPrompt', promptFallback: 'Choose a category',
    title: 'offline-selected-category-title', count: 'offline-selected-category-book-count', search: 'offline-category-books-search-input',
    sort: 'offline-category-filter-sort', sortNeutral: 'death-asc', books: 'offline-category-books-container', omit: ['category'],
    useCategory: false,
  },
});

function groupItemHtml(group, active) {
  return `<button type="button" class="split-list-item${active ? ' active' : ''}" data-offline-name="${escapeHtml(group.name)}">`
    + `<span class="split-item-text"><span class="split-item-name" dir="auto"${urduLangAttribute(group.name)}>${escapeHtml(group.name)}</span></span>`
    + `<span class="split-count-badge">${escapeHtml(countText(group.entries.length))}</span></button>`;
}

async function renderGroupShelf(kind, query) {
  const view = GROUP_VIEWS[kind];
  const mine = ++drawn[kind];
  const entries = await savedEntries();
  if (mine !== drawn[kind]) return;
  const listEl = byId(view.list);
  const q = query === undefined || query === null ? value(kind === 'author' ? 'offline-author-search-input' : 'offline-category-search-input', '') : String(query);
  const groups = groupsBy(entries, view.field, q);
  const total = byId(view.total);
  if (total) total.textContent = tr(view.totalKey, view.totalFallback, { count: countText(groups.length) });
  const title = byId(view.title);
  const count = byId(view.count);
  const books = byId(view.books);
  if (groups.length === 0) {
    if (listEl) listEl.innerHTML = `<div class="split-list-message" role="status">${escapeHtml(tr(view.noResultsKey, view.noResultsFallback))}</div>`;
    if (books) {
      books.innerHTML = `<div class="empty-state"><span class="empty-state-emoji" aria-hidden="true">${view.emptyIcon}</span>`
        + `<p>${escapeHtml(tr(view.emptyKey, view.emptyFallback))}</p></div>`;
    }
    if (title) title.textContent = tr(view.promptKey, view.promptFallback);
    if (count) count.hidden = true;
    return;
  }
  if (!groups.some((group) => group.name === offlineSelection[kind])) offlineSelection[kind] = groups[0].name;
  const selected = groups.find((group) => group.name === offlineSelection[kind]);
  if (listEl) {
    listEl.innerHTML = groups.map((group) => groupItemHtml(group, group === selected)).join('');
    wireGroupList(kind, listEl);
  }
  if (title) title.textContent = selected.name;
  const drawer = offlineDrawerFilters();
  const filtered = groupShelf(view.useCategory ? byCategoryNames(selected.entries, drawer.categoryNames) : selected.entries, {
    query: value(view.search, ''), language: drawer.language, sort: value(view.sort, view.sortNeutral),
  });
  if (count) {
    count.textContent = trCount('author.bookCount', filtered.length, { one: '{{count}} book', other: '{{count}} books' }, { count: countText(filtered.length) });
    count.hidden = false;
  }
  if (books) {
    wireShelf(books, savedEntryHandler);
    drawOfflineEntries(books, filtered, view.omit);
  }
}

const wiredLists = new WeakSet();

function wireGroupList(kind, listEl) {
  if (wiredLists.has(listEl)) return;
  wiredLists.add(listEl);
  listEl.addEventListener('click', (event) => {
    const item = event.target && event.target.closest ? event.target.closest('.split-list-item[data-offline-name]') : null;
    if (!item) return;
    const name = item.getAttribute('data-offline-name');
    offlineSelection[kind] = name;
    const render = kind === 'author' ? renderLocalBooksByAuthor : renderLocalBooksByCategory;
    render();
    const tab = GROUP_VIEWS[kind].tab;
    if (typeof win().showOfflineMobileLayer === 'function') win().showOfflineMobileLayer(tab, 'detail', name, true);
    if (typeof win().showOfflineMobileBreadcrumb === 'function') win().showOfflineMobileBreadcrumb(tab, name);
  });
}

export const renderLocalBooksByAuthor = (query) => renderGroupShelf('author', query);
export const renderLocalBooksByCategory = (query) => renderGroupShelf('category', query);

/** Whether a name is listed now in the author or category view. */
export function offlineNameListed(kind, name) {
  const view = GROUP_VIEWS[kind];
  const listEl = view && byId(view.list);
  return Boolean(listEl && [...listEl.querySelectorAll('.split-list-item')].some((item) => item.getAttribute('data-offline-name') === name));
}

export async function renderOfflineRecentBooks() {
  const mine = ++drawn.recent;
  const entries = await savedEntries();
  if (mine !== drawn.recent) return;
  const byIdMap = new Map(entries.map((entry) => [String(entry.bookId), entry]));
  const drawer = offlineDrawerFilters();
  let list = recentSavedShelf(readRecentHistory(), new Set(byIdMap.keys()), {
    query: value('offline-recent-books-search-input', ''), language: drawer.language, sort: value('offline-recent-filter-sort', 'death-asc'),
  });
  list = byCategoryNames(list, drawer.categoryNames);
  const container = byId('offline-recent-books-list-container');
  const empty = byId('offline-recent-books-empty-state');
  if (empty) empty.hidden = list.length > 0;
  if (!container) return;
  if (list.length === 0) { container.innerHTML = ''; return; }
  wireShelf(container, (item, button, kind) => { if (kind === 'read') openSavedEntry(item.entry); });
  drawShelfItems(container, list.map((history) => {
    const entry = byIdMap.get(String(history.id));
    return { entry, record: { ...offlineRecord(entry), title: history.title || entry.title || '' } };
  }), [], readButtonHtml());
}

/** Redraws the three shelves of saved books (after a save or a removal) and the figures. */
export function refreshOfflineLibraryView() {
  renderLocalBooksShelf();
  renderLocalBooksByAuthor();
  renderLocalBooksByCategory();
  renderOfflineRecentBooks();
  if (typeof win().updateOPFSStats === 'function') win().updateOPFSStats();
}
