// Bundled into the page by catalog-sync.bench.mjs. In Chromium the browser
// runs without an automation client: each page start reads its step from the
// address, runs it, posts its figures to the bench's collector on the same
// loopback origin and goes where the answer says. In the window the bench
// hands this script and a step to a fresh document of the application's
// origin and waits for `window.catalogBenchStep(step)` to answer.
import { openDB, unwrap } from 'idb';
import { CatalogStore, catalogStore } from '../src/storage/catalog-store.js';
import { runCatalogSync } from '../src/app/catalog/catalog-sync.js';
import { META, WORKS, writeCatalogPage } from '../src/storage/catalog-page-write.js';

const PAGE_SIZE = 1000;
// The library server's address, asked across origins as the application does.
const API_ORIGIN = __SAFHAR_SERVER_ORIGIN__;
const FLOOR_DB = 'bench-put-floor';

/**
 * How long the page could not answer while `run` runs: the longest task the
 * browser reports (Chromium only; 0 when none passed 50 ms) and the longest
 * gap between the ticks of a 5 ms timer (every engine), each with the phase
 * that was running when it began.
 */
async function withLongestTask(run, phaseNow = () => '') {
  let longest = 0;
  let longestPhase = '';
  let observer = null;
  if (typeof PerformanceObserver === 'function' && PerformanceObserver.supportedEntryTypes?.includes('longtask')) {
    observer = new PerformanceObserver((list) => {
      for (const entry of list.getEntries()) if (entry.duration > longest) { longest = entry.duration; longestPhase = phaseNow(entry.startTime); }
    });
    observer.observe({ type: 'longtask', buffered: false });
  }
  // Chromium also says which script a long frame ran: the longest stretch
  // of this page's own code, apart from time the machine took elsewhere.
  let longestScript = 0;
  let longestScriptName = '';
  let frames = null;
  if (typeof PerformanceObserver === 'function' && PerformanceObserver.supportedEntryTypes?.includes('long-animation-frame')) {
    frames = new PerformanceObserver((list) => {
      for (const frame of list.getEntries()) {
        for (const script of frame.scripts || []) {
          if (script.duration > longestScript) {
            longestScript = script.duration;
            longestScriptName = `${script.invoker} ${script.sourceFunctionName || ''}`.trim();
          }
        }
      }
    });
    frames.observe({ type: 'long-animation-frame', buffered: false });
  }
  let stall = 0;
  let stallPhase = '';
  let last = performance.now();
  const ticker = setInterval(() => {
    const now = performance.now();
    if (now - last > stall) { stall = now - last; stallPhase = phaseNow(last); }
    last = now;
  }, 5);
  const value = await run();
  await new Promise((resolve) => { setTimeout(resolve, 100); });
  clearInterval(ticker);
  observer?.disconnect();
  frames?.disconnect();
  return { value, longestTaskMs: longest, longestPhase, stallMs: stall, stallPhase, longTasksObserved: observer !== null, framesObserved: frames !== null, longestScriptMs: longestScript, longestScriptName };
}

/** The phase a sync is in, by time: what was running at any moment. */
class Phases {
  constructor() { this.marks = [[0, 'between']]; }

  enter(label) { this.marks.push([performance.now(), label]); }

  at(time = performance.now()) {
    let label = this.marks[0][1];
    for (const [since, name] of this.marks) if (since <= time) label = name;
    return label;
  }

  /**
   * Wraps `object[name]` so the time during which a call of it is under way
   * adds up in `times[label]`: calls that overlap (the sync asks for a
   * page's write while the one before is being written) count once.
   */
  time(object, name, label, times) {
    const original = object[name].bind(object);
    times[label] = 0;
    let active = 0;
    let since = 0;
    object[name] = async (...args) => {
      if (active++ === 0) { since = performance.now(); this.enter(label); }
      try { return await original(...args); } finally {
        if (--active === 0) { times[label] += performance.now() - since; this.enter('between'); }
      }
    };
  }
}

function heapBytes() {
  if (typeof window.gc === 'function') window.gc();
  return performance.memory ? performance.memory.usedJSHeapSize : 0;
}

async function deleteDatabase(name) {
  await new Promise((resolve) => {
    const request = indexedDB.deleteDatabase(name);
    request.onsuccess = request.onerror = request.onblocked = () => resolve();
  });
}

async function syncPage(cursor) {
  const query = new URLSearchParams({ limit: String(PAGE_SIZE) });
  if (cursor) { query.set('since', String(cursor.updated_at)); query.set('since_id', String(cursor.work_id)); }
  const response = await fetch(API_ORIGIN + '/api/catalog/sync?' + query, { headers: { Accept: 'application/json' } });
  if (!response.ok) throw new Error('HTTP ' + response.status);
  return response.json();
}

