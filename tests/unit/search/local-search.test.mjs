import '../../unit/api/fake-server.mjs';
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  searchLocalCatalogue, queryTokens, effectiveSort, NOT_FOUND_POSITION, matchIndex,
} from '../../../src/app/search/local-search.js';
import { fakeCatalogue, work } from './fake-catalogue.mjs';
import { CatalogIndex, MAX_SEGMENT_CHARS } from '../../../src/storage/catalog-index.js';
import { normalizeSearchText } from '../../../src/shared/search-normalize.js';

const ids = (answer) => answer.rows.map((row) => row.work_id);

test('ranks exact, prefix, word-start, inner and scattered matches in that order', async () => {
  const store = fakeCatalogue([
    work(1, 'فقه سنه'),            // tokens apart: rank 4
    work(2, 'مختصر سنه فقه'),      // word start, position later
    work(3, 'سنه فقه'),            // exact
    work(4, 'سنه فقه ميسر'),       // prefix
    work(5, 'احسنه فقه'),          // inside a word: rank 3
    work(6, 'كتاب سنه فقه'),       // word start, earlier position than 2
    work(7, 'تاريخ'),              // no match
  ]);
  const answer = await searchLocalCatalogue('السُّنَّة فقه', {}, store);
  assert.deepEqual(ids(answer), [3, 4, 6, 2, 5, 1]);
  assert.equal(answer.total, 6);
});

test('a query of eight words uses only its first six', () => {
  assert.deepEqual(queryTokens('a b c d e f g h'), ['a', 'b', 'c', 'd', 'e', 'f']);
  const [match] = matchIndex(CatalogIndex.fromRows([{ work_id: 1, search_text: 'a b c d e f' }]), queryTokens('a b c d e f g h'));
  assert.deepEqual(match, { id: 1, death: null, rank: 0, position: 0 });
  assert.equal(matchIndex(CatalogIndex.fromRows([{ work_id: 2, search_text: 'f e d c b a' }]), queryTokens('a b c d e f'))[0].position, NOT_FOUND_POSITION);
});

test('the effective sort follows the phrase and the asked sort', () => {
  const cases = [
    ['x', undefined, 'relevance'], ['x', 'relevance', 'relevance'], ['x', 'title-asc', 'title-asc'],
    ['', undefined, 'death-asc'], ['', 'relevance', 'death-asc'], ['', 'death-desc', 'death-desc'],
  ];
  for (const [phrase, sort, expected] of cases) assert.equal(effectiveSort(phrase, sort), expected, `${phrase}/${sort}`);
});

const byDeath = () => fakeCatalogue([
  work(1, 'الف', { author_death_hijri: '505' }),
  work(2, 'باء'),
  work(3, 'تاء', { author_death_hijri: '241' }),
  work(4, 'ثاء', { author_death_hijri: '' }),
  work(5, 'جيم', { author_death_hijri: '505' }),
  work(6, 'حاء', { author_death_hijri: '728' }),
]);

test('an empty query orders by death year, works without a year last in both directions', async () => {
  assert.deepEqual(ids(await searchLocalCatalogue('', {}, byDeath())), [3, 1, 5, 6, 2, 4]);
  assert.deepEqual(ids(await searchLocalCatalogue('  ', { sortBy: 'death-desc' }, byDeath())), [6, 1, 5, 3, 2, 4]);
  // The same order once more from the remembered death order, and paged.
  const store = byDeath();
  await searchLocalCatalogue('', { sortBy: 'death-desc' }, store);
  const page = await searchLocalCatalogue('', { sortBy: 'death-desc', limit: 2, offset: 3 }, store);
  assert.deepEqual(ids(page), [3, 2]);
  assert.equal(page.total, 6);
  // A year past 16 bits widens the index's death column; works without a year stay last.
  store.apply([work(7, 'خاء', { author_death_hijri: '40000' })], []);
  assert.deepEqual(ids(await searchLocalCatalogue('', { sortBy: 'death-desc' }, store)), [7, 6, 1, 5, 3, 2, 4]);
  assert.deepEqual(ids(await searchLocalCatalogue('', { sortBy: 'death-asc' }, store)), [3, 1, 5, 6, 7, 2, 4]);
});

