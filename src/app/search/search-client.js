// The page's one book-query client: asks the works endpoint, answers first
// from the device when it can (stored response or local catalogue) and falls
// back to the device when the server cannot be reached.
import { PLATFORM } from '../../shared/platform.js';
import {
  catalogFetch, readCachedResponse, revalidateCachedResponse, writeCachedResponse,
} from '../../shared/api-adapter.js';
import { catalogStore } from '../../storage/catalog-store.js';
import { stateStore } from '../../storage/state-store.js';
import { expressWorkToPwa, languageFilterValue } from '../catalog/display-records.js';
import { searchLocalCatalogue } from './local-search.js';
import { scoreBooks } from './simple-search.js';
import { listWorksPath, searchWorksPath } from './search-options.js';

export const MOCK_BOOKS_KEY = 'apiadapter_mock_books';

function message(error) {
  return error && typeof error.message === 'string' ? error.message : String(error);
}

function toAnswer(body) {
  const works = Array.isArray(body && body.works) ? body.works.map(expressWorkToPwa) : [];
  return { works, total: Number(body && body.total) || 0, capped: Boolean(body && body.capped) };
}

function usesDeviceCopies(options) {
  return PLATFORM === 'desktop' && options.status === 'approved';
}

function notify(onFresh, answer) {
  if (typeof onFresh !== 'function') return;
  try { onFresh(answer); } catch (error) { console.warn('search: onFresh failed:', message(error)); }
}

/** True when the server's page differs from what the device showed. */
function differsFromLocal(body, localTotal, localIds) {
  const works = Array.isArray(body && body.works) ? body.works : [];
  if ((Number(body && body.total) || 0) !== localTotal) return true;
  if (works.length !== localIds.length) return true;
  return works.some((work, i) => String(work && work.work_id) !== String(localIds[i]));
}

async function localFirstAnswer(path, query, options, store) {
  const cached = await readCachedResponse(path);
  if (cached) {
    revalidateCachedResponse(path, cached.text, (body) => notify(options.onFresh, toAnswer(body)));
    return toAnswer(cached.body);
  }
  if (!store.ready || store.size === 0) return null;
  let local;
  try {
    local = await searchLocalCatalogue(query, options, store);
  } catch (error) {
    console.warn('Local-first search could not use the local catalogue:', message(error));
    return null;
  }
  const ids = local.rows.map((row) => row.work_id);
  revalidateCachedResponse(path, null, (body) => notify(options.onFresh, toAnswer(body)),
    (body) => differsFromLocal(body, local.total, ids));
  return { works: local.rows.map(expressWorkToPwa), total: local.total, capped: false };
}

// Offline the sync may not have opened the catalogue yet; opening it here
// lets a search answer from the device instead of failing.
async function openQuietly(store) {
  if (store.ready || typeof store.open !== 'function') return;
  try { await store.open(); } catch { /* reported by the search below */ }
}

function readMockBooks() {
  const stored = stateStore.getJSON ? stateStore.getJSON(MOCK_BOOKS_KEY, null) : null;
  if (Array.isArray(stored)) return stored;
  try { stateStore.set(MOCK_BOOKS_KEY, '[]'); } catch { /* storage may be unavailable */ }
  return [];
}

/** The list client: one page of books with filters, no query text. */
export const supabaseClientWrapper = {
  async getBooks(options = {}) {
    const path = listWorksPath(options);
    try {
      const body = await catalogFetch(path);
      const works = Array.isArray(body && body.works) ? body.works.map(expressWorkToPwa) : [];
      return { works, total: Number(body && body.total) || works.length, capped: Boolean(body && body.capped) };
    } catch (error) {
      console.warn('API getBooks failed, using localStorage fallback:', message(error));
      const status = options.status || 'approved';
      const wantLanguage = options.language && options.language !== 'all' ? languageFilterValue(String(options.language)) : null;
      const works = readMockBooks().filter((book) => book && (book.status || 'approved') === status
        && (!wantLanguage || languageFilterValue(String(book.language || '')) === wantLanguage));
      return { works, total: works.length, capped: false };
    }
  },
};

async function fallbackAnswer(query, options, store) {
  await openQuietly(store);
  try {
    const local = await searchLocalCatalogue(query, options, store);
    // `offline`: the server could not be asked; the lists tell the reader so.
    return { works: local.rows.map(expressWorkToPwa), total: local.total, capped: false, offline: true };
  } catch (error) {
    console.warn('Local catalog search unavailable:', message(error));
  }
  const list = await supabaseClientWrapper.getBooks({
    status: options.status || 'approved',
    language: options.language,
    category: options.category,
    author: options.author,
    century: options.century,
    limit: options.limit,
    offset: options.offset,
  });
  const blank = query === undefined || query === null || String(query).trim() === '';
  const works = blank ? list.works : scoreBooks(list.works, query);
  return { works, total: works.length, capped: false };
}

/**
 * @param {string} query
 * @param {{status?: string, language?: string, category?: string, author?: string, century?: string,
 *   sortBy?: string, limit?: number, offset?: number, localFirst?: boolean,
 *   onFresh?: (answer: {works: object[], total: number, capped: boolean}) => void}} [options]
 */
export async function search(query, options = {}, store = catalogStore) {
  const path = searchWorksPath(query, options);
  if (options.localFirst && usesDeviceCopies(options)) {
    const first = await localFirstAnswer(path, query, options, store);
    if (first) return first;
  }
  try {
    const body = await catalogFetch(path);
    if (usesDeviceCopies(options)) {
      const text = JSON.stringify(body);
      if (typeof text === 'string') writeCachedResponse(path, text);
    }
    return toAnswer(body);
  } catch (error) {
    console.warn('API search failed, trying local catalog:', message(error));
    return fallbackAnswer(query, options, store);
  }
}

export const searchClient = { search };