/**
 * The floor of writing the catalogue: the same pages from the server, each
 * written as bare puts (one record per work) in one transaction. Only the
 * transactions are timed. `asSync`: each page written as the sync must
 * write it, by the sync's own page writer into a database of the
 * catalogue's layout (its rows stamped, its cursor and the raised
 * generation in the same transaction), with the next page fetched
 * meanwhile, as the sync's read-ahead does.
 */
async function putFloor({ asSync }) {
  await deleteDatabase(FLOOR_DB);
  const db = await openDB(FLOOR_DB, 1, {
    upgrade(d) { d.createObjectStore(WORKS, { keyPath: 'work_id' }); d.createObjectStore(META); },
  });
  let writeMs = 0;
  let rows = 0;
  // The page's stalls while it does nothing but bare puts: what the machine
  // alone costs, to read the sync's own stalls against.
  const { ...stalls } = await withLongestTask(async () => {
    let next = syncPage(null);
    for (;;) {
      const body = await next;
      const more = body.has_more && body.cursor;
      next = more ? syncPage(body.cursor) : null;
      if (more && !asSync) await next;
      const changes = body.changes || [];
      const started = performance.now();
      if (asSync) {
        await writeCatalogPage(unwrap(db), { changes, removed: body.removed || [], cursor: body.cursor ?? null }, { rowsOwned: true });
      } else {
        const tx = db.transaction(WORKS, 'readwrite');
        for (const row of changes) tx.store.put(row);
        await tx.done;
      }
      writeMs += performance.now() - started;
      rows += changes.length;
      if (!more) break;
    }
  });
  db.close();
  await deleteDatabase(FLOOR_DB);
  return { writeMs, rows, ...stalls };
}

const steps = {
  async floor() { return putFloor({ asSync: false }); },

  /** The writes the sync must make, made bare: what its rules cost beyond the floor. */
  async floorAsSync() { return putFloor({ asSync: true }); },

  /** Deletes the synced catalogue, so a floor after a sync writes into what the sync wrote into. */
  async dropCatalogue() {
    await deleteDatabase('safhar-catalog');
    return {};
  },

  /** A first sync into an empty catalogue, with the time its pages spent being written and its snapshot saved. */
  async sync() {
    await deleteDatabase('safhar-catalog');
    const times = {};
    const phases = new Phases();
    // Pages are written by the sync worker (applyWrittenPage), or here where none runs (applyPage).
    phases.time(catalogStore, 'applyPage', 'page writes here', times);
    phases.time(catalogStore, 'applyWrittenPage', 'page writes', times);
    phases.time(catalogStore, 'saveIndexSnapshot', 'snapshot', times);
    const warnings = [];
    const warn = console.warn;
    console.warn = (...args) => { warnings.push(args.join(' ')); warn.apply(console, args); };
    const started = performance.now();
    const measured = await withLongestTask(() => runCatalogSync(), (time) => phases.at(time));
    console.warn = warn;
    const { value: result, ...stalls } = measured;
    return { ms: performance.now() - started, writeMs: times['page writes'] + times['page writes here'], writtenHereMs: times['page writes here'], snapshotMs: times.snapshot, ...stalls, result, size: catalogStore.size, warnings };
  },

  /** A page start: the catalogue opened from its snapshot. */
  async open() {
    const before = heapBytes();
    const store = new CatalogStore();
    const started = performance.now();
    await store.open();
    const ms = performance.now() - started;
    return { ms, size: store.size, heapBytes: heapBytes() - before, keep: store };
  },

  /** A page start without a snapshot: the index rebuilt from the rows. */
  async rebuild() {
    const db = await openDB('safhar-catalog', 1);
    await db.delete('meta', 'index_snapshot');
    db.close();
    return steps.open();
  },

  /** An incremental pass after the server changed some works. */
  async incremental() {
    const times = {};
    const phases = new Phases();
    phases.time(catalogStore, 'open', 'open', times);
    phases.time(catalogStore, 'applyPage', 'page writes here', times);
    phases.time(catalogStore, 'applyWrittenPage', 'page writes', times);
    phases.time(catalogStore, 'saveIndexSnapshot', 'snapshot', times);
    const started = performance.now();
    const { value: result, ...stalls } = await withLongestTask(() => runCatalogSync(), (time) => phases.at(time));
    return { ms: performance.now() - started, ...stalls, result };
  },
};

/** Runs one step; its figures, or { error }. */
async function runStep(step) {
  if (!Object.hasOwn(steps, step)) return { error: `no step ${step}` };
  try {
    const { keep, ...figures } = await steps[step]();
    window.keptStore = keep;
    return figures;
  } catch (error) {
    return { error: String(error && error.stack || error) };
  }
}
window.catalogBenchStep = runStep;

async function main() {
  const params = new URLSearchParams(location.search);
  const step = params.get('step');
  if (!step) return;
  const figures = await runStep(step);
  const answer = await fetch('/__figures', { method: 'POST', body: JSON.stringify({ step, run: params.get('run'), figures }) });
  const { next } = await answer.json();
  if (next) location.href = next;
}

main();
