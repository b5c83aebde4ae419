// The reader's tab session: the record of open books kept in session storage
// under `vl_tabs_v1`, written by the reader's tabs and by the main page's
// reading queue. Both sides read it through `parseTabSession`, which trusts
// nothing in it: a tab whose source is not a public-library slug, a saved
// book id or an http(s) address is dropped, so a doctored record can never
// make the reader open anything else.

export const TAB_SESSION_KEY = 'vl_tabs_v1';
export const MAX_TABS = 12;
export const DRAWN_TABS = 4;

const MAX_SLUG = 512;
const MAX_URL = 4096;
const MAX_TITLE = 500;
const MAX_PAGE = 1_000_000;
const MAX_TAB_ID = 32;
// The host's book ids: 1 to 128 letters, digits, "_", "-", "."; never "." or "..".
const BOOK_ID = /^[A-Za-z0-9_.-]{1,128}$/;

const isText = (v) => typeof v === 'string';

/** An absolute http(s) address, or null. */
export function httpAddress(value) {
  if (!isText(value) || !value || value.length > MAX_URL) return null;
  try {
    const url = new URL(value);
    return url.protocol === 'http:' || url.protocol === 'https:' ? url.href : null;
  } catch {
    return null;
  }
}

export function isSavedBookId(value) {
  return isText(value) && BOOK_ID.test(value) && value !== '.' && value !== '..';
}

/**
 * The one source a tab may have: {slug}, {slug, volume} (volume as text),
 * {opfs} or {url}; anything else gives null.
 */
export function cleanSource(raw) {
  if (!raw || typeof raw !== 'object' || Array.isArray(raw)) return null;
  if (isText(raw.slug)) {
    const slug = raw.slug.trim();
    if (!slug || slug.length > MAX_SLUG) return null;
    const volume = raw.volume;
    if (volume === undefined || volume === null || volume === '') return { slug };
    if ((isText(volume) && /^\d{1,6}$/.test(volume.trim())) || (Number.isInteger(volume) && volume >= 0 && volume < 1e6)) {
      return { slug, volume: String(volume).trim() };
    }
    return null;
  }
  if (raw.opfs !== undefined) return isSavedBookId(raw.opfs) ? { opfs: raw.opfs } : null;
  if (raw.url !== undefined) {
    const url = httpAddress(raw.url);
    return url ? { url } : null;
  }
  return null;
}

function cleanPage(page) {
  const n = Number(page);
  return Number.isInteger(n) && n >= 1 ? Math.min(n, MAX_PAGE) : 1;
}

const idNumber = (id) => (/^t(\d{1,15})$/.exec(id) ? Number(/^t(\d{1,15})$/.exec(id)[1]) : 0);

/**
 * Keeps at most MAX_TABS tabs: drops the first tab in the strip, or the
 * second when the first is the active one, until the list fits. Computed in
 * one pass, so a record of thousands of tabs costs no more than a short one.
 * @template T
 * @param {T[]} tabs  @param {string|null} activeId
 * @returns {{kept: T[], dropped: T[]}}
 */
export function trimTabs(tabs, activeId, max = MAX_TABS) {
  const excess = tabs.length - max;
  if (excess <= 0) return { kept: tabs.slice(), dropped: [] };
  const activeIndex = activeId == null ? -1 : tabs.findIndex((t) => t.id === activeId);
  if (activeIndex >= 0 && activeIndex <= excess) {
    const dropped = tabs.slice(0, excess + 1).filter((_, i) => i !== activeIndex);
    return { kept: [tabs[activeIndex], ...tabs.slice(excess + 1)], dropped };
  }
  return { kept: tabs.slice(excess), dropped: tabs.slice(0, excess) };
}

/**
 * Reads a stored session record.
 * @param {string|null} text
 * @param {{activeFallback?: 'last'|'none'}} [options] the reader falls back to
 *   the last tab when the stored active id names none; the queue keeps null.
 * @returns {{record: {seq: number, activeId: string|null, tabs: object[]}, problem: null|'absent'|'unreadable'|'no-tabs'}}
 */
