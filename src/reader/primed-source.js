// The book the address names is looked up while the boot waits before the
// tabs start, instead of after: a saved copy is found and its opening ranges
// (first and last chunk) read, or the server's address of the file is asked
// for and that file's first round trip begun. The tabs take the answer when
// they resolve that same book; any other book leaves it unused.
import { startEarlyBookAt } from './early-book.js';
import { RANGE_CHUNK } from './http-range-source.js';
import { withOpeningReads } from './range-transport.js';
import { intentSource } from './tab-session.js';

const SLOT = 'vlPrimedSource';

const keyOf = (source) => JSON.stringify([source.slug ?? null, source.volume ?? null, source.opfs ?? null, source.url ?? null]);

/**
 * Starts resolving the intent's book with `resolve` (the tabs' own resolution).
 * @param {Window} win
 * @param {object|null} intent
 * @param {(source: object) => Promise<any>} resolve
 */
export function primeIntentSource(win, intent, resolve) {
  const source = intentSource(intent);
  if (!source || win[SLOT] !== undefined) return;
  const answer = Promise.resolve().then(() => resolve(source)).then((resolved) => {
    if (resolved?.storageRange) return { ...resolved, storageRange: withOpeningReads(resolved.storageRange, RANGE_CHUNK) };
    if (typeof resolved === 'string') startEarlyBookAt(win, resolved);
    return resolved;
  });
  answer.catch(() => {});
  win[SLOT] = { key: keyOf(source), answer };
}

/** The primed answer for `source`, once; null when none was primed for it. */
export function takePrimedSource(win, source) {
  const primed = win[SLOT];
  win[SLOT] = null;
  return primed && source && primed.key === keyOf(source) ? primed.answer : null;
}
