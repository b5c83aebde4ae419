// The book page (route /books/<slug or id>, `screen-book`): a work's cover,
// details, volumes and actions. Drawn from the server's work record; when the
// server cannot answer, from what the device knows (the saved-book index and
// the local catalogue), without volumes.
import { escapeHtml, refreshIcons, tr } from '../../shared/utils.js';
import { isUrduText } from '../../shared/script-lang.js';
import { displayAuthorName, displayTitle } from '../catalog/display-records.js';
import { sizeText } from './size-text.js';
import { fetchWork } from './book-open.js';
import { cancelSaveFromButton, readyStorageManager } from '../offline/save-flows.js';

const page = () => globalThis.window;
const doc = () => globalThis.document;

let latestRequest = null;
let shownWork = null;

function content() { return doc().getElementById('book-page-content'); }

const filled = (v) => v !== undefined && v !== null && v !== '';
const langAttr = (text) => (isUrduText(text) ? ' lang="ur"' : '');

function workIdOf(work) { return filled(work.work_id) ? work.work_id : work.id; }

function volumesOf(work, fallback) {
  if (Array.isArray(work.volumes)) return work.volumes;
  return Array.isArray(fallback) ? fallback : [];
}

function isMultiVolume(work, volumes) {
  return Boolean(work.is_multi_volume && work.is_multi_volume !== 'false') || volumes.length > 1;
}

function isSaved(work) {
  const saved = page()._opfsCachedIds;
  return Boolean(saved && saved.has && saved.has(String(workIdOf(work))));
}

// --- looking the book up on the device when the server cannot answer -------

async function deviceRecord(value) {
  let saved = null;
  const manager = page().storageManager;
  if (manager && manager.isReady) {
    try {
      const books = await manager.listOfflineBooks();
      saved = books.find((b) => String(b.bookId) === value || (b.slug && b.slug === value)) || null;
    } catch (err) {
      console.warn('book-page: offline library lookup failed:', err && err.message ? err.message : err);
    }
  }
  const leading = /^(\d+)(?:-|$)/.exec(value);
  const numericId = leading ? Number(leading[1]) : saved && /^\d+$/.test(String(saved.bookId)) ? Number(saved.bookId) : null;
  if (numericId !== null && page().catalogStore) {
    try {
      const [row] = await page().catalogStore.getWorks([numericId]);
      if (row) return row;
    } catch (err) {
      console.warn('book-page: offline catalogue lookup failed:', err && err.message ? err.message : err);
    }
  }
  if (!saved) return null;
  return {
    work_id: numericId ?? saved.bookId, title_arabic: saved.title, author_name: saved.author, author_death_hijri: saved.deathYear,
    category_name: saved.category, language: saved.language, slug: saved.slug || value,
    is_multi_volume: saved.isMultiVolume, total_volume_count: saved.volumes ?? null,
  };
}

// --- drawing ---------------------------------------------------------------

function metaRows(work, volumes) {
  const rows = [];
  const add = (key, fallback, value) => { if (filled(value)) rows.push([tr(key, fallback), String(value)]); };
  add('filter.category', 'Category', work.category_name);
  add('filter.century', 'Century', work.century_label);
  if (filled(work.language)) {
    const code = String(work.language);
    const named = tr('filter.' + code, '');
    add('filter.language', 'Language', named || code.charAt(0).toUpperCase() + code.slice(1));
  }
  add('book.publisher', 'Publisher', work.publisher_name);
  add('book.editor', 'Editor', filled(work.editor_name) ? work.editor_name : Array.isArray(work.editor_names) ? work.editor_names.join('، ') : work.editor_names);
  add('filter.colVolume', 'Volumes', filled(work.total_volume_count) ? work.total_volume_count : work.total_volumes);
  const pages = volumes.reduce((sum, v) => sum + (Number(v.page_count) || 0), 0);
  if (pages > 0) add('book.pagesLabel', 'Pages', pages);
  add('book.sizeLabel', 'Size', sizeText(volumes.reduce((sum, v) => sum + (Number.parseInt(v.file_size_bytes, 10) || 0), 0)));
  return rows;
}

function volumeList(volumes) {
  if (volumes.length <= 1) return '';
  const items = [...volumes].sort((a, b) => Number(a.volume_number) - Number(b.volume_number)).map((v) => {
    const detail = [v.volume_content, Number(v.page_count) > 0 ? `${v.page_count} ${tr('book.pages', 'pages')}` : ''].filter(Boolean).join(' — ');
    return `<li class="book-page-volume"><span class="book-page-vol-num">${escapeHtml(tr('picker.volumeButtonNoTitle', 'Volume {{number}}', { number: v.volume_number }))}</span>`
      + (detail ? `<span class="book-page-vol-detail"${langAttr(detail)}>${escapeHtml(detail)}</span>` : '') + '</li>';
  }).join('');
  return `<section class="book-page-section"><h3>${escapeHtml(tr('filter.colVolume', 'Volumes'))}</h3><ul class="book-page-volumes">${items}</ul></section>`;
}

