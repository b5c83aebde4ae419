// What the offline shelves show of the saved books: records for the book
// rows, the filters and orders of each shelf, the author and category groups,
// the volumes a saved multi-volume work offers. Plain functions over the
// saved-book entries, so they are the same with or without a screen.
import { normalizeSearchText } from '../../shared/search-normalize.js';
import { languageFilterValue } from '../catalog/display-records.js';

const collator = new Intl.Collator('ar');
// Names are grouped and sorted with letters compared without accents or case.
const nameCollator = new Intl.Collator('ar', { sensitivity: 'base' });
export const NO_NAME = '—';

function text(value) { return value === undefined || value === null ? '' : String(value); }

/** A death year as an integer; missing, zero or unreadable is null. */
export function deathYearNumber(value) {
  const n = Number.parseInt(text(value), 10);
  return Number.isFinite(n) && n !== 0 ? n : null;
}

/** A year's Hijri century: 505 is in the 6th. */
export function centuryOfYear(year) {
  const n = deathYearNumber(year);
  return n === null ? null : Math.ceil(n / 100);
}

/** The book row record of a saved-book entry. */
export function offlineRecord(entry, untitled = '') {
  const e = entry || {};
  const volumes = Number(e.volumes) > 0 ? Number(e.volumes) : 1;
  return {
    id: text(e.bookId), title: text(e.title) || untitled, author: text(e.author), category: text(e.category),
    slug: text(e.slug), language: text(e.language) || 'arabic',
    author_death_hijri: text(e.deathYear), death_year_hijri: text(e.deathYear), thumbnail_url: text(e.coverUrl),
    is_multi_volume: e.isMultiVolume === true, total_volume_count: volumes,
  };
}

/** The volume list of the picker's "offline-open" mode: 1 to N, the saved ones choosable. */
export function offlineVolumes(entry) {
  const saved = (Array.isArray(entry && entry.savedVolumeNumbers) ? entry.savedVolumeNumbers : []).map(Number).filter(Number.isFinite);
  const highest = saved.length ? Math.max(...saved) : 0;
  const count = Math.max(Number(entry && entry.volumes) || 0, highest);
  return Array.from({ length: count }, (_, i) => ({
    volume_id: i + 1, volume_number: i + 1, b2_key: null, saved: saved.includes(i + 1),
  }));
}

/** Language of an entry as a code ("arabic"), whether it was stored as code or label. */
export function entryLanguage(entry) {
  const raw = text(entry && entry.language).trim();
  if (!raw) return 'arabic';
  return languageFilterValue(raw).toLowerCase();
}

const byTitle = (a, b) => collator.compare(text(a.title), text(b.title));
const byAuthor = (a, b) => collator.compare(text(a.author), text(b.author));

/** Death-year order; entries without a year come last in both directions. */
export function byDeath(descending) {
  return (a, b) => {
    const ya = deathYearNumber(a.deathYear);
    const yb = deathYearNumber(b.deathYear);
    if (ya === null || yb === null) return (ya === null) - (yb === null);
    return descending ? yb - ya : ya - yb;
  };
}

const ORDERS = Object.freeze({
  'title-asc': byTitle,
  'title-desc': (a, b) => byTitle(b, a),
  'author-asc': byAuthor,
  'death-asc': byDeath(false),
  'death-desc': byDeath(true),
});

export function sortEntries(entries, sort) {
  const order = ORDERS[sort];
  return order ? [...entries].sort(order) : [...entries];
}

/** All saved books: search over title and author, language, order. */
export function allBooksShelf(entries, { query = '', language = 'all', sort = 'death-desc' } = {}) {
  const needle = normalizeSearchText(text(query).trim().toLowerCase());
  let list = entries;
  if (needle) {
    list = list.filter((e) => normalizeSearchText(text(e.title).toLowerCase()).includes(needle)
      || normalizeSearchText(text(e.author).toLowerCase()).includes(needle));
  }
  if (language && language !== 'all') list = list.filter((e) => text(e.language).toLowerCase().includes(String(language).toLowerCase()));
  return sortEntries(list, sort);
}

/**
 * The names of a field ("author" or "category") with their entries, in name
 * order, those containing the query.
 * @returns {{name: string, entries: object[]}[]}
 */
export function groupsBy(entries, field, query = '') {
  const groups = new Map();
  for (const entry of entries) {
    const name = text(entry[field]).trim() || NO_NAME;
    if (!groups.has(name)) groups.set(name, []);
    groups.get(name).push(entry);
  }
  const needle = text(query).trim().toLowerCase();
  return [...groups.entries()]
    .map(([name, list]) => ({ name, entries: list }))
    .sort((a, b) => nameCollator.compare(a.name, b.name))
    .filter((group) => !needle || group.name.toLowerCase().includes(needle));
}

/**
 * The selected group's books: search by title, drawer filters, order.
 * @param {{query?: string, category?: string, language?: string, sort?: string}} filters
 */
export function groupShelf(entries, { query = '', category = '0', language = 'all', sort = 'title-asc' } = {}) {
  const needle = normalizeSearchText(text(query).trim().toLowerCase());
  let list = entries;
  if (needle) list = list.filter((e) => normalizeSearchText(text(e.title).toLowerCase()).includes(needle));
  if (category && category !== '0') list = list.filter((e) => text(e.category) === String(category));
  if (language && language !== 'all') list = list.filter((e) => entryLanguage(e) === String(language));
  return sortEntries(list, sort);
}

/** History entries whose book is saved, filtered and ordered for the recent-and-saved shelf. */
export function recentSavedShelf(history, savedIds, { query = '', category = '0', language = 'all', sort = 'death-asc' } = {}) {
  const needle = text(query).trim().toLowerCase();
  let list = history.filter((entry) => savedIds.has(text(entry.id)));
  if (needle) list = list.filter((e) => text(e.title).toLowerCase().includes(needle));
  if (category && category !== '0') list = list.filter((e) => text(e.category) === String(category));
  if (language && language !== 'all') list = list.filter((e) => (text(e.language) || 'arabic') === String(language));
  if (sort === 'title-asc') return [...list].sort(byTitle);
  if (sort === 'title-desc') return [...list].sort((a, b) => byTitle(b, a));
  return list;
}
