// The catalogue's in-memory search index, held as columns: no object per
// work. Each work has a slot; the slot's id, death year and filter codes live
// in typed arrays, whether it is live in one bit, and its normalised text in
// a few long strings ("segments"), texts one after the other, each followed
// by a line break, at offsets slot-text-offsets.js keeps. A query token never
// holds white space, so one native substring search over a segment jumps
// from work to work without ever matching across two of them. Texts are
// held in the index's own form (index-text.js: one byte a character for
// Arabic, Urdu and Latin text); `textOf` gives that form, `entryAt` the text
// itself.
//
// A sync page changes the index without rebuilding it: works whose text is
// new or changed get fresh slots at the end, their texts one new segment;
// the slots they leave are marked dead. Small segments are merged into the
// one before them as they grow (each text is copied O(log n) times) up to a
// size that bounds the copy, and once a quarter of the slots are dead the
// index is compacted, its works in id order. The snapshot holds the columns
// exactly as they are, so loading it is a structured clone and one pass that
// checks them and rebuilds the text offsets and the id lookup.
import { deathYearOf } from '../shared/death-year.js';
import { exchangeIndexText } from './index-text.js';
import { WorkIdLookup } from './work-id-table.js';
import { SEPARATOR_LENGTH, SlotTextOffsets } from './slot-text-offsets.js';

// Death years are held in 16 bits, where every Hijri year fits; the column
// widens to 32 bits (and its "no year" mark with it) once a year does not.
const NO_DEATH_16 = -32768;
const NO_DEATH_32 = -2147483648;
const noDeathIn = (deaths) => (deaths instanceof Int16Array ? NO_DEATH_16 : NO_DEATH_32);
const SEPARATOR = '\n';
const MIN_CAPACITY = 1024;
const COMPACT_MIN_DEAD = 1024;
const MAX_TOUCHED = 65536;
// Segments stop growing at about a million characters: copying a text costs
// the page's thread about 4 ms a megabyte here, so neither a merge nor the
// first search after one copies more than that, and a scan's few extra
// segments cost nothing measurable.
export const MAX_SEGMENT_CHARS = 1 << 20;

/** Index field and the row field it copies. */
export const INDEX_FILTER_FIELDS = Object.freeze([
  ['language', 'language'],
  ['century', 'century_id'],
  ['category', 'category_id'],
  ['author', 'primary_author_id'],
  // The server lists only verified works; offline listings must hide the same ones.
  ['verification', 'verification'],
]);

// Every row field the index reads: the id, the text, the death year
// (deathYearOf) and the filter fields. A sync worker sends back only these.
const INDEX_ROW_FIELDS = ['work_id', 'search_text', 'author_death_hijri', ...INDEX_FILTER_FIELDS.map(([, rowField]) => rowField)];

/** The part of a catalogue row that the index holds. */
export function indexFieldsOf(row) {
  const fields = {};
  for (const name of INDEX_ROW_FIELDS) if (row[name] !== undefined) fields[name] = row[name];
  return fields;
}

// Revisions are unique across indexes, so a structure derived from one index
// is never taken for another's.
let lastRevision = 0;

function filterText(value) {
  return value === undefined || value === null ? '' : String(value);
}

/**
 * The text as one piece. Both engines keep `a + b` as a pair of pointers
 * and copy it into one string on its first search: done here, while a sync
 * page is applied, instead of in the first query after it. A search from
 * the last character is the cheapest operation that makes them copy.
 */
function flattened(text) {
  text.indexOf(SEPARATOR, text.length - 1);
  return text;
}

function grown(array, capacity, used) {
  const next = new array.constructor(capacity);
  next.set(array.subarray(0, used));
  return next;
}

/** A bit per slot: `Math.ceil(slots / 8)` bytes. */
const liveBytes = (slots) => (slots + 7) >> 3;

/**
 * The distinct values of one filter field, each held once, and a code per
 * slot. Code 0 is the empty value. Codes start as bytes and widen when a
 * field has more values.
 */
export class FilterColumn {
  constructor(values = [''], codes = new Uint8Array(0)) {
    this.values = values;
    this.codeOf = new Map(values.map((value, code) => [value, code]));
    this.codes = codes;
  }

