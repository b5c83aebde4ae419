// Search over the device's catalogue: a substring scan of the in-memory index
// (normalised texts and filter codes, catalog-index.js), ranked like the server ranks,
// touching the database only for the rows of the page shown (and, for the
// title, author and newest orders, the candidates sort-orders.js leaves).
import { catalogStore } from '../../storage/catalog-store.js';
import { exchangeIndexText } from '../../storage/index-text.js';
import { SEPARATOR_LENGTH } from '../../storage/slot-text-offsets.js';
import { normalizeSearchText } from '../../shared/search-normalize.js';
import { DEFAULT_PAGE_SIZE, isUnset } from './search-options.js';
import { orderRows, rowOrder } from './row-orders.js';
import { MAX_UNRANKED, rankedOrder } from './sort-orders.js';

export const MAX_QUERY_TOKENS = 6;
export const NOT_FOUND_POSITION = 2147483647;

// Search options that are index filter fields of the same name.
const FILTER_OPTIONS = ['language', 'century', 'category', 'author'];

export function queryTokens(query) {
  return normalizeSearchText(query).split(' ').filter(Boolean).slice(0, MAX_QUERY_TOKENS);
}

const RANK_WEIGHT = 2 ** 31;

// Match buffers reused from search to search: fresh arrays of the index's
// size on every keystroke are megabytes of garbage.
let scratch = { at: new Int32Array(0), keys: new Float64Array(0), ids: new Float64Array(0) };
function scratchFor(n) {
  if (scratch.at.length < n) {
    const size = Math.max(n, Math.ceil(scratch.at.length * 1.25));
    scratch = { at: new Int32Array(size), keys: new Float64Array(size), ids: new Float64Array(size) };
  }
  return scratch;
}

const NO_MATCH = Object.freeze({ at: new Int32Array(0), keys: new Float64Array(0), count: 0 });

/**
 * The filters as (code column, code) pairs; null when a value is held by no
 * work, so nothing can match.
 * @param {import('../../storage/catalog-index.js').CatalogIndex} index
 * @param {Array<[string, string]>} filters
 */
function filterCodes(index, filters) {
  const wanted = [];
  for (const [field, value] of filters) {
    const column = index.filters[field];
    const code = column.find(value);
    if (code < 0) return null;
    wanted.push(column.codes, code);
  }
  return wanted;
}

function passes(wanted, slot) {
  for (let f = 0; f < wanted.length; f += 2) if (wanted[f][slot] !== wanted[f + 1]) return false;
  return true;
}

/**
 * Finds the matching slots of the index (in slot order) and, for a
 * non-empty phrase, their relevance key: rank * 2^31 + position. Typed arrays
 * instead of an object per match: a common word matches tens of thousands of
 * works. The arrays are shared buffers, valid until the next scan: use them
 * before awaiting anything.
 * @param {import('../../storage/catalog-index.js').CatalogIndex} index
 * @param {string[]} tokens
 * @param {Array<[string, string]>} [filters] index field and the value it must hold
 */
export function scanIndex(index, tokens, filters = []) {
  const wanted = filterCodes(index, filters);
  if (wanted === null) return NO_MATCH;
  const filtered = wanted.length > 0;
  const { at, keys } = scratchFor(index.slotCount);
  let count = 0;

  if (tokens.length === 0) {
    for (let slot = 0; slot < index.slotCount; slot++) {
      if (!index.isLive(slot) || (filtered && !passes(wanted, slot))) continue;
      at[count] = slot;
      keys[count] = 0;
      count += 1;
    }
    return { at: at.subarray(0, count), keys: keys.subarray(0, count), count };
  }

  // The index holds its texts in its own form (index-text.js): the tokens follow.
  tokens = tokens.map(exchangeIndexText);
  const phrase = tokens.join(' ');
  const spaced = ' ' + phrase;
  // The longest token is the likeliest to be rare: it is looked for first,
  // the others only in the works that hold it.
  let driver = 0;
  for (let t = 1; t < tokens.length; t++) if (tokens[t].length > tokens[driver].length) driver = t;
  const needle = tokens[driver];
  const { segments, segmentFirst, segmentStart, offsets } = index;
  for (let segment = 0; segment < segments.length; segment++) {
    const packed = segments[segment];
    const last = segmentFirst[segment + 1] - 1;
    // Offsets count across every segment; this one's texts start at `base`.
    const base = segmentStart[segment];
    let slot = segmentFirst[segment];
    let slotStart = base;
    let from = 0;
    for (;;) {
      const hit = packed.indexOf(needle, from);
      if (hit < 0) break;
      slot = offsets.slotAt(base + hit, slot, slotStart, last);
      slotStart = offsets.foundStart;
      const start = slotStart - base;
      const end = start + offsets.lengthOf(slot);
      from = end + SEPARATOR_LENGTH;
      if (!index.isLive(slot) || (filtered && !passes(wanted, slot))) continue;
      // The search started at or before this work's text, so the hit is its first occurrence.
      const text = packed.slice(start, end);
      const key = matchKey(text, tokens, driver, hit - start, phrase, spaced);
      if (key < 0) continue;
      at[count] = slot;
      keys[count] = key;
      count += 1;
    }
  }
  return { at: at.subarray(0, count), keys: keys.subarray(0, count), count };
}

/**
 * The relevance key of an entry whose text holds the driving token at
 * `driverAt`, or -1 when another token is missing.
 */
