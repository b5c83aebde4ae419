// The reading-lists screen: one tab per list, the selected list's books and
// device files, its search and language filter, and the actions on it.
import { escapeHtml, refreshIcons, showToast, tr } from '../../shared/utils.js';
import { expressWorkToPwa, LANGUAGE_LABELS } from '../catalog/display-records.js';
import { renderBookListRows } from '../catalog/book-list-render.js';
import { generateTitleCover } from '../catalog/title-cover.js';
import { urduLangAttribute } from '../../shared/script-lang.js';
import { queueInReader, openReaderWithQueue } from '../reading-queue.js';
import { failureText, fetchListWorks, fetchLists, removeWorkFromList } from './lists-api.js';
import { deviceItemsOf, removeDeviceItem } from './device-items.js';
import { appState, readerIdentity } from './reader-account.js';
import { setReadLaterMark } from './read-later.js';
import { hideSkeletons, showSkeletons } from '../library/list-chrome.js';

export const BOOKS_CONTAINER_ID = 'reading-list-books-container';
const SEARCH_DELAY_MS = 200;

let listsGeneration = 0;
let booksGeneration = 0;
let searchTimer = null;

function doc() { return globalThis.document; }
function byId(id) { return doc().getElementById(id); }

/** The selected list's record, or null. */
export function selectedList() {
  const state = appState();
  const lists = Array.isArray(state.readingLists) ? state.readingLists : [];
  return lists.find((list) => list.list_id === state.readingListSelectedId) || null;
}

function screenMarkup() {
  const langOption = (value, key, fallback) => `<option value="${escapeHtml(value)}" data-i18n="${key}">${escapeHtml(tr(key, fallback))}</option>`;
  return '<div class="reading-lists-bar">'
    + '<div id="reading-lists-tabs" class="reading-lists-tabs" role="tablist"></div>'
    + '<button type="button" id="reading-list-create-btn" class="btn reading-list-create-btn"><i data-lucide="plus"></i>'
    + `<span data-i18n="readingLists.newListTitle">${escapeHtml(tr('readingLists.newListTitle', 'New list'))}</span></button></div>`
    + '<div class="reading-list-toolbar">'
    + `<input type="search" id="reading-list-search-input" class="reading-list-search-input" autocomplete="off" maxlength="200" data-i18n-placeholder="readingLists.searchInList" placeholder="${escapeHtml(tr('readingLists.searchInList', 'Search this list…'))}">`
    + '<select id="reading-list-lang-filter" class="reading-list-lang-filter">'
    + langOption('all', 'filter.allLanguages', 'All languages')
    + langOption(LANGUAGE_LABELS.arabic, 'filter.arabic', 'Arabic')
    + langOption(LANGUAGE_LABELS.urdu, 'filter.urdu', 'Urdu')
    + '</select>'
    + '<div class="reading-list-actions">'
    + '<button type="button" id="reading-list-add-books-btn" class="btn btn-primary"><i data-lucide="plus"></i>'
    + `<span data-i18n="readingLists.addBooksTitle">${escapeHtml(tr('readingLists.addBooksTitle', 'Add books'))}</span></button>`
    + '<button type="button" id="reading-list-open-all-btn" class="btn"><i data-lucide="book-open"></i>'
    + `<span data-i18n="readingLists.openAll">${escapeHtml(tr('readingLists.openAll', 'Open all in the reader'))}</span></button>`
    + '<span id="reading-list-manage-btn" class="reading-list-manage" hidden>'
    + `<button type="button" id="reading-list-rename-btn" class="btn btn-ghost" data-i18n-title="readingLists.renameListTitle" title="${escapeHtml(tr('readingLists.renameListTitle', 'Rename list'))}"><i data-lucide="pencil"></i>`
    + `<span data-i18n="readingLists.rename">${escapeHtml(tr('readingLists.rename', 'Rename'))}</span></button>`
    + `<button type="button" id="reading-list-delete-btn" class="btn btn-ghost reading-list-delete-btn" data-i18n-title="readingLists.deleteList" title="${escapeHtml(tr('readingLists.deleteList', 'Delete list'))}"><i data-lucide="trash-2"></i>`
    + `<span data-i18n="readingLists.deleteList">${escapeHtml(tr('readingLists.deleteList', 'Delete list'))}</span></button>`
    + '</span></div></div>'
    + `<div id="${BOOKS_CONTAINER_ID}" class="books-list reading-list-books"></div>`;
}

