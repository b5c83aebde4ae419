// Work id → slot of the catalogue index, as open addressing over one
// Int32Array. A Map of 200,000 numbers costs about 30 bytes an entry; this
// costs 5 to 7.5: the table is kept between 53 % and 80 % full, with any
// number of cells rather than a power of two, which would leave it up to
// four times the entries at the wrong sizes.
//
// A cell holds slot + 1 (0 is empty); the id is read from the index's own id
// column, so the table stores nothing twice. An id keeps its cell when its
// slot dies, and setting it again points the cell at the new slot, so cells
// are never deleted.

const HASH_MULTIPLIER = 0x9E3779B1;
const MIN_CELLS = 16;
const MAX_LOAD = 0.8;
const SIZED_LOAD = 0.75;
const GROWTH = 1.5;

export class WorkIdTable {
  constructor(expected = 0) {
    this.cells = new Int32Array(Math.max(MIN_CELLS, Math.ceil(expected / SIZED_LOAD)));
    this.used = 0;
  }

  cellOf(id, ids) {
    const size = this.cells.length;
    // Fibonacci hashing spreads the mostly consecutive ids of a catalogue
    // evenly in its high bits; scaling (not a remainder) keeps those.
    let cell = Math.floor((Math.imul(id, HASH_MULTIPLIER) >>> 0) * size / 4294967296);
    for (;;) {
      const held = this.cells[cell];
      if (held === 0 || ids[held - 1] === id) return cell;
      cell = cell + 1 === size ? 0 : cell + 1;
    }
  }

  /** The slot last set for `id`, or -1. */
  find(id, ids) {
    const held = this.cells[this.cellOf(id, ids)];
    return held === 0 ? -1 : held - 1;
  }

  /** Points `id` (already written at ids[slot]) at `slot`. */
  set(id, slot, ids) {
    if (this.used + 1 > this.cells.length * MAX_LOAD) this.grow(ids);
    const cell = this.cellOf(id, ids);
    if (this.cells[cell] === 0) this.used += 1;
    this.cells[cell] = slot + 1;
  }

  grow(ids) {
    const old = this.cells;
    this.cells = new Int32Array(Math.ceil(old.length * GROWTH));
    for (const held of old) if (held !== 0) this.cells[this.cellOf(ids[held - 1], ids)] = held;
  }
}

/**
 * Work id → slot for the whole index. Catalogue pages come in id order, so
 * the first slots usually hold rising ids: those are found by a binary search
 * over the id column itself and cost nothing more. Only the slots after the
 * first one out of order (a changed work's new slot, a page out of order) go
 * into a WorkIdTable. An id's newest slot wins: a slot in the table is always
 * newer than one in the sorted run.
 */
export class WorkIdLookup {
  constructor() {
    /** Slots [0, sortedEnd) hold strictly rising ids. */
    this.sortedEnd = 0;
    this.table = new WorkIdTable();
  }

  /** The lookup of `slotCount` slots of `ids`; the table is sized for what lies beyond the sorted run. */
  static of(ids, slotCount) {
    const lookup = new WorkIdLookup();
    let end = 0;
    while (end < slotCount && (end === 0 || ids[end - 1] < ids[end])) end += 1;
    lookup.sortedEnd = end;
    lookup.table = new WorkIdTable(slotCount - end);
    for (let slot = end; slot < slotCount; slot++) lookup.table.set(ids[slot], slot, ids);
    return lookup;
  }

  /** The newest slot of `id`, live or dead, or -1. */
  find(id, ids) {
    const newer = this.table.find(id, ids);
    if (newer >= 0) return newer;
    let lo = 0;
    let hi = this.sortedEnd - 1;
    while (lo <= hi) {
      const mid = (lo + hi) >> 1;
      const held = ids[mid];
      if (held === id) return mid;
      if (held < id) lo = mid + 1;
      else hi = mid - 1;
    }
    return -1;
  }

  /** Records `id`, already written at ids[slot], as the newest slot appended. */
  add(id, slot, ids) {
    if (slot === this.sortedEnd && (slot === 0 || ids[slot - 1] < id)) this.sortedEnd += 1;
    else this.table.set(id, slot, ids);
  }

  /** Bytes held besides the id column. */
  get byteLength() { return this.table.cells.byteLength; }
}
