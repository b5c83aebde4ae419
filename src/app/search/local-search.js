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

const RANK_WEIGHT = 2 ** 31;

/**
 * Walks the index once. Returns the matching entries (positions in the index)
 * and, for a non-empty phrase, their relevance key: rank * 2^31 + position.
 * Typed arrays instead of an object per match: a common word matches tens of
 * thousands of works and the garbage would dominate the scan.
 */
export function scanIndex(index, tokens) {
  const phrase = tokens.join(' ');
  const spaced = ' ' + phrase;
  const single = tokens.length === 1;
  const n = index.length;
  const at = new Int32Array(n);
  const keys = new Float64Array(n);
  let count = 0;
  for (let i = 0; i < n; i++) {
    const text = index[i].text || '';
    let first = -1;
    let all = true;
    for (let t = 0; t < tokens.length; t++) {
      const found = text.indexOf(tokens[t]);
      if (found < 0) { all = false; break; }
      if (t === 0) first = found;
    }
    if (!all) continue;
    at[count] = i;
    if (phrase) {
      const position = single ? first : text.indexOf(phrase);
      let rank;
      if (position < 0) rank = 4;
      else if (position === 0) rank = text.length === phrase.length ? 0 : 1;
      else if (text.charCodeAt(position - 1) === 32 || text.indexOf(spaced, position) >= 0) rank = 2;
      else rank = 3;
      keys[count] = rank * RANK_WEIGHT + (position < 0 ? NOT_FOUND_POSITION : position);
    }
    count += 1;
  }
  return { at: at.subarray(0, count), keys: keys.subarray(0, count), count };
}

/** Matches as records `{id, death, rank, position}`, in index order (for inspection and tests). */
export function matchIndex(index, tokens) {
  const phrase = tokens.join(' ');
  const { at, keys, count } = scanIndex(index, tokens);
  const matches = [];
  for (let m = 0; m < count; m++) {
    const entry = index[at[m]];
    const rank = phrase ? Math.floor(keys[m] / RANK_WEIGHT) : 0;
    const position = phrase ? keys[m] - rank * RANK_WEIGHT : 0;
    matches.push({ id: entry.id, death: entry.death, rank, position });
  }
  return matches;
}

function hasYear(year) { return year !== null && year !== undefined && Number.isFinite(year); }

/**
 * The first `k` of `count` matches ordered by (key, id): a bounded max-heap,
 * so a page costs n log k instead of sorting every match.
 * @returns {number[]} match numbers in order
 */
export function firstInOrder(keys, ids, count, k) {
  const before = (a, b) => keys[a] < keys[b] || (keys[a] === keys[b] && ids[a] < ids[b]);
  if (k >= count) {
    return Array.from({ length: count }, (_, m) => m).sort((a, b) => (before(a, b) ? -1 : before(b, a) ? 1 : 0));
  }
  const heap = [];
  const siftUp = (i) => {
    while (i > 0) {
      const parent = (i - 1) >> 1;
      if (!before(heap[parent], heap[i])) break;
      [heap[parent], heap[i]] = [heap[i], heap[parent]];
      i = parent;
    }
  };
  const siftDown = (i) => {
    for (;;) {
      const l = 2 * i + 1;
      const r = l + 1;
      let largest = i;
      if (l < heap.length && before(heap[largest], heap[l])) largest = l;
      if (r < heap.length && before(heap[largest], heap[r])) largest = r;
      if (largest === i) return;
      [heap[largest], heap[i]] = [heap[i], heap[largest]];
      i = largest;
    }
  };
  for (let m = 0; m < count; m++) {
    if (heap.length < k) { heap.push(m); siftUp(heap.length - 1); } else if (k > 0 && before(m, heap[0])) { heap[0] = m; siftDown(0); }
  }
  return heap.sort((a, b) => (before(a, b) ? -1 : before(b, a) ? 1 : 0));
}

function byId(a, b) { return a.id < b.id ? -1 : a.id > b.id ? 1 : 0; }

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
  const { at, keys, count } = scanIndex(index, tokens);
  const ids = new Float64Array(count);
  for (let m = 0; m < count; m++) ids[m] = index[at[m]].id;

  const limit = Number(options.limit) > 0 ? Math.floor(Number(options.limit)) : DEFAULT_PAGE_SIZE;
  const offset = Number(options.offset) > 0 ? Math.floor(Number(options.offset)) : 0;
  const sort = effectiveSort(phrase, options.sortBy);
  const filters = activeFilters(options);

  const deathOrder = sort === 'death-asc' || sort === 'death-desc';
  if (filters.length === 0 && (sort === 'relevance' || deathOrder)) {
    if (deathOrder) {
      // Unknown years sort after every known one, in both directions.
      const descending = sort === 'death-desc';
      for (let m = 0; m < count; m++) {
        const year = index[at[m]].death;
        keys[m] = hasYear(year) ? (descending ? -year : year) : Infinity;
      }
    }
    const order = firstInOrder(keys, ids, count, offset + limit).slice(offset);
    const rows = await store.getWorks(order.map((m) => ids[m]));
    return { rows, total: count };
  }

  // Relevance order of every match (the match order for phrases), else index order.
  const order = phrase && sort === 'relevance' ? firstInOrder(keys, ids, count, count) : Array.from({ length: count }, (_, m) => m);
  const rows = (await store.getWorks(order.map((m) => ids[m]))).filter((row) => passes(row, filters));
  const ordered = sort === 'relevance' ? rows : orderRows(rows, sort);
  return { rows: ordered.slice(offset, offset + limit), total: rows.length };
}
