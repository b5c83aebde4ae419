// The add-books dialog (`add-books-modal`) of the selected list: works from
// the library (all, by category, by author, or searched), paged 20 at a time,
// and PDF files from the device.
import { escapeHtml, refreshIcons, showToast, tr } from '../../shared/utils.js';
import { displayAuthorName, displayTitle } from '../catalog/display-records.js';
import { generateTitleCover } from '../catalog/title-cover.js';
import { absoluteUrl } from '../../shared/platform.js';
import { urduLangAttribute } from '../../shared/script-lang.js';
import { addWorkToList, failureText, isWorkId, listRequest } from './lists-api.js';
import {
  addDeviceItem, deviceItemsOf, listDeviceFiles, saveDeviceFile, setDeviceItemCover, takeDeviceFileCover,
} from './device-items.js';
import { appState } from './reader-account.js';
import { loadSelectedListBooks, reloadReadingLists, selectedList } from './lists-screen.js';

const PAGE_SIZE = 20;
const SEARCH_DELAY_MS = 300;

const browse = { mode: 'all', drilldown: null, offset: 0, total: 0 };
let generation = 0;
let searchTimer = null;
let deviceFiles = [];

function doc() { return globalThis.document; }
function byId(id) { return doc().getElementById(id); }
function text(key, fallback) { return escapeHtml(tr(key, fallback)); }

function bodyMarkup() {
  const tab = (cls, value, key, fallback) => `<button type="button" class="${cls}" data-value="${value}">${text(key, fallback)}</button>`;
  return '<div class="add-books-sources" role="tablist">'
    + tab('add-books-source-tab', 'library', 'readingLists.fromLibrary', 'From library')
    + tab('add-books-source-tab', 'local', 'readingLists.fromDevice', 'From device')
    + '</div>'
    + '<div id="add-books-source-library" class="add-books-source">'
    + `<input type="search" id="add-books-search-input" class="add-books-search-input" autocomplete="off" maxlength="200" placeholder="${text('readingLists.searchLibraryPlaceholder', 'Search the library…')}">`
    + '<div class="add-books-modes" role="tablist">'
    + tab('add-books-mode-tab', 'all', 'readingLists.allBooks', 'All books')
    + tab('add-books-mode-tab', 'categories', 'filter.category', 'Category')
    + tab('add-books-mode-tab', 'authors', 'filter.author', 'Author')
    + '</div>'
    + '<div id="add-books-results" class="add-books-results"></div>'
    + `<button type="button" id="add-books-load-more" class="btn add-books-load-more" hidden>${text('readingLists.loadMore', 'Load more')}</button>`
    + '</div>'
    + '<div id="add-books-source-local" class="add-books-source" hidden>'
    + '<label class="btn add-books-upload"><i data-lucide="upload"></i>'
    + `<span>${text('readingLists.uploadFromDevice', 'Upload from device')}</span>`
    + '<input type="file" id="add-books-file-input" accept="application/pdf,.pdf" hidden></label>'
    + '<div id="add-books-local-results" class="add-books-results"></div>'
    + '</div>';
}

function ensureBody() {
  const body = byId('add-books-modal-body');
  if (!body) return null;
  if (body.dataset.lang === doc().documentElement.lang && body.firstChild) return body;
  body.dataset.lang = doc().documentElement.lang;
  body.innerHTML = bodyMarkup();
  body.addEventListener('click', onBodyClick);
  byId('add-books-search-input').addEventListener('input', onSearchInput);
  byId('add-books-file-input').addEventListener('change', (event) => addLocalFileToCurrentList(event));
  refreshIcons(body);
  return body;
}

