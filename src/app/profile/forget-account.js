// What a deleted account leaves on this device, taken away: the reader, the
// tokens, the session mirror, the lists and marks held for the reader, and
// the server's answers kept for them. Each step runs even when another fails.
import { clearTokens, forgetCachedResponses } from '../../shared/api-adapter.js';
import { callPage } from '../../shared/page-globals.js';
import { forgetDeviceItems } from '../lists/device-items.js';
import { forgetReadLaterMarks } from '../lists/read-later.js';
import { forgetReadingListsState } from '../lists/lists-screen.js';

// Answers that belong to one reader.
const PER_READER_PATHS = ['/api/lists', '/api/users', '/api/session', '/api/articles/mine', '/api/articles/my'];

function page() { return globalThis.window || globalThis; }

function attempt(what, step) {
  try {
    const result = step();
    if (result && typeof result.then === 'function') return result.catch((error) => console.warn(`forget-account: ${what} failed:`, error));
  } catch (error) {
    console.warn(`forget-account: ${what} failed:`, error);
  }
  return undefined;
}

export async function forgetAccountOnDevice() {
  const state = page().AppState || (page().AppState = {});
  state.currentUser = null;
  attempt('tokens', clearTokens);
  attempt('session mirror', () => callPage('setSessionSync', false));
  attempt('session snapshot', () => callPage('resetSessionSnapshot'));
  attempt('lists', forgetReadingListsState);
  attempt('read-later marks', forgetReadLaterMarks);
  attempt('device list items', forgetDeviceItems);
  attempt('account section', () => callPage('renderAccountSection'));
  attempt('screen', () => callPage('showScreen', 'home'));
  await attempt('cached answers', () => forgetCachedResponses((path) => PER_READER_PATHS.some((prefix) => path.startsWith(prefix))));
}
