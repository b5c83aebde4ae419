// The reader's lists on the library server: one function per request. Every
// request carries the reader's token; an expired one is refreshed once (the
// page-wide single-flight refresh) and the request sent again. Failures are
// thrown as `ListRequestError`, worded for the reader; the callers decide
// what to show and what to undo.
import { authFetch, refreshAccessToken } from '../../shared/api-adapter.js';
import { tr } from '../../shared/utils.js';

/** Work ids the server accepts: positive integers, as text. */
export function isWorkId(value) {
  return /^[1-9][0-9]{0,17}$/.test(String(value));
}

export class ListRequestError extends Error {
  /** @param {string} message @param {{status?: number, unreachable?: boolean}} info */
  constructor(message, { status = 0, unreachable = false } = {}) {
    super(message);
    this.name = 'ListRequestError';
    this.status = status;
    this.unreachable = unreachable;
  }
}

function unreachableError() {
  return new ListRequestError(
    tr('readingLists.serverUnreachable', 'The library server cannot be reached. Nothing was changed.'),
    { unreachable: true },
  );
}

async function send(path, init) {
  try {
    return await authFetch(path, init);
  } catch {
    throw unreachableError();
  }
}

/**
 * One JSON request; answers the parsed body.
 * @param {string} path @param {{method?: string, body?: any}} [options]
 */
export async function listRequest(path, { method = 'GET', body } = {}) {
  const init = { method, headers: {} };
  if (body !== undefined) {
    init.headers['Content-Type'] = 'application/json';
    init.body = JSON.stringify(body);
  }
  let response = await send(path, init);
  if (response.status === 401 && await refreshAccessToken()) response = await send(path, init);
  let parsed = null;
  try {
    const text = await response.text();
    parsed = text ? JSON.parse(text) : {};
  } catch {
    parsed = null;
  }
  if (!response.ok || !parsed || typeof parsed !== 'object') {
    const serverText = parsed && typeof parsed.error === 'string' ? parsed.error.trim() : '';
    throw new ListRequestError(serverText || tr('readingLists.genericError', 'Something went wrong. Please try again.'),
      { status: response.status });
  }
  return parsed;
}

const listPath = (listId) => '/api/lists/' + encodeURIComponent(String(listId));

export const fetchLists = async () => {
  const body = await listRequest('/api/lists');
  return Array.isArray(body.lists) ? body.lists.filter((l) => l && Number.isInteger(l.list_id)) : [];
};
export const fetchListWorks = async (listId) => {
  const body = await listRequest(listPath(listId) + '/items');
  return Array.isArray(body.works) ? body.works.filter((w) => w && typeof w === 'object') : [];
};
export const createList = (name) => listRequest('/api/lists', { method: 'POST', body: { name } });
export const renameList = (listId, name) => listRequest(listPath(listId), { method: 'PUT', body: { name } });
export const deleteList = (listId) => listRequest(listPath(listId), { method: 'DELETE' });
export const addWorkToList = (listId, workId) => listRequest(listPath(listId) + '/items', { method: 'POST', body: { work_id: Number(workId) } });
export const removeWorkFromList = (listId, workId) => listRequest(`${listPath(listId)}/items/${encodeURIComponent(String(workId))}`, { method: 'DELETE' });
export const toggleReadLaterRequest = (workId) => listRequest(`/api/lists/read-later/${encodeURIComponent(String(workId))}/toggle`, { method: 'POST' });
export const readLaterStatus = (workIds) => listRequest('/api/lists/read-later/status', { method: 'POST', body: { work_ids: workIds } });

/** The toast text of a failed list operation. */
export function failureText(error) {
  const message = error && typeof error.message === 'string' ? error.message.trim() : '';
  return message || tr('readingLists.genericError', 'Something went wrong. Please try again.');
}
