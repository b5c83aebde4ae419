// Loaded by the application's own entry document after its script, by
// browse.bench.mjs: fills the device's catalogue and the saved-book index,
// then times the Authors tab and the offline shelf as a reader meets them,
// each next to its floor measured in the same document. It reaches the
// application only through its page globals, as the page's own inline
// handlers do. No automation client drives it: each document runs the step
// its address names and posts its figures (page-steps.js).
import { runStepFromAddress } from './page-steps.js';

const FIRST_CENTURY = '1';
const nextTask = () => new Promise((resolve) => { setTimeout(resolve, 0); });
const pause = (ms) => new Promise((resolve) => { setTimeout(resolve, ms); });

/** Resolves once `ready()` holds, checking every `ms`; fails after `limitMs`. */
async function until(ready, what, ms = 0, limitMs = 180000) {
  const started = performance.now();
  while (!ready()) {
    if (performance.now() - started > limitMs) throw new Error(`${what}: not within ${limitMs / 1000} s`);
    await (ms > 0 ? pause(ms) : nextTask());
  }
}

/** The application after its start: initialised, its catalogue open, the saved orders read. */
async function started() {
  await until(() => window.__safharInitDone === true, 'the application did not finish its start', 10);
  const store = window.catalogStore;
  await store.open();
  if (store.ordersLoading) await store.ordersLoading;
  return store;
}

/** A catalogue of `count` works: 2,000 authors over 14 centuries, author `big` with `bigCount` works. */
async function fillCatalogue(store, count, bigCount, big) {
  const words = ['كتاب', 'شرح', 'صحيح', 'تفسير', 'فتح', 'مختصر', 'سنن', 'مسند', 'تاريخ', 'طبقات', 'الرسالة', 'الأم', 'المغني', 'الفقه'];
  let seed = 42;
  const random = () => { seed = (seed * 1664525 + 1013904223) >>> 0; return seed / 4294967296; };
  const CHUNK = 5000;
  for (let first = 1; first <= count; first += CHUNK) {
    const changes = [];
    for (let id = first; id < first + CHUNK && id <= count; id++) {
      const author = id <= bigCount ? big : 100 + Math.floor(random() * 2000);
      const death = 50 + ((author * 37) % 1400);
      const title = `${words[Math.floor(random() * words.length)]} ${words[Math.floor(random() * words.length)]} ${id}`;
      changes.push({
        work_id: id, slug: `w-${id}`, title_arabic: title, title_latin: `Work ${id}`, language: 'arabic', verification: 'verified',
        primary_author_id: author, author_name: `مؤلف ${author}`, author_name_arabic: `مؤلف ${author}`, author_name_latin: `Author ${author}`,
        author_death_hijri: String(death), century_id: Math.ceil(death / 100), category_id: 1 + (id % 40), category_name: `قسم ${1 + (id % 40)}`,
        search_text: title, total_volume_count: 1,
      });
    }
    await store.applyPage({ changes });
  }
}

/** Opening the tab: the century groups drawn, then the first century's page of authors drawn. */
async function openAuthors() {
  const list = document.getElementById('authors-list-scroll');
  const begun = performance.now();
  // The tab loads its list itself only when it is empty; after the first opening it is not, so the one load is this one.
  window.switchLibraryTab('authors', false);
  await window.loadAuthorsList('');
  let header;
  while (!(header = list.querySelector(`.author-century-header[data-century="${FIRST_CENTURY}"]`))) await nextTask();
  header.click();
  while (header.nextElementSibling.dataset.loading === '1' || header.dataset.loaded !== '1') await nextTask();
  void document.body.offsetHeight; // layout included
  const elapsed = performance.now() - begun;
  const authors = [...header.nextElementSibling.querySelectorAll('.split-list-item')].map((el) => el.dataset.authorId);
  return { elapsed, authors };
}

/** Resolves when the first book row is put into `container` (a microtask after it is). */
function firstRowPut(container) {
  return new Promise((resolve) => {
    const observer = new MutationObserver(() => {
      if (!container.querySelector(':scope > .book-row')) return;
      observer.disconnect();
      resolve();
    });
    observer.observe(container, { childList: true });
  });
}

/**
 * Selecting the author: the first screen of the author's books drawn (the
 * list draws the rest of the page after the next frame); then waits for the
 * whole page, so the next measurement starts on a quiet page.
 */
async function selectAuthor(big) {
  const container = document.getElementById('author-books-list-container');
  const begun = performance.now();
  const put = firstRowPut(container);
  const whole = window.selectAuthorById(String(big), '', '', { fromHistory: true });
  await put;
  void document.body.offsetHeight; // layout included
  const elapsed = performance.now() - begun;
  // A row's save button carries the book id (an open More popover would hold a copy).
  const ids = [...container.querySelectorAll(':scope > .book-row')]
    .map((row) => Number(row.querySelector('.book-opfs-btn[data-book-id]').dataset.bookId));
  await whole;
  return { elapsed, ids };
}

/** One work of each author, from the index's columns (outside any timing). */
function sampleWorkOfAuthors(store) {
  const { index } = store;
  const column = index.filters.author;
  const sample = new Map();
  for (let slot = 0; slot < index.slotCount; slot++) {
    if (!index.isLive(slot)) continue;
    const author = column.values[column.codes[slot]];
    if (!sample.has(author)) sample.set(author, index.ids[slot]);
  }
  return sample;
}