  /** The code of `value`, or -1 when no work holds it. */
  find(value) {
    const code = this.codeOf.get(value);
    return code === undefined ? -1 : code;
  }

  encode(value) {
    let code = this.codeOf.get(value);
    if (code === undefined) {
      code = this.values.length;
      this.values.push(value);
      this.codeOf.set(value, code);
      if (code > 0xff && this.codes instanceof Uint8Array) this.codes = Uint16Array.from(this.codes);
      else if (code > 0xffff && this.codes instanceof Uint16Array) this.codes = Uint32Array.from(this.codes);
    }
    return code;
  }
}

export class CatalogIndex {
  constructor() {
    this.slotCount = 0;
    this.size = 0;
    this.ids = new Int32Array(0);
    this.deaths = new Int16Array(0);
    /** Bit (slot & 7) of byte (slot >> 3) is set while the slot is live: see isLive. */
    this.live = new Uint8Array(0);
    this.offsets = new SlotTextOffsets();
    this.segments = [];
    /** Segment s holds slots segmentFirst[s] up to segmentFirst[s + 1]. */
    this.segmentFirst = [0];
    /** Offset (as the text offsets count) of each segment's first character, and of the end of the last. */
    this.segmentStart = [0];
    this.filters = Object.fromEntries(INDEX_FILTER_FIELDS.map(([field]) => [field, new FilterColumn()]));
    this.lookup = new WorkIdLookup();
    this.revision = ++lastRevision;
    /** Raised whenever slots are renumbered: structures keyed by slot are void. */
    this.layout = 0;
    /** Slots whose row changed while its text stayed (so did the slot), since the last layout change. */
    this.touched = [];
    /**
     * Remembered row orders (see app/search/sort-orders.js), by variant:
     * `ranks` (the rank of each slot below `builtSlots`, -1 for none) and
     * `touchedFrom` (touched slots from there on are unranked). Kept here so
     * the snapshot saves them and a layout change voids them.
     */
    this.orders = new Map();
  }

  static fromRows(rows) {
    const index = new CatalogIndex();
    index.apply(rows, []);
    return index;
  }

  get capacity() { return this.ids.length; }

  /** The value `deaths` holds for a work without a known death year. */
  get noDeath() { return noDeathIn(this.deaths); }

  isLive(slot) { return (this.live[slot >> 3] & (1 << (slot & 7))) !== 0; }

  /** The live slot of a work, or -1. */
  slotOf(id) {
    const slot = this.lookup.find(id, this.ids);
    return slot >= 0 && this.isLive(slot) ? slot : -1;
  }

  has(id) { return this.slotOf(id) >= 0; }

  segmentOfSlot(slot) {
    let lo = 0;
    let hi = this.segments.length - 1;
    while (lo < hi) {
      const mid = (lo + hi + 1) >> 1;
      if (this.segmentFirst[mid] <= slot) lo = mid;
      else hi = mid - 1;
    }
    return lo;
  }

  textOf(slot) {
    const segment = this.segmentOfSlot(slot);
    const start = this.offsets.startOf(slot) - this.segmentStart[segment];
    return this.segments[segment].slice(start, start + this.offsets.lengthOf(slot));
  }

  deathOf(slot) {
    const death = this.deaths[slot];
    return death === this.noDeath ? null : death;
  }

  /** One slot as a plain record (for inspection and tests; search reads the columns). */
  entryAt(slot) {
    const entry = { id: this.ids[slot], text: exchangeIndexText(this.textOf(slot)), death: this.deathOf(slot) };
    for (const [field] of INDEX_FILTER_FIELDS) {
      const column = this.filters[field];
      entry[field] = column.values[column.codes[slot]];
    }
    return entry;
  }

  entry(id) {
    const slot = this.slotOf(id);
    return slot < 0 ? undefined : this.entryAt(slot);
  }

  /** Every live entry as a record, in slot order. */
  entries() {
    const list = [];
    for (let slot = 0; slot < this.slotCount; slot++) if (this.isLive(slot)) list.push(this.entryAt(slot));
    return list;
  }