function saveButtonHtml(work) {
  const manager = page().storageManager;
  const saved = isSaved(work);
  const title = saved ? tr('book.opfsRemoveTitle', 'Remove from offline storage') : manager ? tr('book.opfsSaveTitle', 'Save for offline reading') : tr('book.opfsUnavailableTitle', 'Offline storage is not available');
  const label = saved ? tr('book.opfsSavedTitle', 'Available offline') : tr('filter.colOffline', 'Save Offline');
  return `<button type="button" id="book-page-offline" class="btn book-page-offline${saved ? ' cached' : ''}" data-book-id="${escapeHtml(String(workIdOf(work)))}"`
    + ` title="${escapeHtml(title)}" aria-label="${escapeHtml(title)}"${manager ? '' : ' disabled'}><i data-lucide="${saved ? 'check' : 'hard-drive'}"></i><span>${escapeHtml(label)}</span></button>`;
}

function draw(work, volumes) {
  shownWork = { work, volumes };
  const title = displayTitle(work) || work.title_arabic || work.title_urdu || work.title_latin || tr('book.fallbackTitle', 'Untitled');
  const author = filled(work.author_name) ? displayAuthorName(work) || work.author_name : '';
  const cover = work.cover_url || work.thumbnail_url;
  const authorHref = work.author_slug ? '/authors/' + encodeURIComponent(work.author_slug) : '/library/authors';
  const back = page().history && page().history.length > 1
    ? `<button type="button" class="btn btn-ghost book-page-back" id="book-page-back"><i data-lucide="arrow-left"></i><span>${escapeHtml(tr('book.back', 'Back'))}</span></button>` : '';
  const queue = `<button type="button" class="btn reading-queue-btn book-page-queue" title="${escapeHtml(tr('tabs.openBooks', 'Open Books'))}" aria-label="${escapeHtml(tr('tabs.openBooks', 'Open Books'))}">`
    + `<i data-lucide="book-open"></i><span>${escapeHtml(tr('tabs.openBooks', 'Open Books'))}</span><span class="reading-queue-count"></span></button>`;
  const meta = metaRows(work, volumes).map(([k, v]) => `<dt>${escapeHtml(k)}</dt><dd${langAttr(v)}>${escapeHtml(v)}</dd>`).join('');
  content().innerHTML = `<article class="book-page" data-book-id="${escapeHtml(String(workIdOf(work)))}">${back}`
    + '<header class="book-page-header">'
    + (cover ? `<img class="book-page-cover" id="book-page-cover" loading="eager" src="${escapeHtml(String(cover))}" alt="${escapeHtml(title)}">` : '')
    + '<div class="book-page-heading">'
    + `<h2 class="book-page-title" id="book-page-title"${langAttr(title)}>${escapeHtml(title)}</h2>`
    + (author ? `<p class="book-page-author"><a href="${escapeHtml(authorHref)}" class="book-page-author-link"${langAttr(author)}>${escapeHtml(author)}</a>`
      + (filled(work.author_death_hijri) ? ` <span class="book-page-death">${escapeHtml(String(work.author_death_hijri))} AH</span>` : '') + '</p>' : '')
    + (filled(work.description) ? `<p class="book-page-description"${langAttr(work.description)}>${escapeHtml(String(work.description))}</p>` : '')
    + '<div class="book-page-actions">'
    + `<button type="button" id="book-page-read" class="btn btn-primary book-page-read"><i data-lucide="book-open"></i><span>${escapeHtml(tr('filter.colRead', 'Read'))}</span></button>`
    + saveButtonHtml(work)
    + `<button type="button" id="book-page-readlater" class="btn book-page-readlater book-readlater-btn" data-work-id="${escapeHtml(String(workIdOf(work)))}"><i data-lucide="bookmark"></i><span>${escapeHtml(tr('filter.colReadLater', 'Read Later'))}</span></button>`
    + `<button type="button" id="book-page-addlist" class="btn book-page-addlist"><i data-lucide="list-plus"></i><span>${escapeHtml(tr('readingLists.addBooks', 'Add to list'))}</span></button>`
    + queue
    + '</div></div></header>'
    + (meta ? `<section class="book-page-section"><h3>${escapeHtml(tr('book.details', 'Details'))}</h3><dl class="book-page-meta">${meta}</dl></section>` : '')
    + volumeList(volumes)
    + '</article>';
  const landing = doc().getElementById('ssr-landing');
  if (landing) landing.remove();
  wire(work, volumes);
  // The open-books button opens the reader through the reading queue's own click handler; here it gets its count.
  if (typeof page().refreshOpenBooksCount === 'function') page().refreshOpenBooksCount();
  if (typeof page().refreshReadLaterButtonStates === 'function') page().refreshReadLaterButtonStates(content());
  refreshIcons(content());
}

