// Sends uncaught page errors to the library server. Bounded so that a page
// stuck in an error loop cannot flood the server, and never throws itself.
import { PLATFORM, absoluteUrl } from './platform.js';

export const MAX_REPORTS_PER_PAGE = 8;
export const REPEAT_WINDOW_MS = 10000;
const ENDPOINT = '/api/client-error';

/**
 * @param {object} env  injectable page facilities (tests pass fakes)
 */
export function createClientErrorReporter(env = {}) {
  const now = env.now || (() => Date.now());
  const getNavigator = () => (env.navigator !== undefined ? env.navigator : globalThis.navigator);
  const getFetch = () => (env.fetch !== undefined ? env.fetch : globalThis.fetch);
  const getPath = () => {
    if (env.path !== undefined) return env.path;
    return globalThis.location ? globalThis.location.pathname : null;
  };
  const lastSent = new Map();
  let sentCount = 0;

  function messageOf(error, context) {
    let message = '';
    if (error !== null && error !== undefined) {
      message = typeof error.message === 'string' && error.message !== '' ? error.message : String(error);
    }
    if (!message) return '';
    return context ? `${context}: ${message}` : message;
  }

  function reportClientError(error, context) {
    try {
      if (sentCount >= MAX_REPORTS_PER_PAGE) return false;
      const message = messageOf(error, context);
      if (!message) return false;
      const key = message;
      const t = now();
      for (const [k, at] of lastSent) {
        if (t - at > REPEAT_WINDOW_MS) lastSent.delete(k);
      }
      if (lastSent.has(key)) return false;
      lastSent.set(key, t);
      sentCount += 1;
      const appVersion = typeof globalThis.__APP_VERSION__ === 'string' ? globalThis.__APP_VERSION__ : null;
      const body = JSON.stringify({
        message,
        stack: error && error.stack ? String(error.stack) : null,
        path: getPath() || null,
        platform: PLATFORM,
        app_version: appVersion,
      });
      const url = absoluteUrl(ENDPOINT);
      const nav = getNavigator();
      if (nav && typeof nav.sendBeacon === 'function' && typeof Blob !== 'undefined') {
        let queued = false;
        try { queued = nav.sendBeacon(url, new Blob([body], { type: 'application/json' })) !== false; } catch { queued = false; }
        // A refused beacon (queue full, blocked type) would lose the report: post it instead.
        if (queued) return true;
      }
      const doFetch = getFetch();
      if (typeof doFetch === 'function') {
        Promise.resolve()
          .then(() => doFetch(url, { method: 'POST', headers: { 'Content-Type': 'application/json' }, body, keepalive: true }))
          .catch(() => {});
      }
      return true;
    } catch {
      return false;
    }
  }

  function install(win = globalThis.window) {
    if (!win || typeof win.addEventListener !== 'function') return;
    win.addEventListener('error', (event) => {
      // Cross-origin script errors carry no error object: nothing useful to send.
      if (event && event.error) reportClientError(event.error, 'window.onerror');
    });
    win.addEventListener('unhandledrejection', (event) => {
      const reason = event ? event.reason : undefined;
      const error = reason instanceof Error ? reason : new Error(String(reason));
      reportClientError(error, 'unhandledRejection');
    });
  }

  return { reportClientError, install, get sentCount() { return sentCount; } };
}

const pageReporter = createClientErrorReporter();
export const reportClientError = pageReporter.reportClientError;
export const installClientErrorReporting = pageReporter.install;
