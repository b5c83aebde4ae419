// Bundled into the page by local-search.bench.mjs: fills a catalogue with
// synthetic Arabic, Urdu and English works and times local search, next to a
// bare scan of the same packed texts. No automation client drives it: each
// document runs the step its address names and posts its figures
// (page-steps.js).
import { openDB } from 'idb';
import { CatalogIndex } from '../src/storage/catalog-index.js';
import { CatalogStore } from '../src/storage/catalog-store.js';
import { exchangeIndexText } from '../src/storage/index-text.js';
import { runStepFromAddress } from './page-steps.js';
import { normalizeSearchText } from '../src/shared/search-normalize.js';
import { searchLocalCatalogue } from '../src/app/search/local-search.js';
import { ordersSettled } from '../src/app/search/sort-orders.js';

const ARABIC = ['كتاب', 'الصلاة', 'شرح', 'صحيح', 'البخاري', 'مسلم', 'رياض', 'الصالحين', 'تفسير', 'القرآن', 'العظيم', 'فتح',
  'الباري', 'مختصر', 'سنن', 'أبي', 'داود', 'الترمذي', 'المغني', 'فقه', 'السنة', 'إحياء', 'علوم', 'الدين', 'تاريخ', 'بغداد',
  'الرسالة', 'الأم', 'المحلى', 'الآثار', 'زاد', 'المعاد', 'مدارج', 'السالكين', 'الفتاوى', 'الكبرى', 'البداية', 'والنهاية',
  'الموطأ', 'مسند', 'أحمد', 'حلية', 'الأولياء', 'سير', 'أعلام', 'النبلاء', 'طبقات', 'الشافعية', 'الحنفية', 'أصول', 'الزكاة'];
// Urdu spellings, with the letters and marks Arabic writes otherwise.
const URDU = ['کتاب', 'الصلوٰۃ', 'زکوٰۃ', 'فتاویٰ', 'رضویہ', 'بہار', 'شریعت', 'تفہیم', 'القرآن', 'موسیٰ', 'حیات', 'نماز', 'روزہ',
  'ہدایت', 'سیرت', 'اخلاق', 'تذکرہ', 'مجموعہ', 'رسالہ', 'کی', 'اہمیت', 'اور', 'احکام', 'تھانوی', 'بریلوی', 'دہلوی', 'ندوی',
  'مکمل', 'ترجمہ', 'حدیث', 'فقہ', 'تاریخ', 'اسلام'];
const ENGLISH = ['the', 'book', 'of', 'prayer', 'fasting', 'commentary', 'on', 'prophetic', 'traditions', 'introduction', 'to',
  'islamic', 'law', 'history', 'creed', 'ethics', 'selections', 'study', 'grammar', 'inheritance', 'lectures', 'zakat'];
const AUTHORS = {
  arabic: ['محمد بن علي', 'أحمد بن حنبل', 'ابن تيمية', 'النووي', 'ابن حجر العسقلاني', 'السيوطي', 'الغزالي', 'ابن كثير'],
  urdu: ['اشرف علی تھانوی', 'احمد رضا خان', 'ابوالاعلیٰ مودودی', 'شاہ ولی اللہ دہلوی', 'سید سلیمان ندوی', 'امجد علی اعظمی'],
  english: ['Ahmad Hasan', 'Yusuf Ali', 'Muhammad Asad', 'Abdal Hakim Murad', 'Sherman Jackson'],
};
const MIX = ['arabic', 'arabic', 'arabic', 'arabic', 'arabic', 'arabic', 'arabic', 'arabic', 'arabic', 'arabic', 'arabic', 'arabic',
  'urdu', 'urdu', 'urdu', 'urdu', 'urdu', 'english', 'english', 'bilingual'];

function seeded(seed) {
  let s = seed >>> 0;
  return () => { s = (s * 1664525 + 1013904223) >>> 0; return s / 4294967296; };
}

const pickFrom = (random, list) => list[Math.floor(random() * list.length)];
const words = (random, list, min, spread) => Array.from({ length: min + Math.floor(random() * spread) }, () => pickFrom(random, list)).join(' ');

/** One synthetic row of the given id. */
function syntheticWork(random, id) {
  const language = pickFrom(random, MIX);
  const row = {
    work_id: id, language, verification: 'verified',
    category_id: 1 + Math.floor(random() * 40), century_id: 1 + Math.floor(random() * 14),
    primary_author_id: 1 + Math.floor(random() * 5000),
    author_death_hijri: random() < 0.9 ? String(100 + Math.floor(random() * 1300)) : '',
    created_at: new Date(1.6e12 + Math.floor(random() * 1e11)).toISOString(),
  };
  if (language === 'english') {
    row.title_latin = words(random, ENGLISH, 3, 4) + ' ' + id;
    row.author_name = pickFrom(random, AUTHORS.english);
  } else if (language === 'urdu') {
    row.title_urdu = words(random, URDU, 2, 4);
    row.title_arabic = row.title_urdu;
    row.author_name = pickFrom(random, AUTHORS.urdu);
  } else {
    row.title_arabic = words(random, ARABIC, 2, 4) + ' ' + Math.floor(random() * 1000);
    if (language === 'bilingual') row.title_urdu = words(random, URDU, 2, 3);
    row.author_name = pickFrom(random, AUTHORS.arabic);
  }
  row.search_text = normalizeSearchText([row.title_arabic, row.title_urdu, row.title_latin, row.author_name].filter(Boolean).join(' '));
  return row;
}


