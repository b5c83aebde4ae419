// Remembered orders of the whole catalogue for the row sorts (newest, A–Z
// titles and authors): the rank of every work, one integer per index slot,
// so a sorted search fetches the rows of its page instead of every match.
//
// An order is built in the background from one walk over the rows, sorted in
// slices between tasks so the page never stalls, and the first sorted search
// that finds none asks for it. It stays usable while the catalogue changes:
// works added, or changed, after the walk began count as unranked, and a
// search fetches those rows besides its ranked candidates (see
// local-search.js). Once too many are unranked it is built again.
import { compareKeyed } from './row-orders.js';

let buildDelayMs = 1000;
const SLICE_MS = 12;
const RUN = 512;
/** Unranked works a search may fetch on top of its page before the order is built again. */
export const MAX_UNRANKED = 4000;

const ordersOfIndex = new WeakMap();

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

async function build(store, order, state) {
  const index = store.index;
  const layout = index.layout;
  const builtSlots = index.slotCount;
  const touchedFrom = index.touched.length;
  const slots = [];
  const keys = [];
  const ids = [];
  await store.forEachRow((row) => {
    const slot = index.slotOf(row.work_id);
    if (slot < 0 || slot >= builtSlots) return;
    slots.push(slot);
    keys.push(order.keyOf(row));
    ids.push(row.work_id);
  });
  const sorted = await sortInSlices(slots.length, (a, b) => compareKeyed(order, keys[a], ids[a], keys[b], ids[b]));
  if (store.index !== index || index.layout !== layout) return;
  const ranks = new Int32Array(builtSlots).fill(-1);
  for (let r = 0; r < sorted.length; r++) ranks[slots[sorted[r]]] = r;
  Object.assign(state, { ranks, builtSlots, touchedFrom, layout });
}

function schedule(store, order, state) {
  if (state.pending) return;
  state.pending = new Promise((resolve) => { setTimeout(resolve, buildDelayMs); })
    .then(() => build(store, order, state))
    .catch((error) => console.warn('local-search: could not build the', order.variant, 'order:', error && error.message))
    .finally(() => { state.pending = null; });
}

/**
 * The remembered order of `order` over the store's index, as a function from
 * slot to rank (-1: unranked), or null when there is none yet; a build is
 * then scheduled, as it is when too many works are unranked.
 * @param {{variant: string}} order from rowOrder()
 */
export function rankedOrder(store, order) {
  const index = store.index;
  let orders = ordersOfIndex.get(index);
  if (!orders) {
    orders = new Map();
    ordersOfIndex.set(index, orders);
  }
  let state = orders.get(order.variant);
  if (!state) {
    state = { ranks: null, builtSlots: 0, touchedFrom: 0, layout: -1, pending: null };
    orders.set(order.variant, state);
  }
  const usable = state.ranks !== null && state.layout === index.layout;
  const unranked = usable ? index.slotCount - state.builtSlots + index.touched.length - state.touchedFrom : Infinity;
  if (unranked > MAX_UNRANKED / 4) schedule(store, order, state);
  if (!usable) return null;
  const { ranks, builtSlots } = state;
  const touched = new Set(index.touched.slice(state.touchedFrom));
  if (touched.size === 0) return (slot) => (slot < builtSlots ? ranks[slot] : -1);
  return (slot) => (slot < builtSlots && !touched.has(slot) ? ranks[slot] : -1);
}

/** How long after the first ask an order is built (tests and benchmarks shorten it). */
export function setOrderBuildDelay(ms) { buildDelayMs = ms; }

/** Resolves once the orders being built for the store's index are done (for tests and benchmarks). */
export async function ordersSettled(store) {
  const orders = ordersOfIndex.get(store.index);
  if (!orders) return;
  await Promise.all([...orders.values()].map((state) => state.pending));
}