  reserve(extra) {
    const needed = this.slotCount + extra;
    if (needed <= this.capacity) return;
    const capacity = Math.max(MIN_CAPACITY, needed, Math.ceil(this.capacity * 1.5));
    const used = this.slotCount;
    this.ids = grown(this.ids, capacity, used);
    this.deaths = grown(this.deaths, capacity, used);
    this.live = grown(this.live, liveBytes(capacity), liveBytes(used));
    this.offsets.reserve(capacity, used);
    for (const column of Object.values(this.filters)) column.codes = grown(column.codes, capacity, used);
  }

  describe(slot, row) {
    const death = deathYearOf(row);
    if (death !== null && this.deaths instanceof Int16Array && (death <= NO_DEATH_16 || death > 32767)) {
      this.deaths = Int32Array.from(this.deaths, (year) => (year === NO_DEATH_16 ? NO_DEATH_32 : year));
    }
    this.deaths[slot] = death === null ? this.noDeath : death;
    for (const [field, rowField] of INDEX_FILTER_FIELDS) {
      const column = this.filters[field];
      column.codes[slot] = column.encode(filterText(row[rowField]));
    }
  }

  touch(slot) {
    if (this.touched.length === MAX_TOUCHED) this.renumbered();
    else this.touched.push(slot);
  }

  renumbered() {
    this.layout += 1;
    this.touched = [];
    this.orders.clear();
  }

  kill(slot) {
    this.live[slot >> 3] &= ~(1 << (slot & 7));
    this.size -= 1;
  }

  /**
   * One sync page: `rows` inserted or replaced, then `removed` ids deleted.
   * A row whose text is unchanged keeps its slot; the texts of the others
   * become one new segment.
   */
  apply(rows, removed) {
    this.reserve(rows.length);
    const firstNew = this.slotCount;
    const texts = [];
    let offset = this.segmentStart[this.segments.length];
    for (const row of rows) {
      const id = row.work_id;
      const text = row.search_text ? exchangeIndexText(String(row.search_text)) : '';
      const held = this.slotOf(id);
      if (held >= 0) {
        const current = held >= firstNew ? texts[held - firstNew] : this.textOf(held);
        if (current === text) {
          this.describe(held, row);
          if (held < firstNew) this.touch(held);
          continue;
        }
        this.kill(held);
      }
      const slot = this.slotCount;
      this.slotCount += 1;
      this.size += 1;
      this.ids[slot] = id;
      this.live[slot >> 3] |= 1 << (slot & 7);
      this.offsets.append(slot, offset, text.length);
      this.describe(slot, row);
      this.lookup.add(id, slot, this.ids);
      texts.push(text);
      offset += text.length + SEPARATOR_LENGTH;
    }
    for (const id of removed) {
      const slot = this.slotOf(id);
      if (slot >= 0) this.kill(slot);
    }
    if (texts.length > 0) this.addSegment(texts.join(SEPARATOR) + SEPARATOR);
    if (rows.length > 0 || removed.length > 0) this.revision = ++lastRevision;
    const dead = this.slotCount - this.size;
    if (dead >= COMPACT_MIN_DEAD && dead * 4 > this.slotCount) this.compact();
  }

  addSegment(text) {
    this.segments.push(text);
    this.segmentFirst.push(this.slotCount);
    this.segmentStart.push(this.segmentStart.at(-1) + text.length);
    // Merge while the newest segment is at least half the one before it and
    // the two fit in one segment: segments stay few and each text is copied
    // a logarithmic number of times.
    for (let n = this.segments.length; n >= 2; n = this.segments.length) {
      const before = this.segments[n - 2];
      const last = this.segments[n - 1];
      if (last.length * 2 < before.length || before.length + last.length > MAX_SEGMENT_CHARS) break;
      this.segments.splice(n - 2, 2, before + last);
      this.segmentFirst.splice(n - 1, 1);
      this.segmentStart.splice(n - 1, 1);
    }
    // Once, after the merges: a text is copied once per page, however many merges it went through.
    const last = this.segments.length - 1;
    this.segments[last] = flattened(this.segments[last]);
  }

