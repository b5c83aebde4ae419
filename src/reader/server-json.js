// One JSON request to the library server from the reader: the build's origin,
// same-origin credentials, the stored admin token when there is one. Any
// status but success, a body that is not a JSON object, or a network failure
// throws, so callers have one failure path.
import { BUILD_SERVER_ORIGIN } from '../shared/build-constants.js';
import { READER_KEYS, readKey } from './reader-storage.js';

export async function fetchServerJson(path, { signal, withToken = true, fetchImpl = globalThis.fetch, origin = BUILD_SERVER_ORIGIN } = {}) {
  const headers = {};
  const token = withToken ? readKey(READER_KEYS.adminToken) : null;
  if (token) headers.Authorization = `Bearer ${token}`;
  const response = await fetchImpl(`${origin}${path}`, { credentials: 'same-origin', headers, signal });
  if (!response.ok) throw new Error(`HTTP ${response.status}`);
  const body = await response.json();
  if (!body || typeof body !== 'object' || Array.isArray(body)) throw new Error('the server answered something other than an object');
  return body;
}