let store = null;

/** The driving token's hits over the packed texts, and nothing else: the floor of any search. */
function bareScan(token) {
  let hits = 0;
  for (const packed of store.index.segments) {
    for (let at = packed.indexOf(token); at >= 0; at = packed.indexOf(token, at + token.length)) hits += 1;
  }
  return hits;
}

/** Queries of one, two and three words in each script, typed as readers type them. */
function queryGroups() {
  const random = seeded(7);
  const groups = {};
  for (const [script, list] of [['Arabic', ARABIC], ['Urdu', URDU], ['English', ENGLISH]]) {
    for (const n of [1, 2, 3]) groups[`${script} ${n} word${n > 1 ? 's' : ''}`] = Array.from({ length: 8 }, () => words(random, list, n, 1));
  }
  return groups;
}

/** Milliseconds per search of each query, `rounds` times over the list. */
async function time(queries, options, rounds) {
  const times = [];
  for (let r = 0; r < rounds; r++) {
    for (const q of queries) {
      const started = performance.now();
      await searchLocalCatalogue(q, { ...options }, store);
      times.push(performance.now() - started);
    }
  }
  return times;
}

/** The driving token of a query as the index holds texts: what the floor scans for. */
function floorToken(query) {
  const tokens = normalizeSearchText(query).split(' ').filter(Boolean);
  return exchangeIndexText(tokens.reduce((a, b) => (b.length > a.length ? b : a), ''));
}

// Keeps the bare scans' results alive, so no engine can drop them as unused.
let sink = 0;

/** The smallest step of the page's clock (WebKitGTK's is a whole millisecond). */
function clockStep() {
  let step = Infinity;
  for (let k = 0; k < 50; k++) {
    const first = performance.now();
    let next = performance.now();
    while (next === first) next = performance.now();
    step = Math.min(step, next - first);
  }
  return step;
}

/**
 * Milliseconds per run of `operation`, run as often as it takes to span ten
 * steps of the clock: on a millisecond clock a 2 ms scan would otherwise
 * read as 1, 2 or 3 ms.
 */
async function perRun(operation, span) {
  let runs = 0;
  const started = performance.now();
  let elapsed = 0;
  do {
    await operation();
    runs += 1;
    elapsed = performance.now() - started;
  } while (elapsed < span);
  return elapsed / runs;
}

/**
 * The catalogue with its database left out: a search on it scans, filters,
 * ranks and orders the page as on the real one, and reads no rows.
 */
function withoutRows(catalog) {
  const view = Object.create(catalog);
  view.getWorks = async () => [];
  return view;
}

/**
 * One query class with its filters: for each query in turn, the bare scan
 * (the floor) and the search without its row read, each timed per run over
 * ten clock steps; then a bare read of the rows its search shows in one
 * transaction (what any search that shows them pays on top of the scan) and
 * the search itself, once each. Taken one right after the other, all four
 * meet the same moments of the engine (a collection, the database's
 * housekeeping).
 */
async function measureClass(queries, options, rounds) {
  const pages = [];
  for (const q of queries) pages.push((await searchLocalCatalogue(q, { ...options }, store)).rows.map((row) => row.work_id));
  const db = await openDB('safhar-catalog', 1);
  const indexOnly = withoutRows(store);
  const span = 10 * clockStep();
  const floorTimes = [];
  const rows = [];
  const ranked = [];
  const times = [];
  for (let r = 0; r < rounds; r++) {
    for (let k = 0; k < queries.length; k++) {
      const token = floorToken(queries[k]);
      floorTimes.push(await perRun(() => { sink += bareScan(token); }, span));
      ranked.push(await perRun(() => searchLocalCatalogue(queries[k], { ...options }, indexOnly), span));

      let started = performance.now();
      const tx = db.transaction('works');
      await Promise.all(pages[k].map((id) => tx.store.get(id)));
      rows.push(performance.now() - started);

      started = performance.now();
      await searchLocalCatalogue(queries[k], { ...options }, store);
      times.push(performance.now() - started);
    }
  }
  db.close();
  return { floor: floorTimes, rows, ranked, times };
}

/**
 * Asks once for every row sort (the catalogue's orders are then built in
 * the background) and waits for the orders; milliseconds until they are ready.
 */
async function warmOrders(sorts, languages) {
  const started = performance.now();
  for (const sortBy of sorts) {
    for (const displayLanguage of languages) await searchLocalCatalogue('', { sortBy, displayLanguage, limit: 1 }, store);
  }
  await ordersSettled(store);
  return performance.now() - started;
}

