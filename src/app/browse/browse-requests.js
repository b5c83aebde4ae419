// The server requests of author and category browsing. Cached ones answer
// from the response cache first (a fresh copy goes to `onFresh`); when the
// server cannot answer, the device's catalogue does, marked `offline`.
import { cachedJson, catalogFetch } from '../../shared/api-adapter.js';
import { catalogStore } from '../../storage/catalog-store.js';
import {
  localAuthors, localCatalogueReady, localCategories, localCenturyGroups, localEntityWorks,
} from './local-directory.js';

function message(error) { return error && error.message ? error.message : String(error); }

async function serverOrDevice(path, { cached = false, onFresh, local, store = catalogStore }) {
  try {
    if (cached) return await cachedJson(path, (p) => catalogFetch(p), { onFresh });
    return await catalogFetch(path);
  } catch (error) {
    if (!(await localCatalogueReady(store))) throw error;
    console.info('browse: answering from the device for', path, '-', message(error));
    return { ...(await local(store)), offline: true };
  }
}

function query(params) {
  const text = new URLSearchParams(params).toString();
  return text ? '?' + text : '';
}

export function fetchCenturyGroups(onFresh) {
  return serverOrDevice('/api/authors/by-century', { cached: true, onFresh, local: (store) => localCenturyGroups(store) });
}

/**
 * A page of a century group.
 * @param {{century: string, sort: string, offset: number}} p century id or "none"
 */
export function centuryGroupPath({ century, sort, offset }) {
  const params = { century, limit: '200', offset: String(offset) };
  if (sort && sort !== 'death-asc') params.sort = sort;
  return '/api/authors' + query(params);
}

export function fetchCenturyGroupPage({ century, sort, offset }, onFresh) {
  const path = centuryGroupPath({ century, sort, offset });
  return serverOrDevice(path, {
    cached: offset === 0, onFresh,
    local: (store) => localAuthors({ century, sort, limit: 200, offset }, store),
  });
}

export function fetchAuthorSearch({ q, sort, limit, offset }) {
  const params = { limit: String(limit), offset: String(offset) };
  if (sort && sort !== 'death-asc') params.sort = sort;
  params.q = q;
  return serverOrDevice('/api/authors' + query(params), {
    local: (store) => localAuthors({ q, sort, limit, offset }, store),
  });
}

export function categoriesPath(q) {
  return q ? '/api/categories' + query({ q }) : '/api/categories';
}

export function fetchCategories(q, onFresh) {
  return serverOrDevice(categoriesPath(q), { cached: true, onFresh, local: (store) => localCategories({ q }, store) });
}

/**
 * @param {'author'|'category'} kind
 * @param {URLSearchParams} params
 */
export function entityWorksPath(kind, id, params) {
  const base = kind === 'author' ? '/api/authors/' : '/api/categories/';
  return `${base}${encodeURIComponent(String(id))}/works?${params.toString()}`;
}

export function fetchEntityWorks(kind, id, params, onFresh) {
  const first = Number(params.get('offset')) === 0;
  return serverOrDevice(entityWorksPath(kind, id, params), {
    cached: first, onFresh: first ? onFresh : undefined,
    local: (store) => localEntityWorks(kind, id, params, store),
  });
}
