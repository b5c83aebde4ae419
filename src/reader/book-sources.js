// Book resolution: what the renderer opens for a tab's source. A book of the
// public library is looked for among the saved copies before any request, so
// a saved book opens offline and is never downloaded again; only when none
// exists is the server asked for its PDF address. Every function answers
// null instead of throwing: a book that cannot be found is an answer.
import { BUILD_SERVER_ORIGIN } from '../shared/build-constants.js';
import { READER_KEYS, readKey } from './reader-storage.js';
import { httpAddress } from './tab-session.js';

const MANAGER_TRIES = 20;
const MANAGER_DELAY_MS = 100;

const pause = (ms) => new Promise((r) => setTimeout(r, ms));

/** The page's storage manager, initialised; null when it does not appear in 20 × 100 ms. */
export async function readyStorageManager(win = globalThis) {
  let manager = win.storageManager;
  for (let i = 0; !manager && i < MANAGER_TRIES; i++) {
    await pause(MANAGER_DELAY_MS);
    manager = win.storageManager;
  }
  if (!manager) return null;
  if (!manager.isReady) {
    if (typeof win.initStorageManager === 'function') await win.initStorageManager();
    else await manager.init?.();
  }
  return manager;
}

/**
 * A saved book as the renderer opens it: a file URL, {storageRange} over the
 * native book store, or an object URL of the whole file; null when the book
 * is not on this device.
 */
export async function resolveStorageBookUrl(bookId, win = globalThis) {
  try {
    const manager = await readyStorageManager(win);
    if (manager) {
      const url = await manager.getBookUrl?.(bookId);
      if (typeof url === 'string' && url) return url;
      const range = await manager.getBookRangeSource?.(bookId);
      if (range) return { storageRange: range };
      const found = await manager.getBookBlob?.(bookId);
      if (found?.blob) return win.URL.createObjectURL(found.blob);
    }
  } catch (error) {
    console.warn('vlereader: the storage manager could not open the saved book:', error);
  }
  try {
    const blob = await win.opfsStorage?.getPdf?.(bookId);
    if (blob) return win.URL.createObjectURL(blob);
  } catch (error) {
    console.warn('vlereader: the OPFS store could not open the saved book:', error);
  }
  return null;
}

/** The id of the saved copy of a public-library book (volume or not), or null. */
export async function findSavedBookIdBySlug(slug, volume, win = globalThis) {
  try {
    const manager = await readyStorageManager(win);
    return manager?.findOfflineBookBySlug?.(slug, volume ?? null) ?? null;
  } catch (error) {
    console.warn('vlereader: saved-book lookup failed, opening from the network:', error);
    return null;
  }
}

/** The server's PDF address of a public-library book; null on any failure, offline included. */
export async function serverPdfAddress(slug, volume, { fetchImpl = globalThis.fetch, origin = BUILD_SERVER_ORIGIN } = {}) {
  try {
    let address = `${origin}/api/works/${encodeURIComponent(slug)}/pdf`;
    if (volume !== undefined && volume !== null && volume !== '') address += `?volume=${encodeURIComponent(volume)}`;
    const headers = {};
    const token = readKey(READER_KEYS.adminToken);
    if (token) headers.Authorization = `Bearer ${token}`;
    const response = await fetchImpl(address, { credentials: 'same-origin', headers });
    if (!response.ok) return null;
    const body = await response.json();
    // Only an http(s) address is opened, whatever the answer holds.
    return httpAddress(body?.url) ?? httpAddress(body?.proxy_url);
  } catch (error) {
    console.warn('vlereader: the server could not name the book\'s file:', error);
    return null;
  }
}

/**
 * What a tab's source opens as, or null.
 * @param {{slug?: string, volume?: string, opfs?: string, url?: string}} source
 */
export async function resolveTabSource(source, { win = globalThis, fetchImpl = globalThis.fetch, origin = BUILD_SERVER_ORIGIN } = {}) {
  if (source.url !== undefined) return httpAddress(source.url);
  if (source.opfs !== undefined) return resolveStorageBookUrl(source.opfs, win);
  if (!source.slug) return null;
  const savedId = await findSavedBookIdBySlug(source.slug, source.volume, win);
  // A "{workId}-…" slug names the work whose id it begins with.
  const candidate = savedId ?? /^\d+/.exec(source.slug)?.[0] ?? null;
  if (candidate) {
    const saved = await resolveStorageBookUrl(candidate, win);
    if (saved) return saved;
  }
  return serverPdfAddress(source.slug, source.volume, { fetchImpl, origin });
}
