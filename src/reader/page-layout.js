// How the pages are laid out in the viewer: the scroll mode (one column,
// one row scrolled sideways, or rows that wrap) and the spread mode (pages
// side by side in pairs, starting with an odd or an even page). Pages follow
// the books' right-to-left order in every mode: the first of a pair and the
// first of a row sit on the right. The style sheet draws each mode from the
// viewer's `data-scroll-mode` and `data-spread-mode`; "page" is the
// presentation's one page at a time and is never stored.
import { READER_KEYS, readKey, writeKey } from './reader-storage.js';

export const SCROLL_MODES = Object.freeze(['vertical', 'horizontal', 'wrapped']);
export const SPREAD_MODES = Object.freeze(['none', 'odd', 'even']);
export const DEFAULT_LAYOUT = Object.freeze({ scroll: 'vertical', spread: 'none' });
/** Room between the two pages of a spread, in CSS pixels (as the style sheet draws it). */
export const SPREAD_GAP = 2;

export function parseScrollMode(text) {
  return SCROLL_MODES.includes(text) ? text : DEFAULT_LAYOUT.scroll;
}

export function parseSpreadMode(text) {
  return SPREAD_MODES.includes(text) ? text : DEFAULT_LAYOUT.spread;
}

/** Spreads pair pages only in the one-column mode; the other modes already show pages side by side. */
export function spreadsApply(layout) {
  return layout?.scroll === 'vertical' && (layout.spread === 'odd' || layout.spread === 'even');
}

/** How many pages stand side by side for a fit: two in a spread, else one. */
export function pagesAcross(layout) {
  return spreadsApply(layout) ? 2 : 1;
}

/** The width a fit must make room for: `across` pages of width `w` and the gaps between them. */
export function fitWidthFor(w, layout) {
  const across = pagesAcross(layout);
  return w * across + SPREAD_GAP * (across - 1);
}

/** Whether page scrolling runs along the horizontal axis. */
export function scrollsSideways(layout) {
  return layout?.scroll === 'horizontal';
}

/** A clean copy of a layout, with anything unknown back to the default. */
export function normalLayout(layout) {
  const scroll = layout?.scroll === 'page' ? 'page' : parseScrollMode(layout?.scroll);
  return { scroll, spread: parseSpreadMode(layout?.spread) };
}

export const sameLayout = (a, b) => a?.scroll === b?.scroll && a?.spread === b?.spread;

/** The stored layout (for every book, like the page mode); anything unknown reads as the default. */
export function readStoredLayout() {
  return { scroll: parseScrollMode(readKey(READER_KEYS.scrollMode)), spread: parseSpreadMode(readKey(READER_KEYS.spreadMode)) };
}

export function storeLayout(layout) {
  writeKey(READER_KEYS.scrollMode, parseScrollMode(layout?.scroll));
  writeKey(READER_KEYS.spreadMode, parseSpreadMode(layout?.spread));
}