export function parseTabSession(text, { activeFallback = 'last' } = {}) {
  const empty = () => ({ seq: 0, activeId: null, tabs: [] });
  if (text === null || text === undefined) return { record: empty(), problem: 'absent' };
  let raw;
  try { raw = JSON.parse(text); } catch { return { record: empty(), problem: 'unreadable' }; }
  if (!raw || typeof raw !== 'object' || !Array.isArray(raw.tabs)) return { record: empty(), problem: 'no-tabs' };
  const seen = new Set();
  const tabs = [];
  for (const item of raw.tabs) {
    if (!item || typeof item !== 'object') continue;
    const source = cleanSource(item.source);
    if (!source || !isText(item.id) || !item.id || item.id.length > MAX_TAB_ID || seen.has(item.id)) continue;
    seen.add(item.id);
    tabs.push({ id: item.id, title: isText(item.title) ? item.title.slice(0, MAX_TITLE) : '', page: cleanPage(item.page), source });
  }
  let activeId = isText(raw.activeId) && seen.has(raw.activeId) ? raw.activeId : null;
  const { kept } = trimTabs(tabs, activeId);
  if (!kept.some((t) => t.id === activeId)) activeId = null;
  if (activeId === null && activeFallback === 'last' && kept.length) activeId = kept[kept.length - 1].id;
  const storedSeq = Number.isInteger(raw.seq) && raw.seq >= 0 ? raw.seq : tabs.length;
  // A counter below an id already in use would hand that id out again.
  const seq = Math.max(storedSeq, ...kept.map((t) => idNumber(t.id)));
  return { record: { seq, activeId, tabs: kept }, problem: null };
}

/** The record as stored: ids, titles, pages and sources only. */
export function serializeTabSession({ seq, activeId, tabs }) {
  const written = [];
  for (const tab of tabs) {
    const source = cleanSource(tab.source);
    if (source) written.push({ id: tab.id, title: tab.title ?? '', page: cleanPage(tab.page), source });
  }
  return JSON.stringify({ seq, activeId: activeId ?? null, tabs: written });
}

/** The two sources name the same book (absent volume equals absent volume). */
export function sameSource(a, b) {
  if (!a || !b) return false;
  if (a.slug !== undefined || b.slug !== undefined) return a.slug === b.slug && (a.volume ?? null) === (b.volume ?? null);
  if (a.opfs !== undefined || b.opfs !== undefined) return a.opfs === b.opfs;
  return a.url !== undefined && a.url === b.url;
}

/**
 * The first tab, in strip order, that an intent names. A saved-book intent
 * also finds the public-library tab of the same work ("104531" matches the
 * slug "104531-kitab-…").
 */
export function findTabForIntent(tabs, intent) {
  if (!intent) return null;
  if (intent.slug) {
    const volume = intent.volume === undefined || intent.volume === null || intent.volume === '' ? null : String(intent.volume);
    return tabs.find((t) => t.source.slug === intent.slug && (t.source.volume ?? null) === volume) ?? null;
  }
  if (intent.opfs) {
    return tabs.find((t) => t.source.opfs === intent.opfs
      || (t.source.slug && (t.source.slug === intent.opfs || t.source.slug.startsWith(intent.opfs + '-')))) ?? null;
  }
  if (intent.url) return tabs.find((t) => t.source.url === intent.url) ?? null;
  return null;
}

/** A new tab's title when the intent brings none. */
export function fallbackTitle(intent, { documentTitle = '', savedTitle = null } = {}) {
  if (intent.slug) {
    const head = String(documentTitle).split('|')[0].split(' - ')[0].trim();
    return head && !head.startsWith('سفهار') ? head : intent.slug;
  }
  if (intent.opfs) return savedTitle || intent.opfs;
  if (intent.url) {
    try {
      const last = new URL(intent.url).pathname.split('/').filter(Boolean).pop() ?? '';
      const name = decodeURIComponent(last).replace(/\.pdf$/i, '');
      if (name) return name;
    } catch { /* falls through */ }
    return 'كتاب';
  }
  return '';
}

/** The source an intent names, cleaned; null when it names nothing openable. */
export function intentSource(intent) {
  if (!intent) return null;
  if (intent.slug) return cleanSource({ slug: intent.slug, volume: intent.volume ?? undefined });
  if (intent.opfs) return cleanSource({ opfs: intent.opfs });
  if (intent.url) return cleanSource({ url: intent.url });
  return null;
}

export function readTabSessionText(storage = globalThis.sessionStorage) {
  return storage.getItem(TAB_SESSION_KEY);
}