function onBodyClick(event) {
  const target = event.target;
  if (!target || !target.closest) return;
  const source = target.closest('.add-books-source-tab');
  if (source) { switchAddBooksSource(source.dataset.value); return; }
  const modeTab = target.closest('.add-books-mode-tab');
  if (modeTab) { switchAddBooksMode(modeTab.dataset.value); return; }
  if (target.closest('#add-books-load-more')) { loadMoreAddBooksLibrary(); return; }
  if (target.closest('.add-books-back-link')) { browse.drilldown = null; loadModeView(); return; }
  const row = target.closest('.add-books-browse-row');
  if (row) {
    browse.drilldown = { type: browse.mode === 'categories' ? 'category' : 'author', id: row.dataset.id, name: row.textContent };
    loadWorks(true);
    return;
  }
  const add = target.closest('.add-books-add-btn');
  if (!add || add.classList.contains('added')) return;
  if (add.dataset.workId) addBookToCurrentList(add.dataset.workId, add);
  else if (add.dataset.hash) {
    const file = deviceFiles.find((f) => f.hash === add.dataset.hash);
    addLocalItemToCurrentListFromPicker(add.dataset.hash, file ? file.name : add.dataset.hash, file ? file.size : 0, add);
  }
}

export function showAddBooksModal() {
  if (!selectedList()) return;
  const modal = byId('add-books-modal');
  if (!modal || !ensureBody()) return;
  modal.style.display = 'flex';
  modal.classList.add('open');
  switchAddBooksSource('library');
  byId('add-books-search-input').value = '';
  switchAddBooksMode('all');
}

export function closeAddBooksModal() {
  const modal = byId('add-books-modal');
  if (!modal) return;
  modal.style.display = 'none';
  modal.classList.remove('open');
  generation += 1;
}

export function switchAddBooksSource(source) {
  const local = source === 'local';
  for (const tab of doc().querySelectorAll('.add-books-source-tab')) tab.classList.toggle('active', tab.dataset.value === (local ? 'local' : 'library'));
  byId('add-books-source-library').hidden = local;
  byId('add-books-source-local').hidden = !local;
  if (local) drawDeviceFiles();
}

export function switchAddBooksMode(mode) {
  browse.mode = ['all', 'categories', 'authors'].includes(mode) ? mode : 'all';
  browse.drilldown = null;
  browse.offset = 0;
  byId('add-books-search-input').value = '';
  for (const tab of doc().querySelectorAll('.add-books-mode-tab')) tab.classList.toggle('active', tab.dataset.value === browse.mode);
  loadModeView();
}

function results() { return byId('add-books-results'); }
function loadMoreButton() { return byId('add-books-load-more'); }

function showStatus(message, isError = false) {
  const box = results();
  box.innerHTML = '';
  const line = doc().createElement('p');
  line.className = isError ? 'add-books-status add-books-error' : 'add-books-status text-muted';
  line.textContent = message;
  box.append(line);
}

function loadModeView() {
  if (browse.mode === 'all' || browse.drilldown) loadWorks(true);
  else loadBrowseList();
}

async function loadBrowseList() {
  const mine = ++generation;
  loadMoreButton().hidden = true;
  showStatus(tr('books.loadingMore', 'Loading…'));
  const categories = browse.mode === 'categories';
  try {
    const body = await listRequest(categories ? '/api/categories?limit=500' : '/api/authors?limit=500');
    if (mine !== generation) return;
    const rows = Array.isArray(body[categories ? 'categories' : 'authors']) ? body[categories ? 'categories' : 'authors'] : [];
    if (!rows.length) { showStatus(tr('category.noResults', 'No results')); return; }
    results().innerHTML = rows.map((row) => {
      const id = categories ? (row.category_id ?? row.id) : (row.author_id ?? row.id);
      const name = row.name_arabic || row.author_name || row.name || row.slug || '';
      return `<button type="button" class="add-books-browse-row" dir="auto" data-id="${escapeHtml(String(id ?? ''))}">${escapeHtml(name)}</button>`;
    }).join('');
  } catch (error) {
    if (mine === generation) showStatus(failureText(error), true);
  }
}

function inSelectedList(workId) {
  return (appState().readingListAllBooks || []).some((book) => String(book.id) === String(workId));
}

function coverOf(work) {
  if (work.cover_url) return absoluteUrl(String(work.cover_url));
  if (isWorkId(work.work_id)) return absoluteUrl(`/api/works/${work.work_id}/cover`);
  return generateTitleCover(displayTitle(work), displayAuthorName(work));
}

