// Desktop sign-in through the system browser. The page asks the host to
// open the server's sign-in page; the server ends by sending the browser to
// a safhar://auth link, which the desktop hands to a second launch of the
// application, and the host hands to this page. The link's one-time code is
// traded for tokens here.
import { PLATFORM, absoluteUrl } from '../../shared/platform.js';
import { deepLink, opener } from '../../shared/host-bridge.js';
import { apiPost, storeTokens } from '../../shared/api-adapter.js';
import { showToast, tr } from '../../shared/utils.js';
import { parseSignInLink } from './sign-in-link.js';
import { markHandled, wasHandled } from './handled-links.js';
import { setSignInState } from './auth-modal.js';

export const SIGN_IN_PATH = '/api/auth/google?client=desktop';
export const EXCHANGE_PATH = '/api/auth/desktop/exchange';
export const SIGNED_IN_EVENT = 'safhar:desktop-signed-in';

let attaching = null;
let exchangeRunning = false;

function win() { return globalThis.window || globalThis; }
function message(error) { return error && error.message ? error.message : String(error); }

function failed(reason) {
  showToast(tr('auth.desktopSignInFailed', 'Sign-in failed. Please try again.'), 'error');
  setSignInState('failed', reason);
}

function unavailable() {
  showToast(tr('auth.desktopSignInUnavailable', 'Sign-in is not available in this window.'), 'error');
  setSignInState('unavailable');
}

export function canSignInThroughBrowser() {
  return PLATFORM === 'desktop' && opener.available();
}

export async function startBrowserSignIn() {
  if (!opener.available()) {
    console.warn('desktop-auth: opener bridge unavailable');
    unavailable();
    return false;
  }
  setSignInState('opening');
  try {
    await opener.openUrl(absoluteUrl(SIGN_IN_PATH));
  } catch (error) {
    console.warn('desktop-auth: could not open the browser:', message(error));
    unavailable();
    return false;
  }
  showToast(tr('auth.desktopSignInOpened', 'Continue signing in in your browser'), 'info');
  setSignInState('waiting');
  return true;
}

export function handleGoogleSignIn() {
  if (canSignInThroughBrowser()) return startBrowserSignIn();
  globalThis.location.href = absoluteUrl('/api/auth/google');
  return Promise.resolve(false);
}

export function handleAppleSignIn() {
  if (PLATFORM === 'desktop') {
    showToast(tr('auth.desktopSignInUnavailable', 'Sign-in is not available in this window.'), 'error');
    return;
  }
  globalThis.location.href = absoluteUrl('/api/auth/apple');
}

function isNetworkFailure(error) {
  return error instanceof TypeError || message(error) === 'Failed to fetch';
}

/** Handles one address; true when it signed the reader in. */
export async function handleSignInLink(address) {
  const link = parseSignInLink(address);
  if (!link) return false;
  if (await wasHandled(String(address))) return false;
  if (link.error !== null) {
    await markHandled(String(address));
    console.warn('desktop-auth: sign-in failed:', link.error);
    failed(link.error === 'access_denied' ? 'cancelled' : null);
    return false;
  }
  if (!link.code || exchangeRunning) return false;
  exchangeRunning = true;
  try {
    setSignInState('exchanging');
    let response;
    try {
      response = await apiPost(EXCHANGE_PATH, { code: link.code });
    } catch (error) {
      console.warn('desktop-auth: code exchange failed:', message(error));
      // A server that answered has spent or refused the code: a reload must
      // not send it again. One that could not be reached may be asked again.
      if (!isNetworkFailure(error)) await markHandled(String(address));
      failed(isNetworkFailure(error) ? 'offline' : 'rejected');
      return false;
    }
    await markHandled(String(address));
    if (!response || typeof response.token !== 'string' || !response.token || !response.user || typeof response.user !== 'object') {
      failed('rejected');
      return false;
    }
    storeTokens(response);
    const state = win().AppState;
    if (state) state.currentUser = response.user;
    win().dispatchEvent(new CustomEvent(SIGNED_IN_EVENT, { detail: response }));
    const name = response.user.display_name ? String(response.user.display_name) : '';
    showToast(tr('auth.welcomeBack', 'Welcome back, {name}').replace('{name}', name), 'success');
    setSignInState('signed-in');
    return true;
  } finally {
    exchangeRunning = false;
  }
}

async function handleLinkList(links) {
  if (!Array.isArray(links)) return false;
  for (const link of links) {
    if (typeof link === 'string' && await handleSignInLink(link)) return true;
  }
  return false;
}

/**
 * Handles the links the application was started with, then every new one
 * the host delivers. Once per page life: a second call while the first is
 * still at work shares its answer, so no link is handled twice.
 */
export function attachDeepLinkListener() {
  if (!attaching) {
    attaching = attach().then((attached) => {
      if (!attached) attaching = null;  // a later call may try again
      return attached;
    });
  }
  return attaching;
}

async function attach() {
  if (PLATFORM !== 'desktop' || !deepLink.available()) return false;
  try {
    await handleLinkList(await deepLink.getCurrent());
    await deepLink.onOpenUrl((links) => {
      handleLinkList(links).catch((error) => console.warn('desktop-auth: a new link failed:', message(error)));
    });
    return true;
  } catch (error) {
    console.warn('desktop-auth: could not attach the deep-link listener:', message(error));
    return false;
  }
}

/** For tests: forget the page-life flags. */
export function resetDesktopAuthForTests() {
  attaching = null;
  exchangeRunning = false;
}
