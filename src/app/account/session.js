// The reader's session: restoring it at start, asking the server who is
// signed in, signing out, and the listeners that follow a sign-in.
import { ACCOUNTS_ENABLED } from '../../shared/platform.js';
import { authFetch, clearTokens, refreshAccessToken, tokenExpiringSoon } from '../../shared/api-adapter.js';
import { REFRESH_TOKEN_KEY, TOKEN_KEY } from '../../shared/api/tokens.js';
import { pageStore } from '../../shared/api/page-context.js';
import { callPage } from '../../shared/page-globals.js';
import { showToast } from '../../shared/utils.js';
import { buildRouteUrl, currentPath } from '../route-url.js';
import { renderAccountSection } from './account-section.js';
import { closeAuthModal } from './auth-modal.js';
import { SIGNED_IN_EVENT } from './desktop-auth.js';

function win() { return globalThis.window || globalThis; }
function appState() { return win().AppState || (win().AppState = {}); }

/**
 * Puts the stored token back in use; trades an expiring one for a new one.
 * True when the reader holds a usable session.
 */
export async function restoreSession() {
  const store = pageStore();
  const token = store.get(TOKEN_KEY, null);
  const state = appState();
  if (token) {
    state.token = token;
    state.isLoggedIn = true;
  }
  if (store.get(REFRESH_TOKEN_KEY, null)) {
    if (token && !tokenExpiringSoon()) return true;
    return refreshAccessToken();
  }
  return !!token;
}

/** Asks the server for the signed-in user; a failure shows the reader signed out but keeps the tokens. */
export async function checkUserSession() {
  const state = appState();
  if (!ACCOUNTS_ENABLED) {
    state.currentUser = null;
    return;
  }
  try {
    const response = await authFetch('/api/users/me');
    const body = await response.json();
    state.currentUser = response.ok && body && body.user && typeof body.user === 'object' ? body.user : null;
  } catch {
    state.currentUser = null;
  }
  renderAccountSection();
}

export async function handleUserLogout() {
  try { await callPage('flushSessionSnapshot'); } catch { /* the server copy may be older; signing out goes on */ }
  const refreshToken = pageStore().get(REFRESH_TOKEN_KEY, null);
  let response;
  try {
    response = await authFetch('/api/users/logout', {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify(refreshToken ? { refresh_token: refreshToken } : {}),
    });
  } catch {
    showToast('فشل تسجيل الخروج', 'error');
    return false;
  }
  // Only a sign-out the server confirmed counts; otherwise the reader stays signed in.
  if (!response.ok) return false;
  showToast('تم تسجيل الخروج بنجاح', 'success');
  appState().currentUser = null;
  clearTokens();
  callPage('setSessionSync', false);
  callPage('resetSessionSnapshot');
  renderAccountSection();
  return true;
}

/** The web build's return from its sign-in pages; the desktop's addresses never carry these. */
export function handleAuthReturnParams() {
  const location = globalThis.location;
  if (!location) return;
  const params = new URLSearchParams(location.search);
  const welcome = params.get('welcome');
  const error = params.get('auth_error');
  if (welcome === null && error === null) return;
  if (welcome !== null) showToast('أهلاً ' + welcome + ' — تم تسجيل الدخول بنجاح', 'success');
  else showToast(error, 'error');
  try { globalThis.history.replaceState(globalThis.history.state, '', buildRouteUrl(currentPath())); } catch { /* address left as it is */ }
  if (welcome !== null) checkUserSession();
}

/** Init step 7: the account section follows the language and a sign-in. */
export function initAccountListeners() {
  win().addEventListener('languagechange', () => renderAccountSection());
  win().addEventListener(SIGNED_IN_EVENT, () => {
    renderAccountSection();
    closeAuthModal();
  });
}