function resultRow({ cover, fallbackCover, title, subtitle, data, added }) {
  const label = escapeHtml(tr('readingLists.addBooks', 'Add to list'));
  return `<div class="add-books-result-row">`
    + `<img class="add-books-result-cover" alt="" loading="lazy" src="${escapeHtml(cover)}" data-fallback="${escapeHtml(fallbackCover)}">`
    + `<div class="add-books-result-text"><span class="add-books-result-title" dir="auto"${urduLangAttribute(title)}>${escapeHtml(title)}</span>`
    + `<span class="add-books-result-author text-muted" dir="auto"${urduLangAttribute(subtitle)}>${escapeHtml(subtitle)}</span></div>`
    + `<button type="button" class="btn btn-ghost add-books-add-btn${added ? ' added' : ''}" ${data} title="${label}" aria-label="${label}">`
    + `<i data-lucide="${added ? 'check' : 'plus'}"></i></button></div>`;
}

function workRow(work) {
  const title = displayTitle(work) || work.title_arabic || '';
  const author = displayAuthorName(work) || work.author_name || '';
  return resultRow({
    cover: coverOf(work), fallbackCover: generateTitleCover(title, author), title, subtitle: author,
    data: `data-work-id="${escapeHtml(String(work.work_id))}"`, added: inSelectedList(work.work_id),
  });
}

/** A cover that cannot be loaded is replaced by the title cover. */
function installCoverFallbacks(box) {
  for (const img of box.querySelectorAll('img.add-books-result-cover:not([data-wired])')) {
    img.dataset.wired = '1';
    img.addEventListener('error', () => {
      if (img.dataset.fallback && img.src !== img.dataset.fallback) img.src = img.dataset.fallback;
    }, { once: true });
  }
}

function drawWorks(works, append) {
  const box = results();
  const valid = works.filter((work) => work && isWorkId(work.work_id));
  if (!append) {
    box.innerHTML = '';
    if (browse.drilldown) {
      box.insertAdjacentHTML('beforeend', '<button type="button" class="add-books-back-link"><i data-lucide="arrow-right"></i><span dir="auto"></span></button>');
      box.querySelector('.add-books-back-link span').textContent = browse.drilldown.name;
    }
    if (!valid.length) {
      box.insertAdjacentHTML('beforeend', `<p class="add-books-status text-muted">${text('category.noResults', 'No results')}</p>`);
    }
  }
  box.insertAdjacentHTML('beforeend', valid.map(workRow).join(''));
  installCoverFallbacks(box);
  refreshIcons(box);
}

async function loadWorks(fresh) {
  const mine = ++generation;
  if (fresh) {
    browse.offset = 0;
    showStatus(tr('books.loadingMore', 'Loading…'));
    loadMoreButton().hidden = true;
  }
  const params = new URLSearchParams({ limit: String(PAGE_SIZE), offset: String(browse.offset) });
  if (browse.drilldown && browse.drilldown.type === 'category') params.set('cat', browse.drilldown.id);
  if (browse.drilldown && browse.drilldown.type === 'author') params.set('author', browse.drilldown.id);
  let body;
  try {
    body = await listRequest('/api/works?' + params);
  } catch (error) {
    if (mine === generation && fresh) showStatus(failureText(error), true);
    return;
  }
  if (mine !== generation) return;
  const works = Array.isArray(body.works) ? body.works : [];
  browse.total = Number.isFinite(Number(body.total)) ? Number(body.total) : works.length;
  browse.offset += works.length;
  drawWorks(works, !fresh);
  loadMoreButton().hidden = !(works.length > 0 && browse.offset < browse.total);
}

export function loadMoreAddBooksLibrary() {
  return loadWorks(false);
}

