// Remembered orders of the whole catalogue for the row sorts (newest, A–Z
// titles and authors): the rank of every work, one integer per index slot,
// so a sorted search fetches the rows of its page instead of every match.
//
// Orders are built in the background, every order asked for meanwhile from
// one walk over the rows, sorted in slices between tasks so the page never
// stalls; the first sorted search that finds none asks for it. They live in
// the index (CatalogIndex.orders), so the snapshot keeps them and a compaction
// voids them. An order stays usable while the catalogue changes:
// works added, or changed, after the walk began count as unranked, and a
// search fetches those rows besides its ranked candidates (see
// local-search.js). Once too many are unranked it is built again.
import { compareKeyed } from './row-orders.js';

let buildDelayMs = 1000;
const SLICE_MS = 12;
const RUN = 512;
/** Unranked works a search may fetch on top of its page before the order is built again. */
export const MAX_UNRANKED = 4000;

function yieldToPage() {
  return new Promise((resolve) => { setTimeout(resolve, 0); });
}

/**
 * Positions 0..n-1 sorted by `compare`: a bottom-up merge sort that gives the
 * page back every few milliseconds.
 */
export async function sortInSlices(n, compare) {
  let from = new Int32Array(n);
  let to = new Int32Array(n);
  for (let i = 0; i < n; i++) from[i] = i;
  let deadline = performance.now() + SLICE_MS;
  const pause = async () => {
    if (performance.now() < deadline) return;
    await yieldToPage();
    deadline = performance.now() + SLICE_MS;
  };
  for (let lo = 0; lo < n; lo += RUN) {
    from.set(Array.from(from.subarray(lo, Math.min(n, lo + RUN))).sort(compare), lo);
    await pause();
  }
  for (let width = RUN; width < n; width *= 2) {
    for (let lo = 0; lo < n; lo += 2 * width) {
      const mid = Math.min(n, lo + width);
      const hi = Math.min(n, lo + 2 * width);
      let i = lo;
      let j = mid;
      let k = lo;
      while (i < mid && j < hi) {
        to[k++] = compare(from[i], from[j]) <= 0 ? from[i++] : from[j++];
        if ((k & 2047) === 0) await pause();
      }
      while (i < mid) to[k++] = from[i++];
      while (j < hi) to[k++] = from[j++];
    }
    [from, to] = [to, from];
  }
  return from;
}

function report(error) {
  console.warn('local-search: could not build a catalogue order:', error && error.message ? error.message : String(error));
}

// Builds asked for, by index: the variants wanted and the running build.
const buildsOfIndex = new WeakMap();

/** Works an order leaves unranked: added after its walk began, or changed in place since. */
function unrankedOf(index, held) {
  return held ? index.slotCount - held.builtSlots + index.touched.length - held.touchedFrom : Infinity;
}

/** Builds every wanted order from one walk over the rows, then saves the snapshot with them. */
async function runBuilds(store, index, builds) {
  // Orders saved with the snapshot may still be on their way: those need no walk.
  if (store.ordersLoading) await store.ordersLoading;
  for (const variant of [...builds.wanted.keys()]) {
    if (unrankedOf(index, index.orders.get(variant)) <= MAX_UNRANKED / 4) builds.wanted.delete(variant);
  }
  while (builds.wanted.size > 0) {
    const orders = [...builds.wanted.values()];
    const layout = index.layout;
    const builtSlots = index.slotCount;
    const touchedFrom = index.touched.length;
    const slots = [];
    const ids = [];
    const keys = orders.map(() => []);
    await store.forEachRow((row) => {
      const slot = index.slotOf(row.work_id);
      if (slot < 0 || slot >= builtSlots) return;
      slots.push(slot);
      ids.push(row.work_id);
      orders.forEach((order, o) => keys[o].push(order.keyOf(row)));
    });
    for (const [o, order] of orders.entries()) {
      const own = keys[o];
      const sorted = await sortInSlices(slots.length, (a, b) => compareKeyed(order, own[a], ids[a], own[b], ids[b]));
      if (store.index !== index || index.layout !== layout) {
        builds.wanted.clear();
        return;
      }
      const ranks = new Int32Array(builtSlots).fill(-1);
      for (let r = 0; r < sorted.length; r++) ranks[slots[sorted[r]]] = r;
      index.orders.set(order.variant, { ranks, builtSlots, touchedFrom });
      builds.wanted.delete(order.variant);
      keys[o] = null;
    }
    if (typeof store.rememberIndex === 'function') await store.rememberIndex().catch(report);
  }
}

function request(store, order) {
  const index = store.index;
  let builds = buildsOfIndex.get(index);
  if (!builds) {
    builds = { wanted: new Map(), pending: null };
    buildsOfIndex.set(index, builds);
  }
  if (builds.wanted.has(order.variant)) return;
  builds.wanted.set(order.variant, order);
  if (builds.pending) return;
  builds.pending = new Promise((resolve) => { setTimeout(resolve, buildDelayMs); })
    .then(() => runBuilds(store, index, builds))
    .catch((error) => { builds.wanted.clear(); report(error); })
    .finally(() => { builds.pending = null; });
}

/**
 * The remembered order of `order` over the store's index, as a function from
 * slot to rank (-1: unranked), or null when there is none yet; a build is
 * then asked for, as it is when too many works are unranked.
 * @param {{variant: string}} order from rowOrder()
 */
export function rankedOrder(store, order) {
  const index = store.index;
  const held = index.orders.get(order.variant);
  if (unrankedOf(index, held) > MAX_UNRANKED / 4) request(store, order);
  if (!held) return null;
  const { ranks, builtSlots } = held;
  const touched = new Set(index.touched.slice(held.touchedFrom));
  if (touched.size === 0) return (slot) => (slot < builtSlots ? ranks[slot] : -1);
  return (slot) => (slot < builtSlots && !touched.has(slot) ? ranks[slot] : -1);
}

/** How long after the first ask an order is built (tests and benchmarks shorten it). */
export function setOrderBuildDelay(ms) { buildDelayMs = ms; }

/** Resolves once the orders being built for the store's index are done (for tests and benchmarks). */
export async function ordersSettled(store) {
  const builds = buildsOfIndex.get(store.index);
  if (builds && builds.pending) await builds.pending;
}
