// Access and refresh tokens: where they live and how an expired access token
// is traded for a new one. Tokens are persisted only in the native builds; a
// web build keeps them in `AppState` for the page's life.
// At rest they sit in local storage through the state store, inside the web
// view's data folder, which the host creates owner-only.
import { IS_NATIVE, absoluteUrl } from '../platform.js';
import { appState, pageStore } from './page-context.js';

export const TOKEN_KEY = 'token';
export const REFRESH_TOKEN_KEY = 'refresh_token';
export const TOKEN_EXPIRES_AT_KEY = 'token_expires_at';
export const REFRESH_PATH = '/api/auth/refresh';

// The access token counts as expired this long before the server says so,
// so a request never leaves with a token that dies on the way.
const EXPIRY_MARGIN_MS = 60000;

function nonEmptyString(value) {
  return typeof value === 'string' && value.length > 0;
}

/** Takes the tokens of a sign-in or refresh answer; false when it carries none. */
export function storeTokens(response) {
  if (!response || !nonEmptyString(response.token)) return false;
  const state = appState();
  state.token = response.token;
  state.isLoggedIn = true;
  if (!IS_NATIVE) return true;

  const store = pageStore();
  store.set(TOKEN_KEY, response.token);
  if (nonEmptyString(response.refresh_token)) store.set(REFRESH_TOKEN_KEY, response.refresh_token);
  const lifetime = response.expires_in;
  if (typeof lifetime === 'number' && Number.isFinite(lifetime) && lifetime > 0) {
    store.set(TOKEN_EXPIRES_AT_KEY, String(Date.now() + lifetime * 1000));
  } else {
    store.remove(TOKEN_EXPIRES_AT_KEY);
  }
  return true;
}

/** Forgets the tokens; the signed-in user object is the session module's. */
export function clearTokens() {
  const state = appState();
  state.token = null;
  state.isLoggedIn = false;
  const store = pageStore();
  store.remove(TOKEN_KEY);
  store.remove(REFRESH_TOKEN_KEY);
  store.remove(TOKEN_EXPIRES_AT_KEY);
}

export function tokenExpiringSoon(now = Date.now()) {
  const expiresAt = Number(pageStore().get(TOKEN_EXPIRES_AT_KEY));
  return Number.isFinite(expiresAt) && expiresAt > 0 && now >= expiresAt - EXPIRY_MARGIN_MS;
}

let runningRefresh = null;

async function requestNewTokens() {
  try {
    const refreshToken = pageStore().get(REFRESH_TOKEN_KEY);
    const response = await globalThis.fetch(absoluteUrl(REFRESH_PATH), {
      method: 'POST',
      credentials: 'same-origin',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify(refreshToken ? { refresh_token: refreshToken } : {}),
    });
    if (!response.ok) {
      // Only a refusal signs the device out; a server fault keeps the tokens
      // for a later attempt.
      if (response.status === 401) clearTokens();
      return false;
    }
    return storeTokens(await response.json());
  } catch {
    return false;
  }
}

/**
 * Trades the refresh token for new tokens. One refresh runs at a time for the
 * whole page: concurrent callers share its answer.
 */
export function refreshAccessToken() {
  if (!runningRefresh) {
    runningRefresh = requestNewTokens().finally(() => { runningRefresh = null; });
  }
  return runningRefresh;
}
