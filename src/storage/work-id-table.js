// Work id → slot of the catalogue index, as open addressing over one
// Int32Array. A Map of 200,000 numbers costs about 30 bytes an entry; this
// costs 8 to 16, and rebuilding it after loading a snapshot is one pass.
//
// A cell holds slot + 1 (0 is empty); the id is read from the index's own id
// column, so the table stores nothing twice. An id keeps its cell when its
// slot dies, and setting it again points the cell at the new slot, so cells
// are never deleted.

const HASH_MULTIPLIER = 0x9E3779B1;
const MIN_BITS = 4;

export class WorkIdTable {
  constructor(expected = 0) {
    let bits = MIN_BITS;
    while ((1 << bits) < expected * 2) bits += 1;
    this.bits = bits;
    this.cells = new Int32Array(1 << bits);
    this.used = 0;
  }

  cellOf(id, ids) {
    const mask = this.cells.length - 1;
    let cell = (Math.imul(id, HASH_MULTIPLIER) >>> 0) >>> (32 - this.bits);
    for (;;) {
      const held = this.cells[cell];
      if (held === 0 || ids[held - 1] === id) return cell;
      cell = (cell + 1) & mask;
    }
  }

  /** The slot last set for `id`, or -1. */
  find(id, ids) {
    const held = this.cells[this.cellOf(id, ids)];
    return held === 0 ? -1 : held - 1;
  }

  /** Points `id` (already written at ids[slot]) at `slot`. */
  set(id, slot, ids) {
    if ((this.used + 1) * 2 > this.cells.length) this.grow(ids);
    const cell = this.cellOf(id, ids);
    if (this.cells[cell] === 0) this.used += 1;
    this.cells[cell] = slot + 1;
  }

  grow(ids) {
    const old = this.cells;
    this.bits += 1;
    this.cells = new Int32Array(1 << this.bits);
    for (const held of old) if (held !== 0) this.cells[this.cellOf(ids[held - 1], ids)] = held;
  }
}
