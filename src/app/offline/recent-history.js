// The history of recently opened books ("recent_books" in the page store):
// newest first, at most 50, one entry per book.
import { stateStore } from '../../storage/state-store.js';

export const RECENT_KEY = 'recent_books';
export const RECENT_LIMIT = 50;
const DAY_MS = 24 * 60 * 60 * 1000;
export const CLEAR_RANGES = Object.freeze({ '24h': DAY_MS, '7d': 7 * DAY_MS });

function text(value) { return value === undefined || value === null ? '' : String(value); }

/** The stored history; anything unreadable reads as empty. */
export function readRecentHistory(store = stateStore) {
  let list;
  try { list = store.getJSON(RECENT_KEY, []); } catch { return []; }
  return Array.isArray(list) ? list.filter((entry) => entry && typeof entry === 'object' && text(entry.id) !== '') : [];
}

function writeRecentHistory(list, store) {
  store.set(RECENT_KEY, JSON.stringify(list));
}

/**
 * Puts a book first in the history. @returns {boolean} whether it was recorded
 * @param {object} [details] author, category, thumbnail_url, cover_url, language, death_year_hijri, volumes, is_multi_volume
 */
export function recordRecentBook(id, title, slug, details = {}, store = stateStore, now = Date.now()) {
  if (text(id) === '' || text(title) === '') return false;
  const d = details || {};
  const entry = {
    id: text(id), title: text(title), slug: text(slug),
    author: text(d.author), category: text(d.category), thumbnail_url: text(d.thumbnail_url), cover_url: text(d.cover_url),
    language: text(d.language), death_year_hijri: text(d.death_year_hijri),
    volumes: Number(d.volumes) > 0 ? Number(d.volumes) : 1, is_multi_volume: d.is_multi_volume === true,
    opened_at: now,
  };
  const rest = readRecentHistory(store).filter((other) => text(other.id) !== entry.id);
  writeRecentHistory([entry, ...rest].slice(0, RECENT_LIMIT), store);
  return true;
}

/**
 * Removes the whole history ("all") or what was opened within the range.
 * @returns {boolean} whether there was a history to clear
 */
export function clearRecentRange(range = 'all', store = stateStore, now = Date.now()) {
  const list = readRecentHistory(store);
  if (list.length === 0) return false;
  if (!Object.hasOwn(CLEAR_RANGES, range)) {
    writeRecentHistory([], store);
    return true;
  }
  const since = now - CLEAR_RANGES[range];
  writeRecentHistory(list.filter((entry) => Number(entry.opened_at) > 0 && Number(entry.opened_at) < since), store);
  return true;
}