function call(name, ...args) {
  const fn = (globalThis.window || globalThis)[name];
  if (typeof fn === 'function') return fn(...args);
  return undefined;
}

/** Builds the screen's controls once. */
export function ensureListsScreen() {
  const root = byId('reading-lists-content');
  if (!root || root.dataset.built === 'true') return root;
  root.dataset.built = 'true';
  root.innerHTML = screenMarkup();
  byId('reading-list-create-btn').addEventListener('click', () => call('showCreateListModal'));
  byId('reading-list-add-books-btn').addEventListener('click', () => call('showAddBooksModal'));
  byId('reading-list-open-all-btn').addEventListener('click', () => openListInReader());
  byId('reading-list-rename-btn').addEventListener('click', () => call('showRenameCurrentListModal'));
  byId('reading-list-delete-btn').addEventListener('click', () => call('deleteCurrentReadingList'));
  byId('reading-list-lang-filter').addEventListener('change', () => renderReadingListContents());
  byId('reading-list-search-input').addEventListener('input', () => {
    clearTimeout(searchTimer);
    searchTimer = setTimeout(renderReadingListContents, SEARCH_DELAY_MS);
  });
  byId('reading-lists-tabs').addEventListener('click', (event) => {
    const tab = event.target.closest && event.target.closest('.reading-list-tab');
    if (tab) selectReadingList(Number(tab.dataset.listId));
  });
  byId(BOOKS_CONTAINER_ID).addEventListener('click', onContentsClick);
  refreshIcons(root);
  return root;
}

export function drawListTabs() {
  const box = byId('reading-lists-tabs');
  if (!box) return;
  const state = appState();
  const lists = Array.isArray(state.readingLists) ? state.readingLists : [];
  box.innerHTML = lists.map((list) => {
    const active = list.list_id === state.readingListSelectedId;
    return `<button type="button" role="tab" class="reading-list-tab${active ? ' active' : ''}" aria-selected="${active}" data-list-id="${list.list_id}">`
      + `<i data-lucide="${list.is_default ? 'bookmark' : 'list'}"></i>`
      + `<span class="reading-list-tab-name" dir="auto"${urduLangAttribute(list.name)}>${escapeHtml(list.name)}</span>`
      + `<span class="reading-list-tab-count">${Number(list.item_count) || 0}</span></button>`;
  }).join('');
  const list = selectedList();
  const manage = byId('reading-list-manage-btn');
  if (manage) manage.hidden = !list || list.is_default;
  const actions = doc().querySelector('#reading-lists-content .reading-list-toolbar');
  if (actions) actions.hidden = !list;
  refreshIcons(box);
}

/** Fetches the lists again; keeps the selection when it still exists. */
export async function reloadReadingLists({ select } = {}) {
  const generation = ++listsGeneration;
  const lists = await fetchLists();
  if (generation !== listsGeneration) return;
  const state = appState();
  state.readingLists = lists;
  state.readingListsOwner = readerIdentity();
  const wanted = select !== undefined ? select : state.readingListSelectedId;
  const keep = lists.some((list) => list.list_id === wanted);
  state.readingListSelectedId = keep ? wanted : (lists[0] ? lists[0].list_id : null);
  drawListTabs();
  if (state.readingListSelectedId !== null) await loadSelectedListBooks();
  else renderReadingListContents();
}

export async function initReadingListsScreen() {
  ensureListsScreen();
  const state = appState();
  // Lists kept in memory are drawn at once, but only for the reader they belong to.
  if (state.readingListsOwner !== readerIdentity()) forgetReadingListsState();
  if (Array.isArray(state.readingLists) && state.readingLists.length) {
    drawListTabs();
    renderReadingListContents();
  }
  try {
    await reloadReadingLists();
  } catch (error) {
    showToast(failureText(error), 'error');
  }
}

/** Forgets the lists held in memory and empties the screen. */
export function forgetReadingListsState() {
  const state = appState();
  state.readingLists = [];
  state.readingListSelectedId = null;
  state.readingListAllBooks = [];
  state.readingListAllLocalItems = [];
  state.readingListsOwner = '';
  listsGeneration += 1;
  booksGeneration += 1;
  const tabs = byId('reading-lists-tabs');
  if (tabs) tabs.innerHTML = '';
  const container = byId(BOOKS_CONTAINER_ID);
  if (container) container.innerHTML = '';
}

