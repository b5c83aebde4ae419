// Every per-book and display value the reader keeps under a `vl_*` key is read
// through these parsers. Stored data may be corrupt, from an older version or
// written by hand: anything that is not the expected shape is dropped, long
// lists are cut, and text stays text (it is only ever drawn with
// `textContent`). A parser never throws.

export const LIMITS = Object.freeze({
  pages: 100_000, // highest page number accepted
  bookmarks: 5_000,
  notes: 5_000,
  noteChars: 20_000,
  annotatedPages: 5_000,
  itemsPerPage: 2_000,
  annotationItems: 50_000, // across the whole book
  penPoints: 10_000,
  textChars: 2_000,
  rawChars: 8_000_000, // a stored value longer than this is not even parsed
});

export const ANNOTATION_COLORS = Object.freeze(['#ffd43b', '#ff8787', '#69db7c', '#4dabf7', '#212529']);
export const DEFAULT_COLOR = ANNOTATION_COLORS[0];
export const PAGE_MODES = Object.freeze(['day', 'sepia', 'night']);

const isPage = (n) => Number.isInteger(n) && n >= 1 && n <= LIMITS.pages;
const isPlainObject = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);
const fraction = (v) => (typeof v === 'number' && Number.isFinite(v) ? Math.min(1, Math.max(0, v)) : null);
const colour = (v) => (typeof v === 'string' && /^#[0-9a-fA-F]{6}$/.test(v) ? v.toLowerCase() : DEFAULT_COLOR);

/** JSON text → value; null for anything unreadable (not a string, too long, not JSON). */
export function parseJson(text) {
  if (typeof text !== 'string' || !text || text.length > LIMITS.rawChars) return null;
  try { return JSON.parse(text); } catch { return null; }
}

/** Text as a note or pinned text holds it: trimmed, cut, non-empty; else null. */
export function cleanText(value, max) {
  if (typeof value !== 'string') return null;
  const text = value.trim().slice(0, max).trim();
  return text ? text : null;
}

/** Page numbers, ascending, no repeats; anything else in the array is dropped. */
export function parseBookmarks(value) {
  if (!Array.isArray(value)) return [];
  const pages = new Set();
  for (const n of value) {
    if (isPage(n)) pages.add(n);
    if (pages.size >= LIMITS.bookmarks) break;
  }
  return [...pages].sort((a, b) => a - b);
}

/** Notes sorted by page, then by time; each with an id, page, text and time. */
export function parseNotes(value) {
  if (!Array.isArray(value)) return [];
  const notes = [];
  const ids = new Set();
  for (const item of value) {
    if (notes.length >= LIMITS.notes) break;
    if (!isPlainObject(item)) continue;
    const s = cleanText(item.s, LIMITS.noteChars);
    if (!isPage(item.p) || !s) continue;
    if (typeof item.id !== 'string' || !/^[A-Za-z0-9_-]{1,64}$/.test(item.id) || ids.has(item.id)) continue;
    ids.add(item.id);
    notes.push({ id: item.id, p: item.p, s, ts: typeof item.ts === 'number' && Number.isFinite(item.ts) ? item.ts : 0 });
  }
  return sortNotes(notes);
}

export function sortNotes(notes) {
  return notes.sort((a, b) => a.p - b.p || a.ts - b.ts);
}

/** One drawn item, cleaned; null when it cannot be drawn. */
export function parseAnnotationItem(item) {
  if (!isPlainObject(item)) return null;
  const c = colour(item.c);
  if (item.t === 'hl') {
    const x = fraction(item.x); const y = fraction(item.y); const w = fraction(item.w); const h = fraction(item.h);
    if (x === null || y === null || !(w > 0) || !(h > 0)) return null;
    return { t: 'hl', c, x, y, w: Math.min(w, 1 - x), h: Math.min(h, 1 - y) };
  }
  if (item.t === 'pen') {
    if (!Array.isArray(item.pts)) return null;
    const pts = [];
    for (const pt of item.pts) {
      if (pts.length >= LIMITS.penPoints) break;
      if (!Array.isArray(pt) || pt.length < 2) continue;
      const px = fraction(pt[0]); const py = fraction(pt[1]);
      if (px !== null && py !== null) pts.push([px, py]);
    }
    return pts.length >= 2 ? { t: 'pen', c, pts } : null;
  }
  if (item.t === 'text') {
    const x = fraction(item.x); const y = fraction(item.y);
    const s = cleanText(item.s, LIMITS.textChars);
    if (x === null || y === null || !s) return null;
    return { t: 'text', c, x, y, s };
  }
  return null;
}

/** Page number (as text) → items in drawing order; pages without items have no key. */
export function parseAnnotations(value) {
  const store = {};
  if (!isPlainObject(value)) return store;
  let pages = 0;
  let total = 0;
  for (const key of Object.keys(value)) {
    if (pages >= LIMITS.annotatedPages || total >= LIMITS.annotationItems) break;
    if (!/^[1-9]\d{0,5}$/.test(key) || !isPage(Number(key)) || !Array.isArray(value[key])) continue;
    const items = [];
    for (const raw of value[key]) {
      if (items.length >= LIMITS.itemsPerPage || total >= LIMITS.annotationItems) break;
      const item = parseAnnotationItem(raw);
      if (item) { items.push(item); total++; }
    }
    if (items.length) { store[key] = items; pages++; }
  }
  return store;
}

/** The last page as stored text; null unless a page number. */
export function parsePosition(text) {
  if (typeof text !== 'string' || !/^\s*\d{1,7}\s*$/.test(text)) return null;
  const n = Number(text);
  return isPage(n) ? n : null;
}

export function parsePageMode(text) {
  return PAGE_MODES.includes(text) ? text : 'day';
}

/** Brightness and contrast: a factor the page stays readable with, else 1. */
export function parseFilterLevel(text) {
  const n = typeof text === 'string' && text.trim() !== '' ? Number(text) : NaN;
  return Number.isFinite(n) && n >= 0.3 && n <= 2 ? n : 1;
}

export function parseAutoCrop(text) {
  return text === '1';
}