  /**
   * Drops dead slots and lays the live works out again in id order: full
   * segments, columns as long as the live works, and an id lookup that needs
   * no table.
   */
  compact() {
    const live = this.size;
    const order = new Int32Array(live);
    let found = 0;
    for (let slot = 0; slot < this.slotCount; slot++) if (this.isLive(slot)) order[found++] = slot;
    const oldIds = this.ids;
    order.sort((a, b) => oldIds[a] - oldIds[b]);
    const ids = new Int32Array(live);
    const deaths = new this.deaths.constructor(live);
    const offsets = new SlotTextOffsets();
    offsets.reserve(live, 0);
    const codes = INDEX_FILTER_FIELDS.map(([field]) => new this.filters[field].codes.constructor(live));
    const segments = [];
    const segmentFirst = [0];
    const segmentStart = [0];
    let texts = [];
    let segmentChars = 0;
    let offset = 0;
    const closeSegment = (next) => {
      segments.push(texts.join(SEPARATOR) + SEPARATOR);
      segmentFirst.push(next);
      segmentStart.push(offset);
      texts = [];
      segmentChars = 0;
    };
    for (let next = 0; next < live; next++) {
      const slot = order[next];
      const text = this.textOf(slot);
      if (texts.length > 0 && segmentChars + text.length + SEPARATOR_LENGTH > MAX_SEGMENT_CHARS) closeSegment(next);
      ids[next] = oldIds[slot];
      deaths[next] = this.deaths[slot];
      INDEX_FILTER_FIELDS.forEach(([field], f) => { codes[f][next] = this.filters[field].codes[slot]; });
      offsets.append(next, offset, text.length);
      texts.push(text);
      segmentChars += text.length + SEPARATOR_LENGTH;
      offset += text.length + SEPARATOR_LENGTH;
    }
    if (texts.length > 0) closeSegment(live);
    this.ids = ids;
    this.deaths = deaths;
    this.offsets = offsets;
    this.live = allLive(live);
    INDEX_FILTER_FIELDS.forEach(([field], f) => { this.filters[field].codes = codes[f]; });
    this.slotCount = live;
    this.segments = segments;
    this.segmentFirst = segmentFirst;
    this.segmentStart = segmentStart;
    this.lookup = WorkIdLookup.of(ids, live);
    this.renumbered();
  }

  /** The columns as held, trimmed to the slots in use, for the snapshot. */
  toSnapshot() {
    const used = this.slotCount;
    const filters = {};
    for (const [field] of INDEX_FILTER_FIELDS) {
      const column = this.filters[field];
      filters[field] = { values: column.values.slice(), codes: column.codes.slice(0, used) };
    }
    return {
      count: this.size,
      slots: used,
      ids: this.ids.slice(0, used),
      deaths: this.deaths.slice(0, used),
      live: this.live.slice(0, liveBytes(used)),
      ...this.offsets.toSnapshot(used),
      segments: this.segments.slice(),
      segmentFirst: Int32Array.from(this.segmentFirst),
      filters,
      touched: Int32Array.from(this.touched),
    };
  }

  /**
   * The remembered orders, saved apart from the snapshot: they are as large
   * as two columns and only sorted searches need them, so a start does not
   * wait for them.
   */
  ordersSnapshot() {
    return [...this.orders].map(([variant, order]) => ({ variant, ...order }));
  }

  /**
   * Takes over saved orders that fit this index (slots, touched list); one
   * that does not is dropped, and one the index already holds is kept.
   * Orders stay valid while sync pages are applied, until slots are renumbered.
   */
  adoptOrders(orders) {
    let adopted = 0;
    for (const order of Array.isArray(orders) ? orders : []) {
      const { variant, ranks, builtSlots, touchedFrom } = order || {};
      if (typeof variant === 'string' && !this.orders.has(variant)
        && Number.isInteger(builtSlots) && builtSlots >= 0 && builtSlots <= this.slotCount
        && ranks instanceof Int32Array && ranks.length === builtSlots
        && Number.isInteger(touchedFrom) && touchedFrom >= 0 && touchedFrom <= this.touched.length) {
        this.orders.set(variant, { ranks, builtSlots, touchedFrom });
        adopted += 1;
      }
    }
    return adopted;
  }

