// Turns a reader intent (a public-library slug, a saved book, a direct URL)
// into what the renderer opens. Book resolution proper belongs to the tab
// manager; this is the single-book path the reader takes without one.
import { BUILD_SERVER_ORIGIN } from '../shared/build-constants.js';
import { READER_KEYS, readKey } from './reader-storage.js';

/** @returns {Promise<string|{storageRange: object}>} */
export async function resolveBookSource(intent, { storageManager = globalThis.storageManager, fetchImpl = globalThis.fetch, origin = BUILD_SERVER_ORIGIN } = {}) {
  if (intent.opfs) {
    const range = await storageManager?.getBookRangeSource?.(intent.opfs);
    if (!range) throw new Error('الكتاب غير موجود · This book is not saved on this device');
    return { storageRange: range };
  }
  if (intent.url) return intent.url;
  let address = `${origin}/api/works/${encodeURIComponent(intent.slug)}/pdf`;
  if (intent.volume) address += `?volume=${encodeURIComponent(intent.volume)}`;
  const headers = {};
  const token = readKey(READER_KEYS.adminToken);
  if (token) headers.Authorization = `Bearer ${token}`;
  const response = await fetchImpl(address, { credentials: 'same-origin', headers });
  if (!response.ok) throw new Error(`HTTP ${response.status}`);
  const body = await response.json();
  const url = body.url || body.proxy_url;
  if (!url) throw new Error('Failed to load PDF');
  return url;
}
