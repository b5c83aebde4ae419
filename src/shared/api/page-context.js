// What the request layer needs from the rest of the page, reached through one
// module so that every request function sees the same state object, store
// and toast, whichever module was evaluated first.
import { stateStore } from '../../storage/state-store.js';

// Used until the bootstrap publishes `AppState` (and in tests): the request
// functions must still work, with tokens kept for the page's life only.
const detachedAppState = { token: null, isLoggedIn: false, adminToken: null };

export function appState() {
  const published = globalThis.AppState;
  return published && typeof published === 'object' ? published : detachedAppState;
}

export function pageStore() {
  return stateStore;
}

/** Shows a toast when the screens module has provided one; silent otherwise. */
export function toast(message, type) {
  try {
    if (typeof globalThis.showToast === 'function') globalThis.showToast(message, type);
  } catch { /* a failing toast must not turn into a request failure */ }
}

export function errorMessage(error) {
  if (error && typeof error.message === 'string') return error.message;
  return String(error);
}