function matchKey(text, tokens, driver, driverAt, phrase, spaced) {
  let first = driver === 0 ? driverAt : -1;
  for (let t = 0; t < tokens.length; t++) {
    if (t === driver) continue;
    const found = text.indexOf(tokens[t]);
    if (found < 0) return -1;
    if (t === 0) first = found;
  }
  const position = tokens.length === 1 ? first : text.indexOf(phrase);
  let rank;
  if (position < 0) rank = 4;
  else if (position === 0) rank = text.length === phrase.length ? 0 : 1;
  else if (text.charCodeAt(position - 1) === 32 || text.indexOf(spaced, position) >= 0) rank = 2;
  else rank = 3;
  return rank * RANK_WEIGHT + (position < 0 ? NOT_FOUND_POSITION : position);
}

/** Matches as records `{id, death, rank, position}`, in slot order (for inspection and tests). */
export function matchIndex(index, tokens) {
  const phrase = tokens.join(' ');
  const { at, keys, count } = scanIndex(index, tokens);
  const matches = [];
  for (let m = 0; m < count; m++) {
    const rank = phrase ? Math.floor(keys[m] / RANK_WEIGHT) : 0;
    const position = phrase ? keys[m] - rank * RANK_WEIGHT : 0;
    matches.push({ id: index.ids[at[m]], death: index.deathOf(at[m]), rank, position });
  }
  return matches;
}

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

export function effectiveSort(phrase, sortBy) {
  if (phrase && (!sortBy || sortBy === 'relevance')) return 'relevance';
  if (sortBy && sortBy !== 'relevance') return sortBy;
  return 'death-asc';
}

// The server's listing shows a status's works only: "approved" lists verified ones.
const VERIFICATION_OF_STATUS = Object.freeze({ approved: 'verified', pending: 'pending' });

function activeFilters(options) {
  const filters = FILTER_OPTIONS.filter((option) => !isUnset(options[option]))
    .map((option) => [option, String(options[option])]);
  if (Object.hasOwn(VERIFICATION_OF_STATUS, options.status)) filters.push(['verification', VERIFICATION_OF_STATUS[options.status]]);
  return filters;
}

/**
 * @param {string} query
 * @param {{status?: string, language?: string, century?: string, category?: string, author?: string,
 *   sortBy?: string, limit?: number, offset?: number, displayLanguage?: string}} [options] `status` keeps
 *   the works the server would list; `displayLanguage` is the interface language A–Z orders follow
 * @param {import('../../storage/catalog-store.js').CatalogStore} [store]
 * @returns {Promise<{rows: object[], total: number}>} catalogue rows of the page
 */
export async function searchLocalCatalogue(query, options = {}, store = catalogStore) {
  if (!store || !store.ready) throw new Error('offline catalog is not open');
  const index = store.index;
  if (!index || index.size === 0) throw new Error('offline catalog is empty');

  const tokens = queryTokens(query);
  const phrase = tokens.join(' ');
  const limit = Number(options.limit) > 0 ? Math.floor(Number(options.limit)) : DEFAULT_PAGE_SIZE;
  const offset = Number(options.offset) > 0 ? Math.floor(Number(options.offset)) : 0;
  const sort = effectiveSort(phrase, options.sortBy);

  // Everything up to the row fetch is synchronous: the scan's buffers are shared.
  const { at, keys, count } = scanIndex(index, tokens, activeFilters(options));
  const ids = scratch.ids;
  for (let m = 0; m < count; m++) ids[m] = index.ids[at[m]];

  const deathOrder = sort === 'death-asc' || sort === 'death-desc';
  if (sort === 'relevance' || deathOrder) {
    if (deathOrder) {
      // Unknown years sort after every known one, in both directions.
      const descending = sort === 'death-desc';
      const { deaths, noDeath } = index;
      for (let m = 0; m < count; m++) {
        const year = deaths[at[m]];
        keys[m] = year === noDeath ? Infinity : (descending ? -year : year);
      }
    }
    const order = firstInOrder(keys, ids, count, offset + limit).slice(offset);
    const rows = await store.getWorks(order.map((m) => ids[m]));
    return { rows, total: count };
  }

  // Title, author and newest orders compare more of a row than the index
  // holds. With the catalogue's remembered order only the page's own ranked
  // matches and the unranked ones (works changed since the order was built)
  // are fetched and sorted: each unranked work moves the page's start by at
  // most one place, so the page lies within the ranked matches from
  // offset - unranked to offset + limit, merged with the unranked works.
  // Sorted together, the first of that window stands at position `from`.
  const order = rowOrder(sort, options.displayLanguage);
  const rankOfSlot = order ? rankedOrder(store, order) : null;
  if (rankOfSlot) {
    let unranked = 0;
    for (let m = 0; m < count; m++) {
      const rank = rankOfSlot(at[m]);
      if (rank < 0) unranked += 1;
      keys[m] = rank < 0 ? Infinity : (order.reverse ? -rank : rank);
    }
    if (unranked <= MAX_UNRANKED) {
      const from = Math.max(0, offset - unranked);
      const candidates = [];
      const ranked = firstInOrder(keys, ids, count, offset + limit);
      for (let r = from; r < ranked.length; r++) if (keys[ranked[r]] !== Infinity) candidates.push(ids[ranked[r]]);
      if (unranked > 0) for (let m = 0; m < count; m++) if (keys[m] === Infinity) candidates.push(ids[m]);
      const rows = await store.getWorks(candidates);
      const start = offset - from;
      return { rows: orderRows(rows, sort, options.displayLanguage).slice(start, start + limit), total: count };
    }
  }

  // Without it, the rows of every match.
  const rows = await store.getWorks(Array.from(ids.subarray(0, count)));
  return { rows: orderRows(rows, sort, options.displayLanguage).slice(offset, offset + limit), total: rows.length };
}
