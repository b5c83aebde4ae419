// Who the lists belong to: the signed-in reader, and what to do when there is none.
import { showToast, tr } from '../../shared/utils.js';
import { callPage } from '../../shared/page-globals.js';

function state() {
  const page = globalThis.window || globalThis;
  return page.AppState || (page.AppState = {});
}

/** A reader holds a session: a known user, or a token not yet confirmed (offline start). */
export function readerSignedIn() {
  const s = state();
  return Boolean(s.currentUser || s.token);
}

/** An identity for per-reader memory: changes when another reader signs in. */
export function readerIdentity() {
  const s = state();
  const user = s.currentUser;
  if (user && (user.user_id !== undefined || user.id !== undefined)) return `user:${user.user_id ?? user.id}`;
  return s.token ? `token:${String(s.token).slice(-16)}` : '';
}

/** The information toast and the sign-in dialog, for an action that needs a reader. */
export function askToSignIn() {
  showToast(tr('readingLists.loginRequired', 'Log in to save this book'), 'info');
  callPage('openAuthModal');
}

export function appState() { return state(); }
