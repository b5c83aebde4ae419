// The two building blocks of every book list: the row ("bar" mode) and the
// card ("grid" mode). Built as markup with every outside text escaped; the
// behaviour (buttons, covers, popovers) is attached by the list renderer.
import { absoluteUrl } from '../../shared/platform.js';
import { escapeHtml, tr } from '../../shared/utils.js';
import { urduLangAttribute } from '../../shared/script-lang.js';
import { buildRouteUrl } from '../route-url.js';
import { displayAuthorName, displayCategoryName, displayTitle, languageFilterValue } from './display-records.js';
import { generateTitleCover } from './title-cover.js';

/** Columns each list leaves out, by container id. */
/** The attributes the icons of rows and cards are drawn with. */
export const ROW_ICON_ATTRS = Object.freeze({ stroke: 'currentColor', 'stroke-width': 1.5, width: 18, height: 18 });

export const OMITTED_COLUMNS = Object.freeze({
  'author-books-list-container': Object.freeze(['author', 'death']),
  'category-books-list-container': Object.freeze(['category']),
});

export function omittedColumnsFor(containerId) {
  return OMITTED_COLUMNS[containerId] || [];
}

const SAFE_SLUG = /^[A-Za-z0-9._~-]+$/;

export function bookIdOf(record) {
  const r = record || {};
  const id = r.id !== undefined && r.id !== null && r.id !== '' ? r.id : r.work_id;
  return id === undefined || id === null ? '' : String(id);
}

/** "/books/" and the slug when it is plain ASCII, else the work id. */
export function bookRoute(record) {
  const slug = record && record.slug ? String(record.slug) : '';
  return '/books/' + (SAFE_SLUG.test(slug) ? slug : encodeURIComponent(bookIdOf(record)));
}

function filled(value) {
  return value !== undefined && value !== null && String(value) !== '';
}

/** The record's cover addresses: primary, server (by id), in fallback order. */
export function coverSources(record) {
  const r = record || {};
  const raw = filled(r.cover_url) ? String(r.cover_url) : filled(r.thumbnail_url) ? String(r.thumbnail_url) : '';
  // A server-relative cover path is fetched from the server, not from the page's origin.
  const primary = raw.startsWith('/') && !raw.startsWith('//') ? absoluteUrl(raw) : raw;
  const id = bookIdOf(r);
  const server = id ? absoluteUrl('/api/works/' + encodeURIComponent(id) + '/cover') : '';
  return { primary, server };
}

export function isSavedOffline(record) {
  const saved = globalThis.window && globalThis.window._opfsCachedIds;
  return Boolean(saved && typeof saved.has === 'function' && saved.has(bookIdOf(record)));
}

function volumeCount(record) {
  if (!record || !record.is_multi_volume || record.is_multi_volume === 'false') return 0;
  const n = Number(record.total_volume_count);
  return Number.isFinite(n) && n > 0 ? n : 0;
}

function texts(record) {
  return {
    title: displayTitle(record),
    author: displayAuthorName(record) || tr('book.unknownAuthor', 'Unknown author'),
    category: displayCategoryName(record) || tr('book.genericCategory', 'General'),
    death: filled(record.author_death_hijri) ? String(record.author_death_hijri) : '',
  };
}

// The language keys of the book scripts a row can name.
const SCRIPT_KEYS = Object.freeze({
  arabic: ['filter.arabic', 'Arabic'],
  urdu: ['filter.urdu', 'Urdu'],
  english: ['filter.english', 'English'],
  persian: ['filter.persian', 'Persian'],
  bilingual: ['filter.bilingual', 'Bilingual'],
});

/** The name of the language the book is written in, in the interface language. */
export function scriptLabel(record) {
  const value = record && record.language ? languageFilterValue(String(record.language)) : '';
  const entry = Object.hasOwn(SCRIPT_KEYS, value) ? SCRIPT_KEYS[value] : null;
  return entry ? tr(entry[0], entry[1]) : '';
}

function attr(name, value) {
  return ` ${name}="${escapeHtml(value)}"`;
}

