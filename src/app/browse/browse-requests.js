// The server requests of author and category browsing. Cached ones answer
// from the response cache first (a fresh copy goes to `onFresh`); when the
// server cannot answer, the device's catalogue does, marked `offline`. While
// the server is known to be unreachable the device answers at once and the
// server is asked behind it; its answer, should one come, is a fresh copy.
import { cachedJson, catalogFetch, readCachedResponse, revalidateCachedResponse, writeCachedResponse } from '../../shared/api-adapter.js';
import { catalogStore } from '../../storage/catalog-store.js';
import {
  localAuthors, localCatalogueReady, localCategories, localCenturyGroups, localEntityWorks,
} from './local-directory.js';
import { noteServerAnswer, noteServerFailure, serverLikelyUnreachable } from './server-reachability.js';

function message(error) { return error && error.message ? error.message : String(error); }

async function fromDevice(path, answer, error) {
  console.info('browse: answering from the device for', path, '-', message(error));
  return { ...(await answer), offline: true };
}

/** The server asked behind a device answer: an answer is stored and handed on as a fresh copy. */
function askBehind(path, { cached, onFresh }) {
  catalogFetch(path).then((body) => {
    noteServerAnswer();
    if (cached) writeCachedResponse(path, JSON.stringify(body));
    if (typeof onFresh === 'function') onFresh(body);
  }, noteServerFailure);
}

async function serverOrDevice(path, { cached = false, onFresh, local, store = catalogStore }) {
  if (serverLikelyUnreachable() && await localCatalogueReady(store)) {
    // The device's answer is started beside the read of the stored one, not
    // after it: while the server is away there is seldom a stored answer,
    // and waiting for that read first cost a database round trip per list.
    const device = (async () => local(store))();
    const stored = cached ? await readCachedResponse(path) : null;
    if (stored) {
      device.catch(() => { /* the stored answer is shown instead */ });
      revalidateCachedResponse(path, stored.text, onFresh);
      return stored.body;
    }
    askBehind(path, { cached, onFresh });
    return fromDevice(path, device, 'the server did not answer lately');
  }
  try {
    const body = cached ? await cachedJson(path, (p) => catalogFetch(p), { onFresh }) : await catalogFetch(path);
    noteServerAnswer();
    return body;
  } catch (error) {
    noteServerFailure(error);
    if (!(await localCatalogueReady(store))) throw error;
    return fromDevice(path, (async () => local(store))(), error);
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

export function fetchCenturyGroupPage({ century, sort, offset }, onFresh, store = catalogStore) {
  const path = centuryGroupPath({ century, sort, offset });
  return serverOrDevice(path, {
    cached: offset === 0, onFresh, store,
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

export function fetchCategories(q, onFresh, store = catalogStore) {
  return serverOrDevice(categoriesPath(q), { cached: true, onFresh, store, local: (store) => localCategories({ q }, store) });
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
