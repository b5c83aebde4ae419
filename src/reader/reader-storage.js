// The reader's storage keys, read and written through guards: storage that is
// unavailable or full gives the default on read and ignores the write.

export const READER_KEYS = Object.freeze({
  theme: 'vl_theme',
  sidebar: 'vl_sidebar',
  pageMode: 'vl_page_mode',
  brightness: 'vl_bright',
  contrast: 'vl_contrast',
  autoCrop: 'vl_autocrop',
  scrollMode: 'vl_scroll_mode',
  spreadMode: 'vl_spread_mode',
  tabs: 'vl_tabs_v1', // session storage
  uiLang: 'ui_lang', // read only, owned by the main page
  adminToken: 'api_admin_token', // read only
});

/** Prefixes of the per-book keys; the book key is the suffix. */
export const BOOK_KEY_PREFIXES = Object.freeze({ bookmarks: 'vl_bm_', notes: 'vl_notes_', position: 'vl_pos_', annotations: 'vl_annot_' });

function area(name) {
  try { return globalThis[name] ?? null; } catch { return null; }
}

export function readKey(key, fallback = null, areaName = 'localStorage') {
  try {
    const value = area(areaName)?.getItem(key);
    return value === null || value === undefined ? fallback : value;
  } catch {
    return fallback;
  }
}

export function writeKey(key, value, areaName = 'localStorage') {
  try { area(areaName)?.setItem(key, String(value)); } catch { /* full or unavailable: the setting is not kept */ }
}

/** Like writeKey, but says whether the value was kept (false: storage full or unavailable; the old value stays). */
export function tryWriteKey(key, value, areaName = 'localStorage') {
  try {
    const storage = area(areaName);
    if (!storage) return false;
    storage.setItem(key, String(value));
    return true;
  } catch {
    return false;
  }
}

export function removeKey(key, areaName = 'localStorage') {
  try { area(areaName)?.removeItem(key); } catch { /* unavailable */ }
}

export function hasKey(key, areaName = 'localStorage') {
  try { return area(areaName)?.getItem(key) != null; } catch { return false; }
}