test('filters keep relevance order among the works that pass, and count only them', async () => {
  const store = fakeCatalogue([
    work(1, 'شرح صحيح', { category_id: 7 }),
    work(2, 'صحيح', { category_id: 7 }),
    work(3, 'صحيح مسلم', { category_id: 9 }),
    work(4, 'مختصر صحيح', { category_id: 7 }),
  ]);
  const answer = await searchLocalCatalogue('صحيح', { category: '7' }, store);
  assert.deepEqual(ids(answer), [2, 1, 4]);
  assert.equal(answer.total, 3);
  const all = await searchLocalCatalogue('صحيح', { category: 'all', language: 'all', century: '0' }, store);
  assert.deepEqual(ids(all), [2, 3, 1, 4], '"all" and "0" are no filters');
});

test('row sorts with filters: newest, title in Arabic collation, death with missing years last', async () => {
  const store = fakeCatalogue([
    work(1, 'ب', { created_at: '2025-01-02', author_death_hijri: '300', century_id: 4 }),
    work(2, 'أ', { created_at: '2025-03-01', century_id: 4 }),
    work(3, 'ت', { created_at: '2024-12-31', author_death_hijri: '310', century_id: 4 }),
  ]);
  const cases = [['created-desc', [2, 1, 3]], ['title-asc', [2, 1, 3]], ['death-desc', [3, 1, 2]], ['death-asc', [1, 3, 2]]];
  for (const [sortBy, expected] of cases) {
    assert.deepEqual(ids(await searchLocalCatalogue('', { century: '4', sortBy }, store)), expected, sortBy);
  }
});

test('only the rows of the page are fetched without filters', async () => {
  const rows = Array.from({ length: 120 }, (_, i) => work(i + 1, 'كتاب ' + (i + 1)));
  const store = fakeCatalogue(rows);
  const answer = await searchLocalCatalogue('كتاب', { limit: 10, offset: 100 }, store);
  assert.equal(answer.rows.length, 10);
  assert.equal(answer.total, 120);
  assert.deepEqual(store.fetched, [10]);
  // Filters are decided from the index: still only the page's rows are read.
  const filtered = fakeCatalogue(rows.map((row) => ({ ...row, category_id: row.work_id % 2 ? 3 : 4 })));
  const page = await searchLocalCatalogue('كتاب', { category: '3', language: 'arabic', limit: 10, offset: 50 }, filtered);
  assert.deepEqual({ total: page.total, first: page.rows[0].work_id, fetched: filtered.fetched }, { total: 60, first: 101, fetched: [10] });
});

test('the search follows the catalogue as sync pages change it', async () => {
  const { IDBFactory } = await import('fake-indexeddb');
  const { CatalogStore } = await import('../../../src/storage/catalog-store.js');
  globalThis.indexedDB = new IDBFactory();
  const store = new CatalogStore();
  await store.open();
  await store.applyPage({ changes: [work(1, 'صحيح البخاري'), work(2, 'صحيح مسلم'), work(3, 'الموطا')] });
  assert.deepEqual(ids(await searchLocalCatalogue('صحيح', {}, store)), [1, 2]);
  await store.applyPage({ changes: [work(3, 'صحيح ابن حبان'), work(4, 'صحيح', { language: 'urdu' })], removed: [1] });
  assert.deepEqual(ids(await searchLocalCatalogue('صحيح', {}, store)), [4, 2, 3]);
  assert.deepEqual(ids(await searchLocalCatalogue('صحيح', { language: 'urdu' }, store)), [4]);
  assert.deepEqual(ids(await searchLocalCatalogue('مسلم صحيح', {}, store)), [2], 'a later token may drive the search');
  store.db.close();
});

