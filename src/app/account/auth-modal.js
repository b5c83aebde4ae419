// The sign-in modal: the provider buttons the server offers, and one status
// line that follows the hand-shake through the system browser (waiting for
// the browser, signing in, failed and why).
import { authFetch } from '../../shared/api-adapter.js';
import { escapeHtml, refreshIcons, tr } from '../../shared/utils.js';

const MODAL_ID = 'user-auth-modal';

/** The states the status line shows; `idle` shows none. */
export const SIGN_IN_STATES = Object.freeze({
  idle: null,
  opening: { icon: 'loader-circle', key: 'auth.openingBrowser', text: 'Opening your browser…', busy: true },
  waiting: { icon: 'external-link', key: 'auth.desktopSignInOpened', text: 'Continue signing in in your browser',
    detailKey: 'auth.waitingForBrowser', detail: 'When you finish there, you will be signed in here.' },
  exchanging: { icon: 'loader-circle', key: 'auth.exchangingCode', text: 'Signing you in…', busy: true },
  failed: { icon: 'circle-alert', key: 'auth.desktopSignInFailed', text: 'Sign-in failed. Please try again.', tone: 'error' },
  unavailable: { icon: 'circle-alert', key: 'auth.desktopSignInUnavailable', text: 'Sign-in is not available in this window.', tone: 'error' },
  'no-options': { icon: 'cloud-off', key: 'auth.optionsUnavailable', text: 'Sign-in options could not be loaded. Check your connection and reload the page.', tone: 'error' },
});

/** Why a sign-in failed, shown under the failure line. */
const FAILURE_DETAILS = Object.freeze({
  cancelled: { key: 'auth.signInCancelled', text: 'Sign-in was cancelled in the browser.' },
  rejected: { key: 'auth.signInCodeRejected', text: 'This sign-in link has expired or was already used. Please sign in again.' },
  offline: { key: 'auth.serverUnreachable', text: 'The library server could not be reached.' },
});

let state = 'idle';
let failure = null;
let configAsked = false;

function doc() { return globalThis.document; }
function byId(id) { return doc() ? doc().getElementById(id) : null; }

export function signInState() {
  return { state, failure };
}

function renderStatus() {
  const box = byId('auth-modal-status');
  if (!box) return;
  const shown = SIGN_IN_STATES[state];
  if (!shown) {
    box.hidden = true;
    box.replaceChildren();
    box.removeAttribute('data-state');
    box.removeAttribute('data-reason');
    return;
  }
  const detail = state === 'failed' ? FAILURE_DETAILS[failure] : (shown.detailKey ? { key: shown.detailKey, text: shown.detail } : null);
  box.hidden = false;
  box.dataset.state = state;
  if (failure) box.dataset.reason = failure;
  else box.removeAttribute('data-reason');
  box.className = 'auth-status' + (shown.tone ? ' auth-status-' + shown.tone : '') + (shown.busy ? ' auth-status-busy' : '');
  box.setAttribute('role', shown.tone === 'error' ? 'alert' : 'status');
  box.innerHTML = `<i data-lucide="${shown.icon}" aria-hidden="true"></i><div class="auth-status-text">`
    + `<p class="auth-status-title">${escapeHtml(tr(shown.key, shown.text))}</p>`
    + (detail ? `<p class="auth-status-detail">${escapeHtml(tr(detail.key, detail.text))}</p>` : '')
    + '</div>';
  refreshIcons(box);
  // While the browser is being opened the button waits; in every other state
  // it starts the sign-in (again).
  const google = byId('google-signin-btn');
  if (google) google.disabled = state === 'opening';
}

/**
 * Moves the status line to `next` (a key of SIGN_IN_STATES, or "signed-in",
 * which clears it); `reason` says why a failure happened.
 */
export function setSignInState(next, reason = null) {
  state = next === 'signed-in' || !(next in SIGN_IN_STATES) ? 'idle' : next;
  failure = state === 'failed' ? reason : null;
  renderStatus();
}

function show(id, visible, display = 'block') {
  const el = byId(id);
  if (el) el.style.display = visible ? display : 'none';
}

/**
 * Asks the server once per page life which providers it offers; a failure
 * leaves every button hidden until the page is loaded again.
 */
export async function loadAuthConfig() {
  if (configAsked) return;
  configAsked = true;
  try {
    const response = await authFetch('/api/auth/config');
    if (!response.ok) throw new Error('HTTP ' + response.status);
    const config = await response.json();
    const google = !!(config && config.googleEnabled === true);
    const apple = !!(config && config.appleEnabled === true);
    show('google-signin-container', google);
    show('apple-signin-container', apple);
    show('auth-divider', google && apple, 'flex');
    if (!google && !apple) setSignInState('no-options');
  } catch (error) {
    console.warn('desktop-auth: sign-in options could not be loaded:', error && error.message ? error.message : error);
    if (state === 'idle') setSignInState('no-options');
  }
}

export function openAuthModal() {
  const modal = byId(MODAL_ID);
  if (!modal) return;
  modal.style.display = 'flex';
  // A finished or failed attempt is history when the modal opens again.
  if (state === 'failed' || state === 'unavailable') setSignInState('idle');
  else renderStatus();
  loadAuthConfig();
}

export function closeAuthModal() {
  const modal = byId(MODAL_ID);
  if (modal) modal.style.display = 'none';
}

export function isAuthModalOpen() {
  const modal = byId(MODAL_ID);
  return !!modal && modal.style.display !== 'none';
}

/** For tests: forget the page-life flags. */
export function resetAuthModalForTests() {
  state = 'idle';
  failure = null;
  configAsked = false;
}
