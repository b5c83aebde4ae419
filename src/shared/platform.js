// Platform profile of the page: which build this is, which storage backs the
// state store, and where the library server lives. Computed once at load.
import { BUILD_PLATFORM, BUILD_SERVER_ORIGIN } from './build-constants.js';

const KNOWN_PLATFORMS = ['web', 'desktop', 'mobile'];

/**
 * Run-time platform guess for a build that was not baked for a shell.
 * The desktop host injects its bridge before any page script runs; the mobile
 * shell exposes its own native bridge.
 */
export function sniffPlatform(win = globalThis.window) {
  try {
    if (!win) return 'web';
    if (win.__SAFHAR__) return 'desktop';
    const cap = win.Capacitor;
    if (cap && (typeof cap.isNativePlatform !== 'function' || cap.isNativePlatform())) return 'mobile';
  } catch { /* a hostile global must not stop the page */ }
  return 'web';
}

export function resolvePlatform(buildPlatform, win) {
  if (buildPlatform === 'desktop' || buildPlatform === 'mobile') return buildPlatform;
  if (!KNOWN_PLATFORMS.includes(buildPlatform) || buildPlatform === 'web') return sniffPlatform(win);
  return 'web';
}

export function storeEnvFor(platform) {
  if (platform === 'desktop') return 'DESKTOP';
  if (platform === 'mobile') return 'MOBILE';
  return 'WEB';
}

export function normaliseServerOrigin(value) {
  return String(value || '').trim().replace(/\/+$/, '');
}

export const PLATFORM = resolvePlatform(BUILD_PLATFORM, globalThis.window);
export const IS_NATIVE = BUILD_PLATFORM === 'desktop' || BUILD_PLATFORM === 'mobile';
export const STORE_ENV = storeEnvFor(PLATFORM);
export const ACCOUNTS_ENABLED = PLATFORM !== 'mobile';
export const SERVER_ORIGIN = normaliseServerOrigin(BUILD_SERVER_ORIGIN);

const SCHEME_RE = /^[a-z][a-z0-9+.-]*:/i;

/** Turns a server path into the address the page fetches. */
export function absoluteUrl(path, origin = SERVER_ORIGIN) {
  if (path === undefined || path === null || path === '') return '';
  const value = String(path);
  if (SCHEME_RE.test(value) || value.startsWith('//') || !origin) return value;
  return origin + (value.startsWith('/') ? value : '/' + value);
}

/** True for addresses of the library server's JSON API (they get the device id header). */
export function isServerApiUrl(url, origin = SERVER_ORIGIN, pageHref = globalThis.location && globalThis.location.href) {
  try {
    const base = pageHref || origin || undefined;
    const resolved = new URL(String(url), base);
    const expected = origin ? new URL(origin).origin : new URL(pageHref).origin;
    return resolved.origin === expected && resolved.pathname.startsWith('/api/');
  } catch {
    return false;
  }
}

export function applyPlatformAttribute(doc = globalThis.document) {
  if (!doc || !doc.documentElement) return false;
  if (doc.documentElement.getAttribute('data-platform') !== PLATFORM) {
    doc.documentElement.setAttribute('data-platform', PLATFORM);
  }
  return true;
}