test('refuses a closed or empty catalogue with a clear message', async () => {
  await assert.rejects(searchLocalCatalogue('x', {}, fakeCatalogue([work(1, 'x')], { ready: false })), { message: 'offline catalog is not open' });
  await assert.rejects(searchLocalCatalogue('x', {}, fakeCatalogue([])), { message: 'offline catalog is empty' });
});

test('the bounded page selection gives the same order as a full sort, at any depth', async () => {
  const { firstInOrder } = await import('../../../src/app/search/local-search.js');
  let seed = 9;
  const random = () => { seed = (seed * 1103515245 + 12345) % 2147483648; return seed / 2147483648; };
  const count = 500;
  const keys = Float64Array.from({ length: count }, () => Math.floor(random() * 20));
  const ids = Float64Array.from({ length: count }, (_, i) => count - i);
  const full = Array.from({ length: count }, (_, m) => m).sort((a, b) => keys[a] - keys[b] || ids[a] - ids[b]);
  for (const k of [0, 1, 50, 499, 500, 900]) assert.deepEqual(firstInOrder(keys, ids, count, k), full.slice(0, k), `k=${k}`);
});

// What the search must answer, work by work: every token in the text; rank
// and first position of the phrase; death years with unknown ones last.
function referenceSearch(rows, query, { category, sortBy } = {}) {
  const tokens = normalizeSearchText(query).split(' ').filter(Boolean).slice(0, 6);
  const phrase = tokens.join(' ');
  const matches = rows.filter((row) => (category === undefined || String(row.category_id) === category)
    && tokens.every((token) => row.search_text.includes(token)))
    .map((row) => {
      const text = row.search_text;
      const position = text.indexOf(phrase);
      const rank = !phrase ? 0 : text === phrase ? 0 : text.startsWith(phrase) ? 1 : text.includes(' ' + phrase) ? 2 : position >= 0 ? 3 : 4;
      const death = /\d/.test(row.author_death_hijri || '') ? Number(row.author_death_hijri) : null;
      return { id: row.work_id, rank, position: !phrase ? 0 : position < 0 ? NOT_FOUND_POSITION : position, death };
    });
  const deathKey = (m) => (m.death === null ? Infinity : sortBy === 'death-desc' ? -m.death : m.death);
  const order = phrase && !sortBy ? (a, b) => a.rank - b.rank || a.position - b.position || a.id - b.id
    : (a, b) => deathKey(a) - deathKey(b) || a.id - b.id;
  return matches.sort(order).map((m) => m.id);
}