function onSearchInput() {
  clearTimeout(searchTimer);
  searchTimer = setTimeout(async () => {
    const query = byId('add-books-search-input').value.trim();
    if (!query) { loadModeView(); return; }
    const mine = ++generation;
    loadMoreButton().hidden = true;
    try {
      const body = await listRequest('/api/works?' + new URLSearchParams({ q: query, limit: String(PAGE_SIZE) }));
      if (mine !== generation) return;
      const saved = browse.drilldown;
      browse.drilldown = null;
      drawWorks(Array.isArray(body.works) ? body.works : [], false);
      browse.drilldown = saved;
    } catch (error) {
      if (mine === generation) showStatus(failureText(error), true);
    }
  }, SEARCH_DELAY_MS);
}

function markAdded(button) {
  if (!button) return;
  button.classList.add('added');
  button.innerHTML = '<i data-lucide="check"></i>';
  refreshIcons(button);
}

/** Adds a library work to the selected list. */
export async function addBookToCurrentList(workId, button) {
  const list = selectedList();
  if (!list || !isWorkId(workId)) return false;
  if (button) button.disabled = true;
  try {
    await addWorkToList(list.list_id, workId);
  } catch (error) {
    showToast(failureText(error), 'error');
    return false;
  } finally {
    if (button) button.disabled = false;
  }
  markAdded(button);
  showToast(tr('readingLists.savedToast', 'Saved to list'), 'success');
  reloadReadingLists().catch(() => {});
  return true;
}

async function drawDeviceFiles() {
  const box = byId('add-books-local-results');
  if (!box) return;
  const list = selectedList();
  try {
    deviceFiles = await listDeviceFiles();
  } catch (error) {
    box.innerHTML = '<p class="add-books-status add-books-error"></p>';
    box.firstChild.textContent = failureText(error);
    return;
  }
  if (!deviceFiles.length) {
    box.innerHTML = `<p class="add-books-status text-muted">${text('readingLists.noLocalBooks', 'No books are saved on this device')}</p>`;
    return;
  }
  const attached = new Set(list ? deviceItemsOf(list.list_id).map((item) => item.hash) : []);
  box.innerHTML = deviceFiles.map((file) => {
    const cover = file.coverDataUrl || generateTitleCover(file.name, '');
    return resultRow({
      cover, fallbackCover: generateTitleCover(file.name, ''), title: file.name,
      subtitle: `${(file.size / (1024 * 1024)).toFixed(2)} MB`,
      data: `data-hash="${escapeHtml(file.hash)}"`, added: attached.has(file.hash),
    });
  }).join('');
  installCoverFallbacks(box);
  refreshIcons(box);
}

function afterDeviceChange() {
  const list = selectedList();
  if (list) appState().readingListAllLocalItems = deviceItemsOf(list.list_id);
  loadSelectedListBooks().catch(() => {});
}

export function addLocalItemToCurrentListFromPicker(hash, name, size, button) {
  const list = selectedList();
  if (!list) return false;
  const file = deviceFiles.find((f) => f.hash === hash) || { hash, name, size, ts: Date.now() };
  addDeviceItem(list.list_id, { ...file, ts: Date.now() });
  markAdded(button);
  showToast(tr('readingLists.savedToast', 'Saved to list'), 'success');
  afterDeviceChange();
  return true;
}

/** A PDF chosen on the device: saved offline, attached to the list, then given its cover. */
export async function addLocalFileToCurrentList(event) {
  const input = event && event.target;
  const file = input && input.files && input.files[0];
  const list = selectedList();
  if (!file || !list) return false;
  try {
    showToast(tr('readingLists.uploading', 'Uploading…'), 'info');
    const item = await saveDeviceFile(file);
    if (!item) {
      showToast(tr('readingLists.genericError', 'Something went wrong. Please try again.'), 'error');
      return false;
    }
    addDeviceItem(list.list_id, item);
    showToast(tr('readingLists.savedToast', 'Saved to list'), 'success');
    await drawDeviceFiles();
    afterDeviceChange();
    const cover = await takeDeviceFileCover(file, item.hash).catch(() => null);
    if (cover) {
      setDeviceItemCover(list.list_id, item.hash, cover);
      await drawDeviceFiles();
      afterDeviceChange();
    }
    return true;
  } catch (error) {
    showToast(failureText(error), 'error');
    return false;
  } finally {
    if (input) input.value = '';
  }
}
