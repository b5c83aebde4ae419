// The request functions every feature uses to talk to the library server.
// The server is another origin, so no cookies travel: the bearer token is the
// only authorisation.
import { absoluteUrl } from '../platform.js';
import { appState, errorMessage, pageStore, toast } from './page-context.js';
import { REFRESH_PATH, refreshAccessToken } from './tokens.js';

export const ADMIN_TOKEN_KEY = 'api_admin_token';
const ADMIN_KEYS = [ADMIN_TOKEN_KEY, 'admin_role', 'admin_display_name'];

// The web view's text for an unreachable network; callers show their own
// offline state, so no toast.
const OFFLINE_MESSAGE = 'Failed to fetch';

function isFormData(body) {
  return typeof FormData !== 'undefined' && body instanceof FormData;
}

/** Fetches a server path with the user's (else the administrator's) bearer token. */
export function authFetch(path, init = {}) {
  const headers = new Headers(init.headers || undefined);
  const state = appState();
  const token = state.token || state.adminToken;
  if (token && !headers.has('Authorization')) headers.set('Authorization', 'Bearer ' + token);
  return globalThis.fetch(absoluteUrl(path), { credentials: 'same-origin', ...init, headers });
}

// Errors of requests that never got an answer; they are rethrown unchanged.
const networkFailures = new WeakSet();

async function requestJson(path, init, isRetry) {
  const headers = new Headers(init.headers || undefined);
  // Form data keeps no content type so the web view adds its multipart boundary.
  if (typeof init.body === 'string') headers.set('Content-Type', 'application/json');

  let response;
  try {
    response = await authFetch(path, { ...init, headers });
  } catch (error) {
    // fetch rejects with a TypeError only when the request never got an
    // answer; engines word it differently ("Failed to fetch", "Load failed").
    if (error instanceof TypeError) networkFailures.add(error);
    throw error;
  }

  if (response.status === 401 && !isRetry && path !== REFRESH_PATH && !appState().adminToken
      && await refreshAccessToken()) {
    return requestJson(path, init, true);
  }

  let body;
  try {
    body = JSON.parse(await response.text());
  } catch {
    throw new Error('HTTP ' + response.status);
  }
  if (!response.ok) {
    const serverMessage = body && typeof body.error === 'string' ? body.error : '';
    throw new Error(serverMessage || 'HTTP ' + response.status);
  }
  return body;
}

/**
 * JSON call to the server. Retries once after refreshing an expired token;
 * a failure is shown as an error toast (except an unreachable network) and
 * thrown to the caller.
 */
export async function apiFetch(path, init = {}) {
  try {
    return await requestJson(path, init, false);
  } catch (error) {
    const message = errorMessage(error);
    const offline = message === OFFLINE_MESSAGE || (error !== null && typeof error === 'object' && networkFailures.has(error));
    if (!offline) toast(message, 'error');
    throw error;
  }
}

export const apiGet = (path) => apiFetch(path, { method: 'GET' });
export const apiPost = (path, data) => apiFetch(path, { method: 'POST', body: JSON.stringify(data) });
export const apiPut = (path, data) => apiFetch(path, { method: 'PUT', body: JSON.stringify(data) });
export const apiDelete = (path) => apiFetch(path, { method: 'DELETE' });

/**
 * Catalogue query with the administrator token only (never the user's);
 * no refresh and no toast: the catalogue screens fall back on their own.
 */
export async function catalogFetch(path, init = {}) {
  const store = pageStore();
  const headers = new Headers(init.headers || undefined);
  const adminToken = store.get(ADMIN_TOKEN_KEY);
  if (adminToken) headers.set('Authorization', 'Bearer ' + adminToken);
  if (init.body !== undefined && init.body !== null && !isFormData(init.body) && !headers.has('Content-Type')) {
    headers.set('Content-Type', 'application/json');
  }
  const response = await globalThis.fetch(absoluteUrl(path), {
    method: init.method || 'GET',
    headers,
    credentials: 'same-origin',
    body: init.body,
  });
  if (!response.ok) {
    if (response.status === 401) for (const key of ADMIN_KEYS) store.remove(key);
    let message = '';
    const text = await response.text().catch(() => '');
    try {
      const body = JSON.parse(text);
      message = body && typeof body.error === 'string' ? body.error : '';
    } catch {
      message = response.statusText || '';
    }
    throw new Error(message || 'HTTP ' + response.status);
  }
  return response.json();
}
