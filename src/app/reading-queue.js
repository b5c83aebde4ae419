// The reading queue (desktop build only): reading a book, or opening a saved
// one, does not leave the library; the book becomes a tab of the reader's
// tab session, and an "Open Books" button with a count opens the reader with
// every queued book at once. The queue IS the reader's session record, read
// and trimmed by the same rules the reader applies.
import { BUILD_PLATFORM } from '../shared/build-constants.js';
import { escapeHtml, tr } from '../shared/utils.js';
import { READER_DOC } from '../reader/reader-url.js';
import {
  TAB_SESSION_KEY, cleanSource, parseTabSession, sameSource, serializeTabSession, trimTabs,
} from '../reader/tab-session.js';

const LOG = '[reading-queue]';
const IS_DESKTOP = BUILD_PLATFORM === 'desktop';

function page() { return globalThis.window; }

/** The count last drawn on the buttons: rows drawn later start with it. */
let shownCount = 0;

/**
 * The session record; an empty record when there is none or it is
 * unreadable; undefined when session storage cannot be read.
 */
export function readReaderSession({ storage } = {}) {
  let text;
  try {
    text = (storage ?? page().sessionStorage).getItem(TAB_SESSION_KEY);
  } catch (error) {
    console.warn(`${LOG} sessionStorage unavailable:`, error);
    return undefined;
  }
  const { record, problem } = parseTabSession(text, { activeFallback: 'none' });
  if (problem === 'unreadable') console.warn(`${LOG} unreadable reader session, starting a new one:`, String(text).slice(0, 80));
  return record;
}

export function writeReaderSession(record, { storage } = {}) {
  try {
    (storage ?? page().sessionStorage).setItem(TAB_SESSION_KEY, serializeTabSession(record));
    return true;
  } catch (error) {
    console.warn(`${LOG} could not save the reader session:`, error);
    return false;
  }
}

/**
 * Adds a book as a reader tab, or makes its tab the active one.
 * @param {{slug: string, volume?: string|number}|{opfs: string}} source
 * @returns {boolean} true when queued (the caller stays); false when the
 *   caller should navigate to the reader instead
 */
export function queueInReader(source, title, { storage, toast = page()?.showToast } = {}) {
  if (!IS_DESKTOP) return false;
  const clean = cleanSource(source);
  if (!clean || clean.url !== undefined) return false; // the main page queues library and saved books only
  const record = readReaderSession({ storage });
  if (!record) return false;
  const name = String(title || clean.slug || clean.opfs || '');
  const found = record.tabs.find((tab) => sameSource(tab.source, clean));
  if (found) {
    record.activeId = found.id;
  } else {
    record.seq += 1;
    const tab = { id: `t${record.seq}`, title: name, page: 1, source: clean };
    record.tabs.push(tab);
    const { kept } = trimTabs(record.tabs, record.activeId);
    record.tabs = kept;
    record.activeId = tab.id;
  }
  if (!writeReaderSession(record, { storage })) return false;
  refreshOpenBooksCount({ storage });
  if (typeof toast === 'function') {
    toast(found ? tr('readingQueue.alreadyOpen', 'Already in open books: {{title}}', { title: name })
      : tr('readingQueue.added', 'Added to open books: {{title}}', { title: name }), 'success');
  }
  return true;
}

/** Draws the count on every open-books button; disabled at 0. */
export function refreshOpenBooksCount({ storage, doc = globalThis.document } = {}) {
  let count = 0;
  try {
    const text = (storage ?? page().sessionStorage).getItem(TAB_SESSION_KEY);
    count = parseTabSession(text).record.tabs.length;
  } catch { /* unreadable: 0 */ }
  shownCount = count;
  for (const button of doc.querySelectorAll('.reading-queue-btn')) {
    button.disabled = count === 0;
    let badge = button.querySelector('.reading-queue-count');
    if (!badge) {
      badge = doc.createElement('span');
      badge.className = 'reading-queue-count';
      button.append(badge);
    }
    badge.textContent = count ? String(count) : '';
  }
  return count;
}

/** The reader with every queued book (no book named in the address). */
export function openReaderWithQueue(win = page()) {
  win.location.assign(win.location.origin + READER_DOC);
}

/** The open-books entry of a book's actions, drawn with the current count. */
export function openBooksButtonHtml() {
  const label = escapeHtml(tr('tabs.openBooks', 'Open Books'));
  return `<button type="button" class="reading-queue-btn book-page-queue book-more-primary" title="${label}" aria-label="${label}"`
    + `${shownCount ? '' : ' disabled'}><i data-lucide="book-open"></i><span class="book-more-label" data-i18n="tabs.openBooks">${label}</span>`
    + `<span class="reading-queue-count">${shownCount || ''}</span></button>`;
}

/**
 * Start-up (desktop build): every open-books button, also those drawn later,
 * opens the reader; the count is drawn now and again whenever the page is
 * shown, since returning from the reader by Back restores this page from the
 * cache while the reader may have closed tabs.
 */
export function initReadingQueueButtons({ doc = globalThis.document, win = page() } = {}) {
  if (!IS_DESKTOP) return;
  doc.addEventListener('click', (event) => {
    const button = event.target.closest?.('.reading-queue-btn');
    if (!button || button.disabled) return;
    event.preventDefault();
    openReaderWithQueue(win);
  });
  refreshOpenBooksCount({ doc });
  win.addEventListener('pageshow', () => refreshOpenBooksCount({ doc }));
}

export function publishReadingQueue(win) {
  Object.assign(win, { queueInReader, readReaderSession, writeReaderSession, refreshOpenBooksCount, openReaderWithQueue, initReadingQueueButtons });
}