/** The floor: the same rows read straight from the catalogue store. */
async function readRows(store, ids) {
  const begun = performance.now();
  const rows = await store.getWorks(ids);
  const elapsed = performance.now() - begun;
  if (rows.length !== ids.length) throw new Error(`the floor read ${rows.length} rows of ${ids.length}`);
  return elapsed;
}

/** `n` saved-book entries in the saved-book index as held in memory; one in ten a saved volume of three. */
function fillSavedIndex(n) {
  const index = window.storageManager.index;
  for (let i = 1; i <= n; i++) {
    const volumes = i % 10 === 0 ? 3 : 1;
    index.entries.set(i % 10 === 0 ? `${i}_v2` : String(i), {
      tier: 'persistent', title: `كتاب محفوظ ${i}`, author: `مؤلف ${i % 150}`, category: `قسم ${i % 30}`, slug: `w-${i}`,
      coverUrl: null, language: 'arabic', deathYear: String(100 + (i % 1300)), volumes, isMultiVolume: volumes > 1,
      volumeNumber: volumes > 1 ? 2 : undefined, groupId: volumes > 1 ? String(i) : undefined, size: 1000, savedAt: Date.now() - i,
    });
  }
  return index.entries.size;
}

const shelfRows = () => document.querySelectorAll('#local-books-list-container > .book-row');

/** The shelf's first screen drawn; then waits for the rest, so the next measurement starts on a quiet page. */
async function drawShelf() {
  const begun = performance.now();
  await window.renderLocalBooksShelf();
  void document.body.offsetHeight; // layout included
  const elapsed = performance.now() - begun;
  const shown = shelfRows().length;
  for (let last = -1; last !== shelfRows().length;) { last = shelfRows().length; await pause(100); }
  return { elapsed, shown, total: shelfRows().length };
}

/** The floor: the library's generic list drawing the same first-screen records. */
function drawGenericList(first) {
  const records = [...shelfRows()].slice(0, first).map((el) => el.__shelfItem.record);
  const container = document.getElementById('all-books-list-container');
  window.switchLibraryTab('all-books', false, true);
  void document.body.offsetHeight; // the tab's own layout is not the list's
  const begun = performance.now();
  window.renderBookListRows(records, 'all-books-list-container');
  void document.body.offsetHeight; // layout included
  const elapsed = performance.now() - begun;
  container.replaceChildren();
  window.switchOfflineTab('all-books', false, true);
  return elapsed;
}

const steps = {
  /**
   * The catalogue written as sync pages, with its snapshot; then the author
   * selected once, so that the title order is built and saved with the
   * snapshot, as it is on a reader's device after the first sorted list.
   */
  async fill({ works, authorWorks, big }) {
    const store = await started();
    const begun = performance.now();
    await fillCatalogue(store, Number(works), Number(authorWorks), Number(big));
    await store.saveIndexSnapshot();
    const filledMs = performance.now() - begun;
    const ordered = performance.now();
    await window.selectAuthorById(big, '', '', { fromHistory: true });
    await until(() => store.index.orders.size > 0 && !store.snapshotStale, 'the title order was not built and saved', 100, 600000);
    return { size: store.size, filledMs, orderMs: performance.now() - ordered };
  },

  /** A start on the saved catalogue: the first opening and selection, then `repeat` of each beside its floor. */
  async browse({ repeat, big }) {
    const store = await started();
    const first = await openAuthors();
    const firstSelect = await selectAuthor(big);
    const samples = sampleWorkOfAuthors(store);
    const figures = { size: store.size, first: first.elapsed, firstSelect: firstSelect.elapsed, open: [], openFloor: [], select: [], selectFloor: [] };
    for (let i = 0; i < Number(repeat); i++) {
      const opened = await openAuthors();
      figures.open.push(opened.elapsed);
      figures.openFloor.push(await readRows(store, opened.authors.map((author) => samples.get(author))));
      figures.authorsShown = opened.authors.length;
      const selected = await selectAuthor(big);
      figures.select.push(selected.elapsed);
      figures.selectFloor.push(await readRows(store, selected.ids));
      figures.booksShown = selected.ids.length;
    }
    return figures;
  },

  /** The offline shelf's first screen with `saved` books, beside the generic list drawing the same rows. */
  async shelf({ saved, repeat }) {
    await until(() => window.__safharInitDone === true && window.storageManager && window.storageManager.isReady,
      'the storage manager did not become ready', 10);
    const entries = fillSavedIndex(Number(saved));
    // Shown without the reconciliation that would find none of these books on disk.
    window.showScreen('offline', false);
    window.switchOfflineTab('all-books', false, true);
    const figures = { entries, shelf: [], floor: [] };
    for (let i = 0; i < Number(repeat); i++) {
      const drawn = await drawShelf();
      figures.shelf.push(drawn.elapsed);
      figures.shown = drawn.shown;
      figures.total = drawn.total;
      figures.floor.push(drawGenericList(drawn.shown));
    }
    return figures;
  },
};

runStepFromAddress(steps);
