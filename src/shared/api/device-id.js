// The installation's device id and the fetch wrapper that sends it with every
// request to the library server's API, whichever module makes the request.
import { isServerApiUrl } from '../platform.js';
import { pageStore } from './page-context.js';

export const DEVICE_ID_KEY = 'safhar_device_id';
export const DEVICE_ID_HEADER = 'x-device-id';

let deviceId = null;

function randomDeviceId(cryptoApi = globalThis.crypto) {
  if (cryptoApi && typeof cryptoApi.randomUUID === 'function') return cryptoApi.randomUUID();
  if (cryptoApi && typeof cryptoApi.getRandomValues === 'function') {
    const bytes = cryptoApi.getRandomValues(new Uint8Array(16));
    return Array.from(bytes, (b) => b.toString(16).padStart(2, '0')).join('');
  }
  return 'dev-' + Date.now().toString(36) + '-' + Math.random().toString(36).slice(2, 10);
}

/** The id created on first use and kept for the life of the installation. */
export function getDeviceId() {
  if (deviceId) return deviceId;
  let stored = null;
  try { stored = pageStore().get(DEVICE_ID_KEY); } catch { stored = null; }
  if (stored) {
    deviceId = stored;
    return deviceId;
  }
  deviceId = randomDeviceId();
  // Without a usable store the id lives in memory for this page only.
  try { pageStore().set(DEVICE_ID_KEY, deviceId); } catch { /* see above */ }
  return deviceId;
}

function isRequest(value) {
  return typeof Request !== 'undefined' && value instanceof Request;
}

/** Arguments for the unwrapped fetch, with the device id added where it belongs. */
function withDeviceId(input, options, id) {
  const url = isRequest(input) ? input.url : String(input);
  if (!isServerApiUrl(url)) return null;
  if (isRequest(input) && options === undefined) {
    if (input.headers.has(DEVICE_ID_HEADER)) return null;
    const headers = new Headers(input.headers);
    headers.set(DEVICE_ID_HEADER, id);
    return [new Request(input, { headers })];
  }
  const copied = { ...(options || {}) };
  const headers = new Headers(copied.headers || (isRequest(input) ? input.headers : undefined));
  if (!headers.has(DEVICE_ID_HEADER)) headers.set(DEVICE_ID_HEADER, id);
  copied.headers = headers;
  return [input, copied];
}

/** Replaces the page's fetch once; a failure inside the wrapper never stops a request. */
export function installDeviceHeader(target = globalThis) {
  if (target.__safharDeviceHeaderInstalled) return false;
  if (typeof target.fetch !== 'function') return false;
  const id = getDeviceId();
  const unwrapped = target.fetch.bind(target);
  target.fetch = function fetchWithDeviceId(input, options) {
    let args = null;
    try { args = withDeviceId(input, options, id); } catch { args = null; }
    if (args) return unwrapped(...args);
    return options === undefined ? unwrapped(input) : unwrapped(input, options);
  };
  target.__safharDeviceHeaderInstalled = true;
  return true;
}

export { installDeviceHeader as installDeviceIdFetch };

/** For tests: forget the id held in memory (the stored one stays). */
export function forgetDeviceIdForTests() {
  deviceId = null;
}
