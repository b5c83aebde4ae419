// Shared vocabulary of book queries: which option values mean "not set", the
// page's sort names and the server's, and the addresses of the works endpoint.
import { languageFilterValue } from '../catalog/display-records.js';

export const DEFAULT_PAGE_SIZE = 50;

const SERVER_SORTS = Object.freeze({
  relevance: 'relevance',
  'created-desc': 'created_at',
  'title-asc': 'title',
  'author-asc': 'author',
  'death-asc': 'death',
  'death-desc': 'death-desc',
});

/** "0", "all", the empty text and a missing value all mean "no filter". */
export function isUnset(value) {
  if (value === undefined || value === null) return true;
  const text = String(value).trim();
  return text === '' || text === '0' || text === 'all';
}

export function serverSort(sortBy) {
  return Object.hasOwn(SERVER_SORTS, sortBy) ? SERVER_SORTS[sortBy] : 'relevance';
}

function verificationOf(status) {
  return status === 'approved' ? 'verified' : 'pending';
}

function positiveInt(value, fallback) {
  const n = Math.floor(Number(value));
  return Number.isFinite(n) && n > 0 ? n : fallback;
}

/**
 * The search request, parameters in the order the server's response cache
 * keys depend on. URLSearchParams does the encoding, so no query text can
 * add or change a parameter.
 */
export function searchWorksPath(query, options = {}) {
  const params = new URLSearchParams();
  params.set('limit', String(positiveInt(options.limit, DEFAULT_PAGE_SIZE)));
  const offset = positiveInt(options.offset, 0);
  if (offset) params.set('offset', String(offset));
  const q = query === undefined || query === null ? '' : String(query).trim();
  if (q) params.set('q', q);
  if (!isUnset(options.language)) params.set('lang', languageFilterValue(String(options.language)));
  if (options.century !== undefined && options.century !== null && String(options.century) !== '' && String(options.century) !== '0') {
    params.set('century', String(options.century));
  }
  if (options.sortBy) params.set('sort', serverSort(options.sortBy));
  if (!isUnset(options.category)) params.set('cat', String(options.category));
  if (!isUnset(options.author)) params.set('author', String(options.author));
  if (options.status) params.set('verification', verificationOf(options.status));
  return '/api/works?' + params.toString();
}

/** The list request of the list client (no query text, no sort). */
export function listWorksPath(options = {}) {
  const params = new URLSearchParams();
  params.set('limit', String(positiveInt(options.limit, DEFAULT_PAGE_SIZE)));
  const offset = positiveInt(options.offset, 0);
  if (offset) params.set('offset', String(offset));
  params.set('verification', verificationOf(options.status || 'approved'));
  if (!isUnset(options.language)) params.set('lang', languageFilterValue(String(options.language)));
  if (!isUnset(options.category)) params.set('cat', String(options.category));
  if (!isUnset(options.author)) params.set('author', String(options.author));
  if (!isUnset(options.century)) params.set('century', String(options.century));
  return '/api/works?' + params.toString();
}