test('after pages that change, remove and re-add works, the index answers like a work-by-work reference', async () => {
  const words = ['صحيح', 'شرح', 'بخاري', 'مسلم', 'فتح', 'باري', 'سنن', 'ابي', 'داود', 'كتاب'];
  let seed = 5;
  const random = () => { seed = (seed * 1103515245 + 12345) % 2147483648; return seed / 2147483648; };
  const pick = () => words[Math.floor(random() * words.length)];
  // One text in ten is longer than a length byte holds.
  const make = (id) => work(id, Array.from({ length: random() < 0.1 ? 60 + Math.floor(random() * 40) : 1 + Math.floor(random() * 5) }, pick).join(' '),
    { category_id: 1 + Math.floor(random() * 3), author_death_hijri: random() < 0.8 ? String(100 + Math.floor(random() * 50)) : '' });
  const rows = new Map();
  const store = fakeCatalogue([]);
  // Many small pages: new works, changed texts, unchanged texts with new fields, removals, works coming back.
  for (let page = 0; page < 60; page++) {
    const changes = [];
    const removed = [];
    for (let k = 0; k < 40; k++) {
      const id = 1 + Math.floor(random() * 1500);
      if (random() < 0.2) { removed.push(id); continue; }
      const row = rows.has(id) && random() < 0.5 ? { ...rows.get(id), category_id: 1 + Math.floor(random() * 3) } : make(id);
      changes.push(row);
    }
    store.index.apply(changes, removed);
    for (const row of changes) rows.set(row.work_id, row);
    for (const id of removed) rows.delete(id);
  }
  assert.equal(store.index.size, rows.size);
  assert.ok(store.index.segments.length > 1 && store.index.slotCount > store.index.size, 'several segments and dead slots');
  assert.ok(store.index.offsets.long.size > 0, 'long texts');
  const live = [...rows.values()];
  const cases = [['صحيح'], ['شرح صحيح'], ['باري فتح'], ['بخاري مسلم سنن'], ['حيح', { category: '2' }], ['', { category: '3' }],
    ['ابي', { sortBy: 'death-desc' }], ['', {}], ['كتاب كتاب']];
  const copyOf = (index) => ({ ...store, index, revision: index.revision, size: index.size });
  const saved = copyOf(CatalogIndex.fromSnapshot(structuredClone(store.index.toSnapshot())));
  const compacted = copyOf(CatalogIndex.fromSnapshot(structuredClone(store.index.toSnapshot())));
  compacted.index.compact();
  for (const [name, catalogue] of [['as synced', store], ['from its snapshot', saved], ['compacted', compacted]]) {
    for (const [q, o = {}] of cases) {
      const answer = await searchLocalCatalogue(q, { limit: 5000, ...o }, { ...catalogue, getWorks: async (ids) => ids.map((id) => rows.get(id)) });
      const expected = referenceSearch(live, q, o);
      assert.ok(expected.length > 0, `${q} matches something`);
      assert.deepEqual(ids(answer), expected, JSON.stringify([name, q, o]));
      assert.equal(answer.total, expected.length);
    }
    for (const id of [...rows.keys()].slice(0, 50)) assert.equal(catalogue.index.entry(id).text, normalizeSearchText(rows.get(id).search_text), name);
  }
  assert.deepEqual(compacted.index.ids, Int32Array.from([...rows.keys()].sort((a, b) => a - b)), 'compacted in id order');
  assert.equal(compacted.index.lookup.table.used, 0, 'ids in order need no table');
});

test('row sorts use the remembered order of the catalogue and still answer exactly after changes', async () => {
  const { ordersSettled, setOrderBuildDelay } = await import('../../../src/app/search/sort-orders.js');
  setOrderBuildDelay(0);
  const titles = ['باب', 'كتاب', 'ألف', 'زاد', 'سنن', 'فتح', 'Kitab', 'adab', 'Zad'];
  let seed = 11;
  const random = () => { seed = (seed * 1103515245 + 12345) % 2147483648; return seed / 2147483648; };
  const make = (id) => work(id, `${titles[Math.floor(random() * titles.length)]} ${Math.floor(random() * 30)}`, {
    title_latin: random() < 0.7 ? `${titles[Math.floor(random() * titles.length)]} ${id % 13}` : '',
    author_name: titles[Math.floor(random() * titles.length)], category_id: 1 + (id % 4),
    created_at: `2025-0${1 + Math.floor(random() * 9)}-01T00:00:00Z`,
  });
  const rows = Array.from({ length: 900 }, (_, i) => make(i + 1));
  const store = fakeCatalogue(rows);
  // The answer of a catalogue without remembered orders: every match's row sorted.
  const expected = async (q, options) => searchLocalCatalogue(q, options, fakeCatalogue([...(await allRows(store))]));
  const allRows = async (s) => { const list = []; await s.forEachRow((row) => list.push(row)); return list; };
  const cases = [
    ['', { sortBy: 'title-asc', limit: 20 }], ['', { sortBy: 'title-desc', limit: 20, offset: 40 }],
    ['', { sortBy: 'author-asc', displayLanguage: 'en', limit: 30 }], ['1', { sortBy: 'created-desc', category: '2', limit: 25, offset: 5 }],
    ['', { sortBy: 'title-asc', displayLanguage: 'en', limit: 50, offset: 850 }],
  ];
  const check = async (label) => {
    for (const [q, options] of cases) {
      const answer = await searchLocalCatalogue(q, options, store);
      const reference = await expected(q, options);
      assert.deepEqual(ids(answer), ids(reference), `${label} ${JSON.stringify(options)}`);
      assert.equal(answer.total, reference.total);
    }
  };
  await check('before any order');
  await ordersSettled(store);
  store.fetched.length = 0;
  await check('with the orders');
  // Only the first offset + limit ranked matches are read, not every match.
  assert.equal(store.fetched.length, cases.length);
  cases.forEach(([, o], i) => assert.ok(store.fetched[i] <= (o.offset || 0) + o.limit, `${store.fetched[i]} rows read for ${JSON.stringify(o)}`));
  // Changes after the orders were built: new works, a title changed under the same search text, removals.
  store.apply([make(901), make(902), { ...rows[10], title_arabic: 'ءءء', created_at: '2030-01-01T00:00:00Z' }], [3, 4, 5]);
  await check('after changes');
  await ordersSettled(store);
});