export function selectReadingList(listId) {
  const state = appState();
  if (!Array.isArray(state.readingLists) || !state.readingLists.some((l) => l.list_id === listId)) return;
  const changed = state.readingListSelectedId !== listId;
  state.readingListSelectedId = listId;
  drawListTabs();
  // The list before's books are not shown under this list's tab while its own load.
  if (changed) showListLoading();
  loadSelectedListBooks();
}

function showListLoading() {
  const state = appState();
  state.readingListAllBooks = [];
  state.readingListAllLocalItems = [];
  const container = byId(BOOKS_CONTAINER_ID);
  if (!container) return;
  container.innerHTML = '';
  showSkeletons(BOOKS_CONTAINER_ID, 4);
}

function showContainerMessage(text, icon = 'alert-circle') {
  const container = byId(BOOKS_CONTAINER_ID);
  if (!container) return;
  hideSkeletons(BOOKS_CONTAINER_ID);
  container.innerHTML = `<div class="empty-state reading-list-error"><i data-lucide="${icon}"></i><h3></h3></div>`;
  container.querySelector('h3').textContent = text;
  refreshIcons(container);
}

/** Loads the selected list's books from the server and draws them. */
export async function loadSelectedListBooks() {
  const state = appState();
  const listId = state.readingListSelectedId;
  if (listId === null || listId === undefined) return;
  const generation = ++booksGeneration;
  try {
    const works = await fetchListWorks(listId);
    if (generation !== booksGeneration) return;
    state.readingListAllBooks = works.map(expressWorkToPwa);
    // What the list holds is what the server knows: the default list's works are read later.
    const list = selectedList();
    if (list && list.is_default) for (const book of state.readingListAllBooks) setReadLaterMark(book.id, true);
    if (list) list.item_count = works.length;
    drawListTabs();
  } catch (error) {
    if (generation !== booksGeneration) return;
    state.readingListAllBooks = [];
    state.readingListAllLocalItems = [];
    showContainerMessage(failureText(error));
    return;
  }
  state.readingListAllLocalItems = deviceItemsOf(listId);
  renderReadingListContents();
}

function filters() {
  const search = byId('reading-list-search-input');
  const lang = byId('reading-list-lang-filter');
  return { query: search ? search.value.trim().toLowerCase() : '', language: lang ? lang.value : 'all' };
}

function deviceItemRow(item, listId) {
  const cover = item.coverDataUrl || generateTitleCover(item.name, '');
  const mb = (item.size / (1024 * 1024)).toFixed(2);
  return `<div class="book-bar reading-list-device-item" data-hash="${escapeHtml(item.hash)}" data-list-id="${escapeHtml(String(listId))}">`
    + `<img class="book-bar-cover" alt="" src="${escapeHtml(cover)}">`
    + `<div class="book-bar-main"><span class="book-bar-title" dir="auto"${urduLangAttribute(item.name)}>${escapeHtml(item.name)}</span><span class="book-bar-size text-muted" dir="ltr">${mb} MB</span></div>`
    + `<button type="button" class="btn btn-primary device-item-read-btn"><i data-lucide="book-open"></i><span>${escapeHtml(tr('filter.colRead', 'Read'))}</span></button>`
    + `<button type="button" class="btn btn-ghost device-item-remove-btn" title="${escapeHtml(tr('readingLists.removeFromList', 'Remove from list'))}" aria-label="${escapeHtml(tr('readingLists.removeFromList', 'Remove from list'))}"><i data-lucide="x"></i></button>`
    + '</div>';
}

function addRemoveButtons(container) {
  const label = tr('readingLists.removeFromList', 'Remove from list');
  for (const holder of container.querySelectorAll(':scope > .book-row, :scope > .book-card')) {
    const readLater = holder.querySelector('.book-readlater-btn[data-work-id]');
    if (!readLater || holder.querySelector('.list-remove-btn')) continue;
    const button = doc().createElement('button');
    button.type = 'button';
    button.className = 'book-action-btn list-remove-btn';
    button.dataset.workId = readLater.dataset.workId;
    button.title = label;
    button.setAttribute('aria-label', label);
    button.innerHTML = '<i data-lucide="x"></i>';
    // The row's own handler stops clicks on its action buttons from bubbling.
    button.addEventListener('click', (event) => {
      event.stopPropagation();
      removeBookFromCurrentList(button.dataset.workId);
    });
    const actions = holder.querySelector('.book-row-actions, .book-card-actions') || holder;
    actions.appendChild(button);
  }
}

