// Test environment for the request layer: the build constants of a desktop
// build, an in-memory IndexedDB, and a scripted stand-in for the library
// server behind `globalThis.fetch`. Import it before any page module.
import 'fake-indexeddb/auto';

export const SERVER = 'http://library.test';
globalThis.__SAFHAR_SERVER_ORIGIN__ = SERVER;
globalThis.__SAFHAR_PLATFORM__ = 'desktop';
globalThis.location = new URL('http://app.test/index.html');

export function json(body, status = 200) {
  return new Response(JSON.stringify(body), { status, headers: { 'Content-Type': 'application/json' } });
}

/**
 * Installs a fake fetch. `route(request)` answers with a Response, or throws to
 * stand for a network failure; every request is recorded with its headers.
 */
export function installFakeServer(route) {
  const calls = [];
  globalThis.fetch = async (input, init) => {
    const request = new Request(typeof input === 'string' ? new URL(input, globalThis.location.href) : input, init);
    const body = request.method === 'GET' || request.method === 'HEAD' ? '' : await request.clone().text();
    const call = { url: request.url, path: new URL(request.url).pathname, method: request.method, headers: request.headers, body };
    calls.push(call);
    return route(call);
  };
  return calls;
}

/** Collects toasts the way the screens module would show them. */
export function captureToasts() {
  const toasts = [];
  globalThis.showToast = (message, type) => toasts.push({ message, type });
  return toasts;
}

export function networkDown() {
  throw new TypeError('Failed to fetch');
}
