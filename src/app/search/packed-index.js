// The catalogue index's texts as one string, each entry's text starting at a
// known offset. One native substring search over the whole string jumps
// straight to the next entry that holds a word; testing every entry's text on
// its own spends most of its time entering and leaving the search 200,000 times.
//
// Packing 200,000 texts costs more than one search, so a search never waits
// for it: while the packing is missing or older than the index, searches test
// entry by entry and the packing is rebuilt shortly after, once changes settle.

// Query tokens never hold whitespace, so no match can run across two entries.
const SEPARATOR = '\n';
const REBUILD_DELAY_MS = 300;

let cached = null;
let rebuildTimer = null;
let scheduledFor = null;

function isCurrent(packing, index, revision) {
  return packing !== null && packing.index === index && packing.revision === revision && packing.count === index.length;
}

/**
 * Packs `index` now.
 * @param {{text: string}[]} index
 * @param {number} [revision] the store's index revision the packing stands for
 * @returns {{text: string, starts: Int32Array}} starts[i] is entry i's offset; starts[n] is the end
 */
export function rebuildPackedIndex(index, revision) {
  const count = index.length;
  const starts = new Int32Array(count + 1);
  const texts = new Array(count);
  let offset = 0;
  for (let i = 0; i < count; i++) {
    const text = index[i].text || '';
    texts[i] = text;
    starts[i] = offset;
    offset += text.length + SEPARATOR.length;
  }
  starts[count] = offset;
  cached = { index, revision, count, text: texts.join(SEPARATOR) + SEPARATOR, starts };
  return cached;
}

/**
 * The packing of `index` at `revision`, or null when there is none yet; a
 * rebuild is then scheduled. The index is read when the rebuild runs, so the
 * packing is never older than its revision says (a newer one only rebuilds again).
 */
export function packedIndex(index, revision) {
  if (isCurrent(cached, index, revision)) return cached;
  // Searches in a row wait for one rebuild; only a newer index starts the wait again.
  if (rebuildTimer !== null && scheduledFor.index === index && scheduledFor.revision === revision) return null;
  if (rebuildTimer !== null) clearTimeout(rebuildTimer);
  scheduledFor = { index, revision };
  rebuildTimer = setTimeout(() => {
    rebuildTimer = null;
    scheduledFor = null;
    rebuildPackedIndex(index, revision);
  }, REBUILD_DELAY_MS);
  return null;
}

/** The entry holding `position`, searching upwards from entry `from` (hits come in order). */
export function entryAt(starts, count, position, from) {
  let lo = from;
  let hi = count - 1;
  while (lo < hi) {
    const mid = (lo + hi + 1) >> 1;
    if (starts[mid] <= position) lo = mid;
    else hi = mid - 1;
  }
  return lo;
}
