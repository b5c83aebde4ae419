// Where each slot's text lies in the catalogue index's segments, in a little
// over one byte a work instead of a four-byte offset: a byte for the length
// of each text, and the offset of every 16th slot's text. Offsets count from
// the start of the first segment through all of them, as if they were one
// string, so merging two segments moves no offset. Another slot's offset is
// its block's offset plus at most 15 lengths; a scan that walks the slots in
// order reads only the lengths.
//
// A length of 255 or more is held in a map; the byte then reads LONG.

export const BLOCK_SHIFT = 4;
export const BLOCK_SLOTS = 1 << BLOCK_SHIFT;
export const LONG = 255;
/** Each text is followed by one separator character. */
export const SEPARATOR_LENGTH = 1;

function grown(array, length, used) {
  const next = new array.constructor(length);
  next.set(array.subarray(0, Math.min(used, length)));
  return next;
}

export class SlotTextOffsets {
  constructor(lengths = new Uint8Array(0), long = new Map(), blockStarts = new Int32Array(0)) {
    this.foundStart = 0;
    this.lengths = lengths;
    /** Slot → length, for the texts of LONG characters and more. */
    this.long = long;
    /** Offset of the text of slot k * BLOCK_SLOTS. */
    this.blockStarts = blockStarts;
  }

  /** Room for `capacity` slots, keeping the first `used`. */
  reserve(capacity, used) {
    this.lengths = grown(this.lengths, capacity, used);
    this.blockStarts = grown(this.blockStarts, Math.ceil(capacity / BLOCK_SLOTS), Math.ceil(used / BLOCK_SLOTS));
  }

  lengthOf(slot) {
    const length = this.lengths[slot];
    return length === LONG ? this.long.get(slot) : length;
  }

  /** Records the text of the newest slot, starting at `start`. */
  append(slot, start, length) {
    if ((slot & (BLOCK_SLOTS - 1)) === 0) this.blockStarts[slot >> BLOCK_SHIFT] = start;
    if (length >= LONG) {
      this.lengths[slot] = LONG;
      this.long.set(slot, length);
    } else {
      this.lengths[slot] = length;
    }
  }

  startOf(slot) {
    let at = slot & ~(BLOCK_SLOTS - 1);
    let start = this.blockStarts[at >> BLOCK_SHIFT];
    for (; at < slot; at++) start += this.lengthOf(at) + SEPARATOR_LENGTH;
    return start;
  }

  /**
   * The last slot in [from, last] whose text starts at or before `offset`,
   * for a `from` whose text starts at or before it: a binary search over the
   * blocks when the offset lies past the next one, then a walk. The found
   * slot's start is left in `foundStart` (no object per call: a scan asks
   * this for every hit).
   */
  slotAt(offset, from, fromStart, last) {
    let slot = from;
    let start = fromStart;
    const { blockStarts } = this;
    let lo = (from >> BLOCK_SHIFT) + 1;
    let hi = last >> BLOCK_SHIFT;
    if (lo <= hi && blockStarts[lo] <= offset) {
      while (lo < hi) {
        const mid = (lo + hi + 1) >> 1;
        if (blockStarts[mid] <= offset) lo = mid;
        else hi = mid - 1;
      }
      slot = lo << BLOCK_SHIFT;
      start = blockStarts[lo];
    }
    for (;;) {
      const next = start + this.lengthOf(slot) + SEPARATOR_LENGTH;
      if (slot === last || next > offset) break;
      start = next;
      slot += 1;
    }
    this.foundStart = start;
    return slot;
  }

  /** The offsets of the first `used` slots, trimmed, as the snapshot holds them. */
  toSnapshot(used) {
    const long = new Int32Array(this.long.size * 2);
    let k = 0;
    for (const [slot, length] of this.long) {
      if (slot >= used) continue;
      long[k++] = slot;
      long[k++] = length;
    }
    return { lengths: this.lengths.slice(0, used), longLengths: long.slice(0, k) };
  }

  /**
   * The offsets a snapshot holds for `slots` slots whose texts, one after
   * another, fill `segmentLengths` at the slots `segmentFirst` names; null
   * when they do not fit.
   */
  static fromSnapshot({ lengths, longLengths }, slots, segmentFirst, segmentLengths) {
    if (!(lengths instanceof Uint8Array) || lengths.length !== slots) return null;
    if (!(longLengths instanceof Int32Array) || longLengths.length % 2 !== 0) return null;
    const long = new Map();
    for (let k = 0; k < longLengths.length; k += 2) {
      const slot = longLengths[k];
      const length = longLengths[k + 1];
      if (!(slot >= 0 && slot < slots) || lengths[slot] !== LONG || length < LONG || long.has(slot)) return null;
      long.set(slot, length);
    }
    const offsets = new SlotTextOffsets(lengths, long, new Int32Array(Math.ceil(slots / BLOCK_SLOTS)));
    let offset = 0;
    let segmentEnd = 0;
    for (let segment = 0; segment < segmentLengths.length; segment++) {
      segmentEnd += segmentLengths[segment];
      for (let slot = segmentFirst[segment]; slot < segmentFirst[segment + 1]; slot++) {
        let length = lengths[slot];
        if (length === LONG) {
          length = long.get(slot);
          if (length === undefined) return null;
        }
        if ((slot & (BLOCK_SLOTS - 1)) === 0) offsets.blockStarts[slot >> BLOCK_SHIFT] = offset;
        offset += length + SEPARATOR_LENGTH;
      }
      if (offset !== segmentEnd) return null;
    }
    return offsets;
  }

  get byteLength() {
    return this.lengths.byteLength + this.blockStarts.byteLength + this.long.size * 8;
  }
}