test('Urdu spellings with the superscript alef and ۃ find the Arabic spellings, and the other way round', async () => {
  const store = fakeCatalogue([
    work(1, 'كتاب الصلاة'), work(2, 'أحكام الزكاة'), work(3, 'قصة موسى'), work(4, 'حياة طيبة'), work(5, 'کتاب الصلوٰۃ'),
  ]);
  const cases = [['صلوٰۃ', [1, 5]], ['زکوٰۃ', [2]], ['موسیٰ', [3]], ['الصلاة', [1, 5]], ['حیوٰۃ طیبہ', [4]], ['كتاب صلاة', [1, 5]]];
  for (const [query, expected] of cases) {
    assert.deepEqual(ids(await searchLocalCatalogue(query, {}, store)).sort(), expected, query);
  }
});

test('a compacted index keeps every work, text and field', () => {
  const index = new CatalogIndex();
  const rows = Array.from({ length: 3000 }, (_, i) => work(i + 1, `كتاب ${i}`, { category_id: i % 7, author_death_hijri: String(i) }));
  index.apply(rows, []);
  index.orders.set('title-asc:ar', { ranks: new Int32Array(3000), builtSlots: 3000, touchedFrom: 0 });
  index.apply(rows.slice(0, 2000).map((row) => ({ ...row, search_text: row.search_text + ' جديد' })), []);
  assert.equal(index.slotCount, 3000, 'a quarter of the slots dead: compacted');
  assert.equal(index.orders.size, 0, 'orders by slot are void once slots are renumbered');
  assert.equal(index.segments.length, 1);
  assert.equal(index.size, 3000);
  assert.deepEqual(index.entry(5), { id: 5, text: 'كتاب 4 جديد', death: 4, language: 'arabic', century: '', category: '4', author: '', verification: 'verified' });
  assert.equal(index.entry(2999).text, 'كتاب 2998');
  const copy = CatalogIndex.fromSnapshot(structuredClone(index.toSnapshot()));
  assert.deepEqual(copy.entries(), index.entries());
});

test('segments stop growing at their size limit, through merges and compaction, and every text is still found', () => {
  const index = new CatalogIndex();
  const page = (first, extra = '') => Array.from({ length: 12000 }, (_, i) => work(first + i, `كتاب رقم ${first + i}${extra} في الفقه`));
  for (let first = 1; first <= 60000; first += 12000) index.apply(page(first), []);
  const fits = () => index.segments.every((text) => text.length <= MAX_SEGMENT_CHARS);
  assert.ok(index.segments.length > 1 && fits(), 'merged up to the limit only');
  // A quarter of the works changed: compacted into full segments.
  index.apply(page(1, ' جديد').concat(page(12001, ' جديد')), []);
  assert.equal(index.slotCount, index.size, 'compacted');
  assert.ok(index.segments.length > 1 && fits(), 'compaction splits at the limit too');
  for (const [id, text] of [[1, 'كتاب رقم 1 جديد في الفقه'], [24000, 'كتاب رقم 24000 جديد في الفقه'], [59999, 'كتاب رقم 59999 في الفقه']]) {
    assert.equal(index.entry(id).text, normalizeSearchText(text));
    assert.deepEqual(matchIndex(index, queryTokens(`رقم ${id}`)).map((match) => match.id).filter((found) => found === id), [id]);
  }
  const copy = CatalogIndex.fromSnapshot(structuredClone(index.toSnapshot()));
  assert.deepEqual(copy.entries(), index.entries());
});