/** Milliseconds of the first search after a sync page changed a few rows (no rebuild). */
async function afterChange(query, rounds) {
  const times = [];
  for (let r = 0; r < rounds; r++) {
    const rows = await store.getWorks([1 + r, 100 + r, 1000 + r]);
    await store.applyPage({ changes: rows.map((row) => ({ ...row, search_text: row.search_text + ' مزيد' })) });
    const started = performance.now();
    await searchLocalCatalogue(query, {}, store);
    times.push(performance.now() - started);
  }
  return times;
}

/** Bytes the index holds: its texts (two a character once any is beyond Latin-1) and the rest. */
function footprint() {
  const index = store.index;
  let textBytes = 0;
  let textChars = 0;
  for (const packed of index.segments) {
    textBytes += packed.length * (/[^\u0000-\u00ff]/.test(packed) ? 2 : 1);
    textChars += packed.length;
  }
  let columnBytes = index.ids.byteLength + index.deaths.byteLength + index.live.byteLength + index.offsets.byteLength
    + index.lookup.byteLength;
  for (const column of Object.values(index.filters)) columnBytes += column.codes.byteLength;
  let orderBytes = 0;
  for (const order of index.orders.values()) orderBytes += order.ranks.byteLength;
  return { works: index.size, textBytes, textChars, columnBytes, orderBytes, orders: index.orders.size, segments: index.segments.length };
}

function heapBytes() {
  if (typeof window.gc === 'function') window.gc();
  return performance.memory ? performance.memory.usedJSHeapSize : null;
}

async function deleteDatabase(name) {
  await new Promise((resolve) => {
    const request = indexedDB.deleteDatabase(name);
    request.onsuccess = request.onerror = request.onblocked = () => resolve();
  });
}

const FILTERS = [
  ['no filter', {}], ['language', { language: 'urdu' }], ['century', { century: '7' }], ['category', { category: '3' }],
  ['author', { author: '42' }], ['language + century', { language: 'arabic', century: '7' }],
];
const SORTS = ['relevance', 'title-asc', 'author-asc', 'created-desc', 'death-asc', 'death-desc'];
const CLASS_FILTERS = [['no filter', {}], ['language + century', { language: 'arabic', century: '7' }], ['category', { category: '3' }]];

const steps = {
  /** A catalogue of `count` synthetic works, written as sync pages, and its snapshot. */
  async fill({ count }) {
    await deleteDatabase('safhar-catalog');
    const started = performance.now();
    store = new CatalogStore();
    await store.open();
    const random = seeded(42);
    const CHUNK = 5000;
    for (let first = 1; first <= Number(count); first += CHUNK) {
      const changes = [];
      for (let id = first; id < first + CHUNK && id <= Number(count); id++) changes.push(syntheticWork(random, id));
      await store.applyPage({ changes });
    }
    await store.saveIndexSnapshot();
    return { size: store.size, ms: performance.now() - started };
  },

  /** Every search figure, on the catalogue opened from its snapshot. */
  async search({ rounds }) {
    store = new CatalogStore();
    await store.open();
    const n = Number(rounds);
    const groups = queryGroups();
    const all = Object.values(groups).flat();
    // One unmeasured pass so the figures are of compiled code, not of the first calls.
    await measureClass(all, {}, 1);
    const classes = [];
    for (const [label, options] of CLASS_FILTERS) {
      for (const [group, list] of Object.entries(groups)) {
        classes.push({ label, group, ...(await measureClass(list, options, n)) });
      }
    }
    const cold = await time(all.slice(0, 6), { category: '3', sortBy: 'title-asc' }, 1);
    const warm = await warmOrders(['title-asc', 'author-asc', 'created-desc'], ['ar', 'en']);
    const sorted = [];
    for (const [label, filter] of FILTERS) {
      for (const sortBy of SORTS) sorted.push({ label, sortBy, times: await time(all, { ...filter, sortBy }, 1) });
    }
    const empty = await time([''], { sortBy: 'death-desc' }, n);
    const changed = await afterChange(all[0], n);
    // As the end of a sync pass does: the next page start opens this.
    await store.saveIndexSnapshot();
    return { size: store.size, classes, cold, warm, sorted, empty, changed };
  },

  /** A page start: the catalogue opened from its snapshot, and what the index then holds. */
  async open() {
    const before = heapBytes();
    store = new CatalogStore();
    const started = performance.now();
    await store.open();
    const ms = performance.now() - started;
    // The remembered orders follow the open on their own.
    await store.ordersLoading;
    const ordersMs = performance.now() - started;
    const after = heapBytes();
    return { ms, ordersMs, size: store.size, heapBytes: before === null ? null : after - before, footprint: footprint() };
  },

  /** The parts of an open: the database, reading the snapshot record, making the index of it. */
  async openParts() {
    let started = performance.now();
    const db = await openDB('safhar-catalog', 1);
    const connectMs = performance.now() - started;
    started = performance.now();
    const snapshot = await db.get('meta', 'index_snapshot');
    const readMs = performance.now() - started;
    started = performance.now();
    const index = CatalogIndex.fromSnapshot(snapshot);
    const loadMs = performance.now() - started;
    db.close();
    if (!index) throw new Error('the snapshot did not load');
    return { connectMs, readMs, loadMs };
  },
};

runStepFromAddress(steps);