function drawNotFound() {
  shownWork = null;
  const landing = doc().getElementById('ssr-landing');
  if (landing) landing.remove();
  content().innerHTML = `<div class="book-page book-page-not-found"><h2>${escapeHtml(tr('book.notFound', 'This book is not available'))}</h2>`
    + `<a href="/library" class="btn btn-primary">${escapeHtml(tr('nav.library', 'Library'))}</a></div>`;
}

function wire(work, volumes) {
  const root = content();
  const id = workIdOf(work);
  const back = root.querySelector('#book-page-back');
  if (back) back.addEventListener('click', () => page().history.back());
  const authorLink = root.querySelector('.book-page-author-link');
  if (authorLink && Number(work.primary_author_id) > 0) {
    authorLink.addEventListener('click', (event) => {
      if (event.button !== 0 || event.ctrlKey || event.metaKey || event.shiftKey || event.altKey) return;
      event.preventDefault();
      page().navigateToPath('/library/authors');
      const year = Number.parseInt(work.author_death_hijri, 10);
      if (typeof page().selectAuthorById === 'function') page().selectAuthorById(Number(work.primary_author_id), work.author_name, Number.isFinite(year) ? year : null);
    });
  }
  root.querySelector('#book-page-read').addEventListener('click', () => {
    if (typeof page().handleBookRead !== 'function') {
      page().showToast(tr('common.error', 'Unable to open the reader'), 'error');
      return;
    }
    page().handleBookRead(id, work.slug || String(id), isMultiVolume(work, volumes), displayTitle(work) || work.title_arabic, work.publisher_count || 1);
  });
  root.querySelector('#book-page-offline').addEventListener('click', (event) => onSaveClick(event.currentTarget, work, volumes));
  root.querySelector('#book-page-readlater').addEventListener('click', (event) => {
    if (typeof page().toggleReadLater === 'function') page().toggleReadLater(id, event.currentTarget);
    else page().showToast(tr('common.notAvailableYet', 'This is not available in this version yet.'), 'info');
  });
  root.querySelector('#book-page-addlist').addEventListener('click', () => {
    if (typeof page().showAddToListPicker === 'function') page().showAddToListPicker(id);
    else page().showToast(tr('common.notAvailableYet', 'This is not available in this version yet.'), 'info');
  });
}

async function onSaveClick(button, work, volumes) {
  if (cancelSaveFromButton(button)) return;
  if (button.disabled || !(await readyStorageManager())) return;
  const id = workIdOf(work);
  const multi = isMultiVolume(work, volumes);
  if (button.classList.contains('cached')) {
    page().handleRemoveOffline(String(id), button, { multiVolume: multi });
  } else if (multi && volumes.length > 1) {
    page().showVolumePicker(id, work.slug, displayTitle(work) || work.title_arabic, volumes, 'offline', { book: work, btn: button });
  } else {
    button.disabled = true;
    page().showToast(tr('opfs.saveProgress', 'Saving to offline library…'), 'info');
    page().handleSaveOffline(String(id), work, button);
  }
}

/** Shows the book page of a slug or id. Only the latest of quick successive calls is drawn. */
export async function loadBookPage(value) {
  const request = String(value ?? '');
  latestRequest = request;
  content().innerHTML = `<div class="book-page-loading"><i data-lucide="loader-2" class="spin"></i><span>${escapeHtml(tr('spinner.loading', 'Loading...'))}</span></div>`;
  refreshIcons(content());
  if (typeof page().scrollTo === 'function') page().scrollTo(0, 0);
  try {
    const body = await page().apiFetch('/api/works/' + encodeURIComponent(request));
    if (latestRequest !== request) return;
    const work = body && body.work && typeof body.work === 'object' ? body.work : body;
    if (!work || typeof work !== 'object') throw new Error('the server sent no work');
    draw(work, volumesOf(work, body && body.volumes));
  } catch (err) {
    const record = await deviceRecord(request);
    if (latestRequest !== request) return;
    if (record) {
      console.warn('book-page: ' + request + ' shown from on-device data, the API failed:', err && err.message ? err.message : err);
      draw(record, []);
    } else {
      drawNotFound();
    }
  }
}

/** Redraws the page in place (a language switch), keeping what is shown. */
export function redrawBookPage() {
  if (shownWork) draw(shownWork.work, shownWork.volumes);
}

export { fetchWork };
