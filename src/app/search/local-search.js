// Search over the device's catalogue: a substring scan of the in-memory index
// (normalised text per work), ranked like the server ranks, touching the
// database only for the rows of the page shown unless filters need every row.
import { catalogStore } from '../../storage/catalog-store.js';
import { deathYearOf } from '../../shared/death-year.js';
import { normalizeSearchText } from '../../shared/search-normalize.js';
import { DEFAULT_PAGE_SIZE, isUnset } from './search-options.js';

export const MAX_QUERY_TOKENS = 6;
export const NOT_FOUND_POSITION = 2147483647;

const FILTER_FIELDS = [
  ['language', 'language'],
  ['century', 'century_id'],
  ['category', 'category_id'],
  ['author', 'primary_author_id'],
];

let arabicCollator = null;
function collator() {
  if (!arabicCollator) arabicCollator = new Intl.Collator('ar');
  return arabicCollator;
}

export function queryTokens(query) {
  return normalizeSearchText(query).split(' ').filter(Boolean).slice(0, MAX_QUERY_TOKENS);
}

function rankOf(text, phrase) {
  if (text === phrase) return 0;
  if (text.startsWith(phrase)) return 1;
  if (text.includes(' ' + phrase)) return 2;
  if (text.includes(phrase)) return 3;
  return 4;
}

/** Matches of the index, each `{id, death, rank, position}`, in index order. */
export function matchIndex(index, tokens) {
  const phrase = tokens.join(' ');
  const matches = [];
  const count = tokens.length;
  for (let i = 0; i < index.length; i++) {
    const entry = index[i];
    const text = entry.text || '';
    let all = true;
    for (let t = 0; t < count; t++) {
      if (!text.includes(tokens[t])) { all = false; break; }
    }
    if (!all) continue;
    if (!phrase) {
      matches.push({ id: entry.id, death: entry.death, rank: 0, position: 0 });
      continue;
    }
    const at = text.indexOf(phrase);
    matches.push({ id: entry.id, death: entry.death, rank: rankOf(text, phrase), position: at >= 0 ? at : NOT_FOUND_POSITION });
  }
  return matches;
}

function byId(a, b) { return a.id < b.id ? -1 : a.id > b.id ? 1 : 0; }

export function byRelevance(a, b) {
  return a.rank - b.rank || a.position - b.position || byId(a, b);
}

function hasYear(year) { return year !== null && year !== undefined && Number.isFinite(year); }

/** Death-year order with unknown years last in both directions; ties by id. */
function deathComparator(yearOf, descending) {
  return (a, b) => {
    const ya = yearOf(a);
    const yb = yearOf(b);
    const ha = hasYear(ya);
    const hb = hasYear(yb);
    if (ha !== hb) return ha ? -1 : 1;
    if (ha && ya !== yb) return descending ? yb - ya : ya - yb;
    return byId(a, b);
  };
}

export function effectiveSort(phrase, sortBy) {
  if (phrase && (!sortBy || sortBy === 'relevance')) return 'relevance';
  if (sortBy && sortBy !== 'relevance') return sortBy;
  return 'death-asc';
}

function text(value) { return value === undefined || value === null ? '' : String(value); }

function rowId(row) { return { id: row.work_id }; }

const ROW_ORDERS = {
  'created-desc': (a, b) => {
    const ca = text(a.created_at);
    const cb = text(b.created_at);
    return ca < cb ? 1 : ca > cb ? -1 : byId(rowId(a), rowId(b));
  },
  'title-asc': (a, b) => collator().compare(text(a.title_arabic || a.title_latin), text(b.title_arabic || b.title_latin))
    || byId(rowId(a), rowId(b)),
  'author-asc': (a, b) => collator().compare(text(a.author_name), text(b.author_name)) || byId(rowId(a), rowId(b)),
};

function orderRows(rows, sort) {
  if (sort === 'death-asc' || sort === 'death-desc') {
    const compare = deathComparator((r) => r.year, sort === 'death-desc');
    return rows.map((row) => ({ id: row.work_id, year: deathYearOf(row), row }))
      .sort(compare).map((item) => item.row);
  }
  const order = ROW_ORDERS[sort];
  return order ? rows.slice().sort(order) : rows;
}

function activeFilters(options) {
  return FILTER_FIELDS.filter(([option]) => !isUnset(options[option]))
    .map(([option, field]) => [field, String(options[option])]);
}

function passes(row, filters) {
  for (const [field, value] of filters) if (text(row[field]) !== value) return false;
  return true;
}

// The death-ordered index is the same for every empty query until the
// catalogue changes; sorting 200,000 entries each time would dominate.
const deathOrderCache = new WeakMap();

function deathOrdered(store, matches, descending, wholeIndex) {
  if (!wholeIndex) return matches.slice().sort(deathComparator((m) => m.death, descending));
  const key = `${store.generation}|${matches.length}|${descending}`;
  let perIndex = deathOrderCache.get(store.index);
  if (!perIndex) { perIndex = new Map(); deathOrderCache.set(store.index, perIndex); }
  let ordered = perIndex.get(key);
  if (!ordered) {
    ordered = matches.slice().sort(deathComparator((m) => m.death, descending));
    perIndex.clear();
    perIndex.set(key, ordered);
  }
  return ordered;
}

/**
 * @param {string} query
 * @param {{language?: string, century?: string, category?: string, author?: string,
 *   sortBy?: string, limit?: number, offset?: number}} [options]
 * @param {import('../../storage/catalog-store.js').CatalogStore} [store]
 * @returns {Promise<{rows: object[], total: number}>} catalogue rows of the page
 */
export async function searchLocalCatalogue(query, options = {}, store = catalogStore) {
  if (!store || !store.ready) throw new Error('offline catalog is not open');
  const index = store.index;
  if (!index || index.length === 0) throw new Error('offline catalog is empty');

  const tokens = queryTokens(query);
  const phrase = tokens.join(' ');
  let matches = matchIndex(index, tokens);
  if (phrase) matches.sort(byRelevance);

  const limit = Number(options.limit) > 0 ? Math.floor(Number(options.limit)) : DEFAULT_PAGE_SIZE;
  const offset = Number(options.offset) > 0 ? Math.floor(Number(options.offset)) : 0;
  const sort = effectiveSort(phrase, options.sortBy);
  const filters = activeFilters(options);

  if (filters.length === 0 && (sort === 'relevance' || sort === 'death-asc' || sort === 'death-desc')) {
    if (sort !== 'relevance') {
      matches = deathOrdered(store, matches, sort === 'death-desc', !phrase);
    }
    const page = matches.slice(offset, offset + limit);
    const rows = await store.getWorks(page.map((m) => m.id));
    return { rows, total: matches.length };
  }

  const rows = (await store.getWorks(matches.map((m) => m.id))).filter((row) => passes(row, filters));
  const ordered = sort === 'relevance' ? rows : orderRows(rows, sort);
  return { rows: ordered.slice(offset, offset + limit), total: rows.length };
}
