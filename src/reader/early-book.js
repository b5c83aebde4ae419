// A book named by its address (?pdf=…) starts downloading while the reader
// boots. Its first round trip, the file's start and end, then overlaps the
// loading of the reader's scripts and the wait before the tabs start, instead
// of following them. The renderer takes the opening when it opens that same
// address; any other book leaves it unused.
import { openHttpRangeSource, RANGE_CHUNK } from './http-range-source.js';
import { readerIntent } from './reader-intent.js';
import { httpAddress } from './tab-session.js';

const SLOT = 'vlEarlyBook';

/** Starts reading the address's book, if the reader was asked for one by address. */
export function startEarlyBook(win = globalThis) {
  const intent = readerIntent(win.location);
  if (intent?.url) startEarlyBookAt(win, intent.url);
}

/** Starts reading the book at `address` (an http(s) address, else nothing). */
export function startEarlyBookAt(win, address) {
  if (win[SLOT] !== undefined) return; // already started, or the renderer has come by
  const url = httpAddress(address);
  if (!url) return;
  const opening = openHttpRangeSource(url, { fetchImpl: (...args) => win.fetch(...args), chunkSize: RANGE_CHUNK });
  opening.catch(() => {}); // the renderer sees the failure when it takes the opening
  win[SLOT] = { url, opening };
}

/**
 * The early opening of `url`, once; null when there is none for it. After the
 * first call nothing more is started or kept, whatever was asked.
 */
export function takeEarlyBook(win, url) {
  const early = win[SLOT];
  win[SLOT] = null;
  return early && early.url === url ? early.opening : null;
}
