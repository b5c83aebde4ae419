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