  /** The index a snapshot holds, or null when its parts do not fit together. */
  static fromSnapshot(snapshot) {
    const parts = readSnapshot(snapshot);
    if (!parts) return null;
    const index = new CatalogIndex();
    Object.assign(index, parts);
    const { ids, slotCount } = parts;
    index.lookup = WorkIdLookup.of(ids, slotCount);
    // A live slot is its id's newest: two live slots of one work do not fit.
    for (let slot = 0; slot < slotCount; slot++) {
      if (index.isLive(slot) && index.lookup.find(ids[slot], ids) !== slot) return null;
    }
    return index;
  }
}

/** The live bits of `slots` slots, all set. */
function allLive(slots) {
  const live = new Uint8Array(liveBytes(slots)).fill(0xff);
  if (slots % 8 !== 0) live[live.length - 1] = (1 << (slots % 8)) - 1;
  return live;
}

const isArrayOf = (value, Type, length) => value instanceof Type && value.length === length;

const isCodeArray = (codes) => codes instanceof Uint8Array || codes instanceof Uint16Array || codes instanceof Uint32Array;

/**
 * The parts of a snapshot when they fit together (lengths, offsets, codes,
 * live count), else null. Every per-slot check runs in one pass: this runs
 * on every start, before the code is warm.
 */
function readSnapshot(snapshot) {
  const { slots, count, ids, deaths, live, segments, segmentFirst, filters, touched } = snapshot || {};
  if (!Number.isInteger(slots) || slots < 0 || !Number.isInteger(count)) return null;
  if (!isArrayOf(ids, Int32Array, slots) || !(isArrayOf(deaths, Int16Array, slots) || isArrayOf(deaths, Int32Array, slots))
    || !isArrayOf(live, Uint8Array, liveBytes(slots))) return null;
  if (slots % 8 !== 0 && live[live.length - 1] >> (slots % 8) !== 0) return null;
  if (!Array.isArray(segments) || !segments.every((text) => typeof text === 'string')) return null;
  if (!(segmentFirst instanceof Int32Array) || segmentFirst.length !== segments.length + 1
    || segmentFirst[0] !== 0 || segmentFirst[segments.length] !== slots) return null;
  for (let segment = 0; segment < segments.length; segment++) {
    if (segmentFirst[segment + 1] <= segmentFirst[segment]) return null;
  }
  if (!(touched instanceof Int32Array) || !filters || typeof filters !== 'object') return null;
  const segmentStart = [0];
  for (const text of segments) segmentStart.push(segmentStart.at(-1) + text.length);
  const offsets = SlotTextOffsets.fromSnapshot(snapshot, slots, segmentFirst, segments.map((text) => text.length));
  if (!offsets) return null;
  const columns = {};
  const codeArrays = [];
  const valueCounts = [];
  for (const [field] of INDEX_FILTER_FIELDS) {
    const held = filters[field];
    if (!held || !Array.isArray(held.values) || held.values[0] !== '' || !held.values.every((v) => typeof v === 'string')
      || new Set(held.values).size !== held.values.length) return null;
    if (!isCodeArray(held.codes) || held.codes.length !== slots) return null;
    columns[field] = new FilterColumn(held.values, held.codes);
    codeArrays.push(held.codes);
    valueCounts.push(held.values.length);
  }
  let liveCount = 0;
  for (let slot = 0; slot < slots; slot++) {
    liveCount += (live[slot >> 3] >> (slot & 7)) & 1;
    for (let f = 0; f < codeArrays.length; f++) if (codeArrays[f][slot] >= valueCounts[f]) return null;
  }
  if (liveCount !== count) return null;
  for (let k = 0; k < touched.length; k++) if (touched[k] < 0 || touched[k] >= slots) return null;
  return {
    slotCount: slots, size: count, ids, deaths, live, offsets, segments,
    segmentFirst: Array.from(segmentFirst), segmentStart, filters: columns, touched: Array.from(touched),
  };
}