test('offline listings hide the works the server hides: "approved" lists verified works only', async () => {
  const store = fakeCatalogue([
    work(1, 'كتاب اول'),
    work(2, 'كتاب ثان', { verification: 'pending' }),
    work(3, 'كتاب ثالث', { verification: 'rejected' }),
    work(4, 'كتاب رابع', { language: 'urdu' }),
  ]);
  const cases = [
    // status, query, other options, expected ids (any order), expected total
    ['approved', '', {}, [1, 4], 2],
    ['approved', 'كتاب', {}, [1, 4], 2],
    ['approved', 'كتاب', { sortBy: 'title-asc' }, [1, 4], 2],
    ['approved', '', { language: 'urdu' }, [4], 1],
    ['pending', '', {}, [2], 1],
    [undefined, '', {}, [1, 2, 3, 4], 4],
  ];
  for (const [status, query, options, expected, total] of cases) {
    const answer = await searchLocalCatalogue(query, { status, ...options }, store);
    assert.deepEqual(ids(answer).sort(), expected, `${status} "${query}" ${JSON.stringify(options)}`);
    assert.equal(answer.total, total, `${status} "${query}" total`);
  }
});

test('A–Z orders follow what the rows show: Latin titles and names in English, Arabic otherwise', async () => {
  const store = fakeCatalogue([
    work(1, 'ب كتاب', { title_latin: 'Zad al-Maad', author_name: 'ا مؤلف', author_name_latin: 'Ibn Qayyim' }),
    work(2, 'ا كتاب', { title_latin: 'Sahih Muslim', author_name: 'ب مؤلف', author_name_latin: 'Abu Dawud' }),
    work(3, 'ت كتاب', { title_latin: 'Al-Muwatta', author_name: 'ت مؤلف', author_name_latin: 'Malik' }),
  ]);
  const cases = [
    ['title-asc', 'en', [3, 2, 1]],
    ['title-asc', 'ar', [2, 1, 3]],
    ['title-asc', 'ur', [2, 1, 3]],
    ['author-asc', 'ar', [1, 2, 3]],
  ];
  for (const [sortBy, displayLanguage, expected] of cases) {
    const answer = await searchLocalCatalogue('', { sortBy, displayLanguage }, store);
    assert.deepEqual(ids(answer), expected, `${sortBy} in ${displayLanguage}`);
  }
});

test('a sorted search right after a start waits for the saved orders instead of walking every row again', async () => {
  const { ordersSettled, setOrderBuildDelay } = await import('../../../src/app/search/sort-orders.js');
  setOrderBuildDelay(0);
  const rows = Array.from({ length: 30 }, (_, i) => work(i + 1, `كتاب ${String.fromCharCode(0x0628 + (i % 20))}`));
  const built = fakeCatalogue(rows);
  await searchLocalCatalogue('', { sortBy: 'title-asc', displayLanguage: 'ar' }, built);
  await ordersSettled(built);
  const saved = built.index.ordersSnapshot();
  assert.equal(saved.length, 1);

  // A fresh start: the same index, its orders still being read.
  const store = fakeCatalogue(rows);
  let walks = 0;
  const walk = store.forEachRow;
  store.forEachRow = (visit) => { walks += 1; return walk(visit); };
  store.ordersLoading = new Promise((resolve) => { setTimeout(resolve, 5); })
    .then(() => { store.index.adoptOrders(saved); store.ordersLoading = null; });
  const before = await searchLocalCatalogue('', { sortBy: 'title-asc', displayLanguage: 'ar', limit: 5 }, store);
  await ordersSettled(store);
  assert.equal(walks, 0, 'no walk over the rows');
  assert.equal(store.index.orders.size, 1);
  store.fetched.length = 0;
  const after = await searchLocalCatalogue('', { sortBy: 'title-asc', displayLanguage: 'ar', limit: 5 }, store);
  assert.deepEqual(ids(after), ids(before));
  assert.deepEqual(store.fetched, [5], 'only the page is read once the orders are in');
});

