// The library's "recent books" tab: the whole history of opened books with
// its filters, and the entry points that record and clear that history.
import { escapeHtml, showToast, tr } from '../../shared/utils.js';
import { displayAuthorName, displayCategoryName } from '../catalog/display-records.js';
import { handleSaveOfflineClick } from '../catalog/book-actions.js';
import { drawShelfItems, readButtonHtml, wireShelf } from './offline-rows.js';
import { centuryOfYear } from './offline-shelf-model.js';
import { clearRecentRange, readRecentHistory, recordRecentBook } from './recent-history.js';
import { renderOfflineRecentBooks } from './offline-shelves.js';

function win() { return globalThis.window; }
function doc() { return globalThis.document; }
function byId(id) { return doc().getElementById(id); }
function state() { return win().AppState || (win().AppState = {}); }
function value(id, neutral) { const el = byId(id); return el && el.value !== '' ? el.value : neutral; }
function text(v) { return v === undefined || v === null ? '' : String(v); }

function saveButtonHtml(record) {
  const id = escapeHtml(record.id);
  const saved = win()._opfsCachedIds instanceof Set && win()._opfsCachedIds.has(String(record.id));
  const manager = win().storageManager;
  const [cls, icon, key, fallback, disabled] = saved
    ? ['book-opfs-btn cached', 'check', 'book.opfsRemoveTitle', 'Remove from offline storage', '']
    : manager ? ['book-opfs-btn', 'hard-drive', 'book.opfsSaveTitle', 'Save for offline reading', '']
      : ['book-opfs-btn', 'hard-drive', 'book.opfsUnavailableTitle', 'Offline storage is not available', ' disabled'];
  const title = escapeHtml(tr(key, fallback));
  return `<button type="button" class="book-action-btn ${cls}" data-book-id="${id}" title="${title}" aria-label="${title}"`
    + ` data-volabel="${escapeHtml(tr('filter.colOffline', 'Save Offline'))}"${disabled}><i data-lucide="${icon}"></i></button>`;
}

/** The display name of the id chosen in a filter menu, from the page's filter lists. */
function chosenName(listName, id, display) {
  if (!id || id === '0') return null;
  const item = (state()[listName] || []).find((entry) => String(entry && (entry.category_id ?? entry.author_id)) === String(id));
  return item ? display(item) : String(id);
}

export function recentShelfEntries(history = readRecentHistory()) {
  const query = value('recent-books-search-input', '').trim().toLowerCase();
  const century = value('recent-books-century', '0');
  const category = chosenName('filterCategoriesList', value('recent-books-category', '0'),
    (c) => displayCategoryName({ category_name: c.name_arabic, category_name_urdu: c.name_urdu }));
  const author = chosenName('filterAuthorsList', value('recent-books-author', '0'),
    (a) => displayAuthorName({ name_arabic: a.name_arabic, name_urdu: a.name_urdu, name_latin: a.name_latin }));
  const language = value('recent-books-language', 'all');
  return history.filter((entry) => {
    if (query && !`${text(entry.title)} ${text(entry.author)}`.toLowerCase().includes(query)) return false;
    if (century !== '0' && String(centuryOfYear(entry.death_year_hijri)) !== century) return false;
    if (category !== null && text(entry.category) !== category) return false;
    if (author !== null && text(entry.author) !== author) return false;
    if (language !== 'all' && (text(entry.language) || 'arabic') !== language) return false;
    return true;
  });
}

export function renderRecentBooksShelf() {
  const history = readRecentHistory();
  const list = recentShelfEntries(history);
  const container = byId('recent-books-list-container');
  const empty = byId('recent-books-empty-state');
  if (empty) {
    empty.hidden = list.length > 0;
    const line = empty.querySelector('.recent-empty-text');
    if (line) {
      const key = history.length > 0 ? 'books.emptyDesc' : 'recent.emptyText';
      line.setAttribute('data-i18n', key);
      line.textContent = tr(key, history.length > 0 ? 'Try changing the search or the filters.' : 'Books you open will appear here');
    }
  }
  if (!container) return;
  if (list.length === 0) { container.innerHTML = ''; return; }
  wireShelf(container, (item, button, kind) => {
    if (kind === 'save' && button) {
      handleSaveOfflineClick({ id: item.record.id, slug: item.record.slug, multiVolume: item.record.is_multi_volume, title: item.record.title, record: item.record }, button);
    } else if (kind === 'read' && typeof win().handleBookRead === 'function') {
      win().handleBookRead(null, item.record.slug, false, item.record.title);
    }
  });
  drawShelfItems(container, list.map((entry) => ({
    record: {
      id: text(entry.id), title: text(entry.title), author: text(entry.author), category: text(entry.category), slug: text(entry.slug),
      language: text(entry.language) || 'arabic', author_death_hijri: text(entry.death_year_hijri), thumbnail_url: text(entry.thumbnail_url),
      cover_url: text(entry.cover_url), is_multi_volume: entry.is_multi_volume === true, total_volume_count: Number(entry.volumes) || 1,
    },
  })), [], (item) => saveButtonHtml(item.record) + readButtonHtml());
}

export function addToRecentBooks(id, title, slug, details) {
  if (!recordRecentBook(id, title, slug, details)) return;
  renderRecentBooksShelf();
  renderOfflineRecentBooks();
}

export function clearRecentHistory(range = 'all') {
  if (!clearRecentRange(range)) return;
  renderRecentBooksShelf();
  renderOfflineRecentBooks();
  showToast(tr('recent.clearedSuccess', 'History cleared'), 'success');
}