/** The first cover shown and what its fallback needs to know. */
function coverImageAttributes(record, coverTitle, coverAuthor) {
  const { primary, server } = coverSources(record);
  const first = primary || server;
  const titleCover = first ? '' : generateTitleCover(coverTitle, coverAuthor);
  return attr('src', first || titleCover)
    + attr('data-primary-cover', primary)
    + attr('data-server-cover', server)
    + attr('data-cover-title', coverTitle || '')
    + attr('data-cover-author', coverAuthor || '');
}

function button(cls, icon, titleKey, titleFallback, labelKey, labelFallback, extra = '') {
  const title = tr(titleKey, titleFallback);
  const label = tr(labelKey, labelFallback);
  return `<button type="button" class="book-action-btn ${cls}"${attr('title', title)}${attr('aria-label', title)}`
    + `${attr('data-volabel', label)}${extra}><i data-lucide="${icon}"></i></button>`;
}

// Copies in the popover carry their short label as visible text.
function labelled(html) {
  return html
    .replace(/class="book-action-btn /g, 'class="book-action-btn book-more-primary ')
    .replace(/data-volabel="([^"]*)"([^>]*)><i data-lucide="([^"]*)"><\/i><\/button>/g,
      'data-volabel="$1"$2><i data-lucide="$3"></i><span class="book-more-label">$1</span></button>');
}

function saveButton(record) {
  const id = bookIdOf(record);
  const manager = globalThis.window && globalThis.window.storageManager;
  if (isSavedOffline(record)) {
    return button('book-opfs-btn cached', 'check', 'book.opfsRemoveTitle', 'Remove from offline storage',
      'filter.colOffline', 'Save Offline', attr('data-book-id', id));
  }
  if (manager) {
    return button('book-opfs-btn', 'hard-drive', 'book.opfsSaveTitle', 'Save for offline reading',
      'filter.colOffline', 'Save Offline', attr('data-book-id', id));
  }
  return button('book-opfs-btn', 'hard-drive', 'book.opfsUnavailableTitle', 'Offline storage is not available',
    'filter.colOffline', 'Save Offline', attr('data-book-id', id) + ' disabled');
}

function readButton() {
  return button('book-read-btn', 'book-open', 'book.readTitle', 'Read', 'filter.colRead', 'Read');
}

function readLaterButton(record) {
  return button('book-readlater-btn', 'bookmark', 'book.readLaterTitle', 'Read later', 'filter.colReadLater', 'Read Later',
    attr('data-work-id', bookIdOf(record)));
}

function addToListButton(record) {
  return button('book-addlist-btn', 'list-plus', 'readingLists.addBooks', 'Add to list', 'readingLists.addBooks', 'Add to list',
    attr('data-work-id', bookIdOf(record)));
}

// The desktop build has no download button; the website build adds it here.
function downloadButton() {
  return '';
}

function moreButton() {
  const title = tr('book.moreOptionsTitle', 'More options');
  return `<button type="button" class="book-action-btn book-more-btn" aria-haspopup="true" aria-expanded="false"`
    + `${attr('title', title)}${attr('aria-label', title)}><i data-lucide="more-horizontal"></i></button>`;
}

/**
 * The More popover of a row (`withRead`) or a card: copies of the actions
 * with their labels shown, and Add to list. Built when it first opens, not
 * with the row: a list draws hundreds of rows and a reader opens few
 * popovers, and the hidden copies were half of a row's markup.
 */
export function morePopoverHtml(record, withRead) {
  const copies = (withRead ? readButton() : '') + saveButton(record) + readLaterButton(record) + addToListButton(record) + downloadButton();
  return `<div class="book-more-popover" role="menu" hidden>${labelled(copies)}</div>`;
}

function actions(record, cls) {
  return `<div class="${cls}">${readButton()}${saveButton(record)}${readLaterButton(record)}${downloadButton()}`
    + `<div class="book-more-wrap">${moreButton()}</div></div>`;
}

/** Data the action buttons read back, kept on the row or card itself. */
function bookDataAttributes(record, title) {
  return attr('data-book-id', bookIdOf(record))
    + attr('data-slug', record.slug || '')
    + attr('data-multi-volume', volumeCount(record) > 0 || record.is_multi_volume === true ? 'true' : 'false')
    + attr('data-title', title)
    + attr('data-publisher-count', Number(record.publisher_count) > 0 ? String(record.publisher_count) : '1');
}

function titleLink(route, cls, content, tooltip) {
  return `<a class="${cls}" dir="auto"${urduLangAttribute(tooltip)}${attr('href', buildRouteUrl(route))}${attr('data-route', route)}${attr('title', tooltip)}>${content}</a>`;
}

/** @param {object} record a book display record @param {string[]} [omit] columns left out */
export function bookRowHtml(record, omit = []) {
  const r = record || {};
  const { title, author, category, death } = texts(r);
  const n = volumeCount(r);
  const suffix = n ? `(${n} أجزاء)` : '';
  const coverTitle = r.title || r.title_arabic || '';
  const coverAuthor = r.author || r.author_name || '';
  const showAuthor = !omit.includes('author');
  const showDeath = !omit.includes('death') && death;
  let authorCell = '';
  if (showAuthor) {
    authorCell = `<div class="book-row-author" dir="auto"${urduLangAttribute(author)}><span class="book-row-author-name">${escapeHtml(author)}</span>`
      + (showDeath ? ` <span class="book-row-death text-muted">(${escapeHtml(death)})</span>` : '')
      + (filled(r.editor_names) ? `<div class="book-row-editors">${escapeHtml(r.editor_names)}</div>` : '')
      + '</div>';
  }
  const categoryCell = omit.includes('category') ? '' : `<div class="book-row-category" dir="auto"${urduLangAttribute(category)}>${escapeHtml(category)}</div>`;
  const titleContent = escapeHtml(title) + (suffix ? ` <span class="book-row-volumes text-muted">${escapeHtml(suffix)}</span>` : '');
  const script = scriptLabel(r);
  // Two lines: the title with the book's script, then author, death year and category.
  return `<div class="book-row"${bookDataAttributes(r, title)}>`
    + `<div class="book-row-thumb-icon"><img class="book-row-thumb-img" loading="lazy" decoding="async" alt=""${coverImageAttributes(r, coverTitle, coverAuthor)}></div>`
    + `<div class="book-row-main">${titleLink(bookRoute(r), 'book-row-title', titleContent, suffix ? `${title} ${suffix}` : title)}`
    + (script ? `<span class="book-row-lang">${escapeHtml(script)}</span>` : '') + '</div>'
    + `<div class="book-row-meta">${authorCell}${categoryCell}</div>`
    + actions(r, 'book-row-actions')
    + '</div>';
}

export function bookCardHtml(record, omit = []) {
  const r = record || {};
  const { title, author, category, death } = texts(r);
  const n = volumeCount(r);
  const shownTitle = n ? `${title} (${n})` : title;
  const showAuthor = !omit.includes('author');
  const showDeath = !omit.includes('death');
  let authorRow = '';
  if (showAuthor || showDeath) {
    authorRow = '<div class="book-card-author-row">'
      + (showAuthor ? `<span class="book-card-author" dir="auto"${urduLangAttribute(author)}>${escapeHtml(author)}</span>` : '')
      + (showAuthor && showDeath ? '<span class="book-card-sep"> · </span>' : '')
      + (showDeath ? `<span class="book-card-death">${escapeHtml(death || '—')}</span>` : '')
      + '</div>';
  }
  const categoryRow = omit.includes('category') ? '' : `<div class="book-card-category" dir="auto"${urduLangAttribute(category)}>${escapeHtml(category)}</div>`;
  return `<div class="book-card"${bookDataAttributes(r, title)}>`
    + `<div class="book-card-cover-wrapper"><img class="book-card-cover" loading="lazy" decoding="async" alt=""${coverImageAttributes(r, title, author)}></div>`
    + '<div class="book-card-body">'
    + titleLink(bookRoute(r), 'book-card-title book-card-link', escapeHtml(shownTitle), shownTitle)
    + authorRow + categoryRow
    + actions(r, 'book-card-actions')
    + '</div></div>';
}

function elementFrom(html) {
  const template = globalThis.document.createElement('template');
  template.innerHTML = html;
  return template.content.firstElementChild;
}

export function createBookRow(record, omit = []) {
  return elementFrom(bookRowHtml(record, omit));
}

export function createBookCard(record, omit = []) {
  return elementFrom(bookCardHtml(record, omit));
}
