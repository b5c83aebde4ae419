// Which browse filters a link or the session snapshot may set, and how their
// values are checked before the library takes them.
export const DEFAULT_FILTERS = Object.freeze({
  query: '', category: '0', author: '0', language: 'all', century: '0', sortBy: 'death-desc', sortExplicit: false,
});
export const MAX_QUERY_LENGTH = 200;
export const LANGUAGE_VALUES = Object.freeze(['all', 'arabic', 'urdu', 'english']);
export const SORT_VALUES = Object.freeze(['death-desc', 'death-asc', 'created-desc', 'title-asc', 'author-asc']);
const CENTURY_FORM = /^\d{1,12}$/;

/** Browse parameter name in the address → filter key. */
export const BROWSE_PARAMS = Object.freeze({ q: 'query', lang: 'language', century: 'century', sort: 'sortBy' });

/**
 * @param {string} filter one of query, language, century, sortBy
 * @param {unknown} raw
 * @param {{languages?: string[], sorts?: string[]}} [offered] the options of the menus on the page, when known
 * @returns {{valid: boolean, value?: string}}
 */
export function validateBrowseValue(filter, raw, offered = {}) {
  if (raw === undefined || raw === null) return { valid: false };
  const text = String(raw).trim();
  switch (filter) {
    case 'query':
      return text ? { valid: true, value: text.slice(0, MAX_QUERY_LENGTH) } : { valid: false };
    case 'language': {
      const allowed = offered.languages && offered.languages.length ? offered.languages : LANGUAGE_VALUES;
      return allowed.includes(text) ? { valid: true, value: text } : { valid: false };
    }
    case 'century':
      return CENTURY_FORM.test(text) ? { valid: true, value: text } : { valid: false };
    case 'sortBy': {
      const allowed = offered.sorts && offered.sorts.length ? offered.sorts : SORT_VALUES;
      return allowed.includes(text) ? { valid: true, value: text } : { valid: false };
    }
    default:
      return { valid: false };
  }
}

/**
 * Filters taken from the address parameters: a valid value is taken, an
 * invalid one resets its filter to the default.
 * @returns {{changes: object, present: boolean}}
 */
export function filtersFromParams(params, offered = {}) {
  const changes = {};
  let present = false;
  for (const [param, filter] of Object.entries(BROWSE_PARAMS)) {
    if (!params.has(param)) continue;
    present = true;
    const checked = validateBrowseValue(filter, params.get(param), offered);
    changes[filter] = checked.valid ? checked.value : DEFAULT_FILTERS[filter];
    if (filter === 'sortBy') changes.sortExplicit = checked.valid;
  }
  return { changes, present };
}

/** Filters taken from the snapshot: only stored values that differ from the default and still pass. */
export function filtersFromSnapshot(stored, storedQuery, offered = {}) {
  const changes = {};
  const source = stored && typeof stored === 'object' ? stored : {};
  const values = {
    query: storedQuery || source.query || '',
    language: source.language, century: source.century, sortBy: source.sortBy,
  };
  for (const [filter, value] of Object.entries(values)) {
    if (value === undefined || value === null || String(value) === DEFAULT_FILTERS[filter]) continue;
    const checked = validateBrowseValue(filter, value, offered);
    if (!checked.valid) continue;
    changes[filter] = checked.value;
    if (filter === 'sortBy') changes.sortExplicit = Boolean(source.sortExplicit);
  }
  return changes;
}

/** The relevance rule: a typed query sorts by relevance unless the reader chose a sort. */
export function applyRelevanceRule(filters) {
  const hasQuery = String(filters.query || '').trim() !== '';
  if (hasQuery && !filters.sortExplicit && filters.sortBy === 'death-desc') filters.sortBy = 'relevance';
  if (!hasQuery && filters.sortBy === 'relevance') {
    filters.sortBy = 'death-desc';
    filters.sortExplicit = false;
  }
  return hasQuery;
}

/** "1,234" and "1,234+" for a capped total. */
export function formatBookCount(total, capped) {
  return Number(total || 0).toLocaleString('en-US') + (capped ? '+' : '');
}

export function scrollPageSize(entry, base = 50, max = 300) {
  if (!entry || !(Number(entry.count) > 0)) return base;
  return Math.min(Math.max(Number(entry.count), base), max);
}
