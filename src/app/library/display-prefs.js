// How book lists look: rows or cards, and the cover size. Both are stored
// preferences and both show as classes on every list container.
import { stateStore } from '../../storage/state-store.js';

export const DISPLAY_MODE_KEY = 'bookDisplayMode';
export const LIST_VIEW_PREFS_KEY = 'listViewPrefs';
const MODES = ['bar', 'grid'];
const COVER_SIZES = ['large', 'compact', 'off'];

export function getDisplayMode() {
  const stored = stateStore.get(DISPLAY_MODE_KEY, null);
  return MODES.includes(stored) ? stored : 'bar';
}

export function storeDisplayMode(mode) {
  if (!MODES.includes(mode)) return false;
  stateStore.set(DISPLAY_MODE_KEY, mode);
  return true;
}

export function loadListViewPrefs() {
  let prefs = null;
  try { prefs = stateStore.getJSON(LIST_VIEW_PREFS_KEY, null); } catch { prefs = null; }
  const coverSize = prefs && COVER_SIZES.includes(prefs.coverSize) ? prefs.coverSize : 'large';
  return { coverSize };
}

export function storeListViewPrefs(prefs) {
  const coverSize = prefs && COVER_SIZES.includes(prefs.coverSize) ? prefs.coverSize : 'large';
  stateStore.set(LIST_VIEW_PREFS_KEY, JSON.stringify({ coverSize }));
  return { coverSize };
}

/** The classes a list container carries for the current mode and cover size. */
export function applyListClasses(container, mode = getDisplayMode(), prefs = loadListViewPrefs()) {
  if (!container || !container.classList) return;
  container.classList.add('vo-managed');
  container.classList.toggle('book-row-list', mode === 'bar');
  container.classList.toggle('books-grid', mode === 'grid');
  container.classList.toggle('compact-covers', prefs.coverSize === 'compact');
  container.classList.toggle('no-covers', prefs.coverSize === 'off');
}
