// Asks the library server once per start whether a newer desktop version
// exists and offers it in a banner; "Later" silences that version for good.
import { BUILD_PLATFORM, BUILD_VERSION } from '../shared/build-constants.js';
import { absoluteUrl } from '../shared/platform.js';
import { opener } from '../shared/host-bridge.js';
import { tr } from '../shared/utils.js';

export const DISMISSED_KEY = 'update_dismissed_version';
const LOG = 'update-check:';

function versionParts(value) {
  return String(value ?? '').split('.').map((part) => {
    const digits = /^\d+/.exec(part);
    return digits ? Number.parseInt(digits[0], 10) : 0;
  });
}

export function compareVersions(a, b) {
  const left = versionParts(a);
  const right = versionParts(b);
  for (let i = 0; i < Math.max(left.length, right.length); i += 1) {
    const diff = (left[i] || 0) - (right[i] || 0);
    if (diff !== 0) return diff;
  }
  return 0;
}

export function shouldOfferUpdate(current, latest, dismissed) {
  if (!current || !latest) return false;
  if (compareVersions(latest, current) <= 0) return false;
  return !(dismissed && compareVersions(dismissed, latest) >= 0);
}

// The dismissed version is kept in local storage directly (not the state store).
function readDismissed() {
  try { return globalThis.localStorage.getItem(DISMISSED_KEY) || ''; } catch { return ''; }
}

function writeDismissed(version) {
  try { globalThis.localStorage.setItem(DISMISSED_KEY, version); } catch { /* the banner returns next start */ }
}

function fallbackOpen(url) {
  try { globalThis.window.open(url, '_blank', 'noopener'); } catch { /* nothing more to try */ }
}

export async function openDownload(url) {
  // Only web addresses: a script address from a tampered answer must not run.
  if (!url || !/^https?:\/\//i.test(String(url))) return;
  if (!opener.available()) { fallbackOpen(url); return; }
  try {
    const result = await opener.openUrl(url);
    if (result === false) throw new Error('the opener refused the address');
  } catch (err) {
    console.warn(LOG, 'opener failed, falling back to window.open:', err && err.message ? err.message : err);
    fallbackOpen(url);
  }
}

export function showUpdateBanner(text, actionLabel, action, dismissVersion) {
  const doc = globalThis.document;
  const existing = doc.getElementById('update-banner');
  if (existing) existing.remove();
  const banner = doc.createElement('div');
  banner.id = 'update-banner';
  banner.className = 'update-banner';
  banner.setAttribute('role', 'status');
  const message = doc.createElement('span');
  message.id = 'update-banner-text';
  message.className = 'update-banner-text';
  message.textContent = text;
  const actions = doc.createElement('div');
  actions.id = 'update-banner-actions';
  actions.className = 'update-banner-actions';
  const download = doc.createElement('button');
  download.type = 'button';
  download.id = 'update-banner-download';
  download.className = 'btn btn-primary';
  download.textContent = actionLabel;
  download.addEventListener('click', () => { if (typeof action === 'function') action(); });
  const later = doc.createElement('button');
  later.type = 'button';
  later.id = 'update-banner-later';
  later.className = 'btn btn-ghost';
  later.textContent = tr('update.later', 'Later');
  later.addEventListener('click', () => {
    if (dismissVersion) writeDismissed(dismissVersion);
    banner.remove();
  });
  actions.append(download, later);
  banner.append(message, actions);
  doc.body.insertBefore(banner, doc.body.firstChild);
  return banner;
}

/**
 * @param {{delayMs?: number, platform?: string, version?: string, fetch?: Function}} options
 *   the last three only for tests; the page uses the build constants
 */
export async function checkForUpdate(options = {}) {
  const platform = options.platform ?? BUILD_PLATFORM;
  const current = options.version ?? BUILD_VERSION;
  if (platform !== 'desktop') return { offered: false, reason: 'not a desktop shell build' };
  if (!current) return { offered: false, reason: 'no build version baked in' };
  const nav = globalThis.navigator;
  if (nav && nav.onLine === false) return { offered: false, reason: 'offline' };
  const delay = Number(options.delayMs) || 0;
  if (delay > 0) await new Promise((resolve) => setTimeout(resolve, delay));

  let info;
  try {
    const doFetch = options.fetch || globalThis.fetch;
    const res = await doFetch(absoluteUrl('/api/app/version'), { headers: { Accept: 'application/json' } });
    if (!res.ok) throw new Error('HTTP ' + res.status);
    info = await res.json();
  } catch (err) {
    console.warn(LOG, 'could not reach the version endpoint:', err && err.message ? err.message : err);
    return { offered: false, reason: 'unreachable' };
  }
  const latest = info && typeof info.version === 'string' ? info.version : (info && info.version != null ? String(info.version) : '');
  if (!shouldOfferUpdate(current, latest, readDismissed())) {
    return { offered: false, reason: 'up to date or dismissed', latest: latest || undefined };
  }
  const downloadUrl = info.downloadUrl ? String(info.downloadUrl) : '';
  showUpdateBanner(
    tr('update.available', 'Version {{version}} is available', { version: latest }),
    tr('update.download', 'Download'),
    () => { if (downloadUrl) openDownload(downloadUrl); },
    latest,
  );
  return { offered: true, latest };
}
