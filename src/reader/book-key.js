// The book key: one string per book, the suffix of every per-book storage key
// (bookmarks, notes, highlights, last page). The active tab's own identity
// wins over the address bar, which may still show the book displayed before.
import { toEnglishSlug, parseReaderUrl } from './reader-url.js';
import { BOOK_KEY_PREFIXES, hasKey, readKey, writeKey } from './reader-storage.js';

const tail = (text, n) => String(text).slice(-n);
const KEY_TAIL = 100;
const OLD_KEY_TAIL = 120;

/**
 * @typedef {object} BookContext
 * @property {string|null} [currentSlug]
 * @property {{opfs?: string, url?: string, slug?: string}|null} [tabBook] the active tab's book
 * @property {{pathname: string, search: string}} [location]
 * @property {*} [pdfSource]
 * @property {{slug?: string|null, id?: string|null}|null} [savedBook] the same book's other identity on
 *   this device: the slug of a saved book opened by id, or the saved id of a library book opened by slug
 */

/** @param {BookContext} ctx */
export function deriveBookKey(ctx) {
  try {
    if (ctx.currentSlug) return 'slug:' + tail(toEnglishSlug(ctx.currentSlug), KEY_TAIL);
    const tab = ctx.tabBook;
    if (tab?.opfs) return 'opfs:' + tail(tab.opfs, KEY_TAIL);
    if (tab?.url) return 'pdf:' + tail(tab.url, KEY_TAIL);
    const location = ctx.location ?? globalThis.location;
    const query = new URLSearchParams(location?.search ?? '');
    const saved = query.get('opfs') ?? query.get('local');
    if (saved) return 'opfs:' + tail(saved, KEY_TAIL);
    const direct = query.get('pdf') ?? query.get('file');
    if (direct) return 'pdf:' + tail(direct, KEY_TAIL);
    const parsed = location ? parseReaderUrl(location) : null;
    if (parsed?.slug) return 'slug:' + tail(toEnglishSlug(parsed.slug), KEY_TAIL);
    if (typeof ctx.pdfSource === 'string') return 'pdf:' + tail(ctx.pdfSource, KEY_TAIL);
    return 'default';
  } catch {
    return 'default';
  }
}

/** Keys the same book may have been stored under before. @param {BookContext} ctx */
export function oldBookKeys(newKey, ctx) {
  const keys = [];
  const add = (k) => { if (k) keys.push(tail(k, OLD_KEY_TAIL)); };
  const tab = ctx.tabBook;
  const location = ctx.location ?? globalThis.location;
  const query = new URLSearchParams(location?.search ?? '');
  const addressSlug = location ? parseReaderUrl(location)?.slug : null;
  const addressUrl = query.get('pdf') ?? query.get('file');
  const addressSaved = query.get('opfs') ?? query.get('local');
  // The address counts only while it still names the book being shown.
  const addressNamesBook = !tab
    || (tab.slug && addressSlug === tab.slug)
    || (tab.url && addressUrl === tab.url)
    || (tab.opfs && addressSaved === tab.opfs);
  const slug = tab?.slug ?? (addressNamesBook ? addressSlug : null);
  if (slug) { add(slug); add(toEnglishSlug(slug)); }
  if (ctx.currentSlug) { add(ctx.currentSlug); add(toEnglishSlug(ctx.currentSlug)); }
  const url = tab?.url ?? (addressNamesBook ? addressUrl : null);
  add(url);
  if (typeof ctx.pdfSource === 'string') add(ctx.pdfSource);
  const bytes = ctx.pdfSource?.data;
  if (bytes && typeof bytes.byteLength === 'number') add('buf:' + bytes.byteLength);
  // The same book read from the server and from its saved copy: what was
  // added under one identity follows it to the other.
  const saved = ctx.savedBook;
  if (typeof saved?.slug === 'string' && saved.slug) add('slug:' + tail(toEnglishSlug(saved.slug), KEY_TAIL));
  if (typeof saved?.id === 'string' && saved.id) add('opfs:' + tail(saved.id, KEY_TAIL));
  if (newKey.startsWith('opfs:')) add('default');
  return [...new Set(keys)].filter((k) => k !== newKey);
}

// Notes travel too: a note left behind under the other key would vanish from
// the book as soon as it is read from another source.
const MIGRATED_PREFIXES = [BOOK_KEY_PREFIXES.bookmarks, BOOK_KEY_PREFIXES.notes, BOOK_KEY_PREFIXES.position, BOOK_KEY_PREFIXES.annotations];

/**
 * Copies per-book values kept under an old key to the new key when the new
 * key has none. Copy-if-absent, so running it on every load is harmless; the
 * old entries stay.
 */
export function migrateBookKey(newKey, ctx) {
  if (!newKey || newKey === 'default') return [];
  const copied = [];
  for (const old of oldBookKeys(newKey, ctx)) {
    for (const prefix of MIGRATED_PREFIXES) {
      if (!hasKey(prefix + old) || hasKey(prefix + newKey)) continue;
      writeKey(prefix + newKey, readKey(prefix + old));
      copied.push(prefix + newKey);
    }
  }
  return copied;
}