export function renderReadingListContents() {
  const container = byId(BOOKS_CONTAINER_ID);
  if (!container) return;
  hideSkeletons(BOOKS_CONTAINER_ID);
  const state = appState();
  const list = selectedList();
  if (!list) {
    showContainerMessage(tr('readingLists.emptyListTitle', 'This list is empty'), 'bookmark');
    return;
  }
  const { query, language } = filters();
  const books = (state.readingListAllBooks || []).filter((book) => {
    if (language !== 'all' && book.language !== language) return false;
    if (!query) return true;
    return String(book.title || '').toLowerCase().includes(query) || String(book.author || '').toLowerCase().includes(query);
  });
  const items = language === 'all'
    ? (state.readingListAllLocalItems || []).filter((item) => !query || item.name.toLowerCase().includes(query)) : [];
  if (!books.length && !items.length) {
    showContainerMessage(tr('readingLists.emptyListTitle', 'This list is empty'), 'bookmark');
    return;
  }
  if (books.length) {
    renderBookListRows(books, BOOKS_CONTAINER_ID);
    addRemoveButtons(container);
  } else {
    container.innerHTML = '';
  }
  if (items.length) container.insertAdjacentHTML('beforeend', items.map((item) => deviceItemRow(item, list.list_id)).join(''));
  refreshIcons(container);
}

function onContentsClick(event) {
  const target = event.target;
  if (!target || !target.closest) return;
  const device = target.closest('.reading-list-device-item');
  if (!device) return;
  if (target.closest('.device-item-remove-btn')) removeLocalItemFromList(Number(device.dataset.listId), device.dataset.hash);
  else if (target.closest('.device-item-read-btn')) call('openLocalOpfsBook', device.dataset.hash, device.querySelector('.book-bar-title').textContent);
}

/**
 * Takes a work out of the selected list. The row goes at once and comes back
 * when the server refuses or cannot be reached.
 */
export async function removeBookFromCurrentList(workId) {
  const state = appState();
  const list = selectedList();
  if (!list) return false;
  const id = String(workId);
  const before = state.readingListAllBooks || [];
  const countBefore = list.item_count;
  state.readingListAllBooks = before.filter((book) => String(book.id) !== id);
  list.item_count = Math.max(0, (Number(countBefore) || 0) - 1);
  drawListTabs();
  renderReadingListContents();
  try {
    await removeWorkFromList(list.list_id, id);
  } catch (error) {
    if (state.readingListSelectedId === list.list_id) state.readingListAllBooks = before;
    list.item_count = countBefore;
    drawListTabs();
    renderReadingListContents();
    showToast(failureText(error), 'error');
    return false;
  }
  if (list.is_default) setReadLaterMark(id, false);
  showToast(tr('readingLists.removedToast', 'Removed from list'), 'success');
  await loadSelectedListBooks();
  return true;
}

export function removeLocalItemFromList(listId, hash) {
  removeDeviceItem(listId, hash);
  if (appState().readingListSelectedId === listId) {
    appState().readingListAllLocalItems = deviceItemsOf(listId);
    renderReadingListContents();
  }
}

/** Every book of the selected list becomes a reader tab; the reader opens with them. */
export function openListInReader() {
  const state = appState();
  const books = state.readingListAllBooks || [];
  const items = state.readingListAllLocalItems || [];
  if (!books.length && !items.length) {
    showToast(tr('readingLists.emptyListTitle', 'This list is empty'), 'info');
    return false;
  }
  let queued = 0;
  const quiet = { toast: null };
  for (const book of books) if (book.slug && queueInReader({ slug: book.slug }, book.title, quiet)) queued += 1;
  for (const item of items) if (queueInReader({ opfs: item.hash }, item.name, quiet)) queued += 1;
  if (!queued) {
    showToast(tr('readingLists.genericError', 'Something went wrong. Please try again.'), 'error');
    return false;
  }
  openReaderWithQueue();
  return true;
}