test('a later page of an author in title order reads that page\'s rows only, also after works changed', async () => {
  const { ordersSettled, setOrderBuildDelay } = await import('../../../src/app/search/sort-orders.js');
  setOrderBuildDelay(0);
  // One author of 500 works among others; titles that do not follow the ids.
  const title = (id) => `كتاب ${String.fromCharCode(0x0628 + ((id * 7) % 20))} ${(id * 37) % 1000}`;
  const rows = Array.from({ length: 900 }, (_, i) => work(i + 1, title(i + 1), { primary_author_id: i < 500 ? 7 : 8 + (i % 5) }));
  const store = fakeCatalogue(rows);
  const reference = async (options) => ids(await searchLocalCatalogue('', options, fakeCatalogue([...store.rows()])));
  await searchLocalCatalogue('', { author: '7', sortBy: 'title-asc', limit: 1 }, store);
  await ordersSettled(store);
  const cases = [
    // label, page options, rows read at most
    ['first page', { offset: 0 }, 50], ['page 3', { offset: 100 }, 50], ['last page', { offset: 450 }, 50],
    ['page 3, reversed', { offset: 100, sortBy: 'title-desc' }, 50], ['past the end', { offset: 500 }, 0],
  ];
  const check = async (label, bound) => {
    for (const [name, page, most] of cases) {
      const options = { author: '7', sortBy: 'title-asc', limit: 50, ...page };
      store.fetched.length = 0;
      const answer = await searchLocalCatalogue('', options, store);
      assert.deepEqual(ids(answer), await reference(options), `${label}: ${name}`);
      assert.equal(answer.total, 500 + (label === 'after changes' ? 1 : 0), `${label}: ${name} total`);
      assert.ok(store.fetched[0] <= bound(most), `${label}: ${name} read ${store.fetched[0]} rows`);
    }
  };
  await check('with the order', (most) => most);
  // Works the order does not know yet (one new, two retitled in place) are read besides the page's rows.
  store.apply([work(901, 'ءءء', { primary_author_id: 7 }), { ...rows[3], title_arabic: 'ييي' }, { ...rows[250], title_arabic: 'اااا' }], []);
  await check('after changes', (most) => most + 2 * 3);
});

test('each work keeps one live slot whatever order its pages come in', () => {
  const text = (id, version) => `كتاب ${id} طبعة ${version}`;
  // A page: the [id, version] pairs it brings, then the ids it removes.
  const cases = [
    ['a work changed right after it came', [[[[1, 1], [2, 1], [3, 1]]], [[[3, 2]]]]],
    ['a work changed twice', [[[[1, 1], [2, 1]]], [[[1, 2]]], [[[1, 3]]]]],
    ['pages out of id order', [[[[5, 1], [6, 1]]], [[[2, 1]]], [[[7, 1], [1, 1]]], [[[6, 2]]]]],
    ['removed, then back', [[[[1, 1], [2, 1], [3, 1]]], [[], [2]], [[[2, 2]]], [[], [2]], [[[2, 3]]]]],
  ];
  for (const [name, pages] of cases) {
    const index = new CatalogIndex();
    const expected = new Map();
    for (const [changes, removed = []] of pages) {
      index.apply(changes.map(([id, version]) => work(id, text(id, version))), removed);
      for (const [id, version] of changes) expected.set(id, normalizeSearchText(text(id, version)));
      for (const id of removed) expected.delete(id);
    }
    const copy = CatalogIndex.fromSnapshot(structuredClone(index.toSnapshot()));
    for (const held of [index, copy]) {
      assert.equal(held.size, expected.size, name);
      for (const [id, wanted] of expected) assert.equal(held.entry(id)?.text, wanted, `${name}: ${id}`);
      assert.deepEqual(held.entries().map((entry) => entry.id).sort((a, b) => a - b), [...expected.keys()].sort((a, b) => a - b), name);
    }
  }
});
