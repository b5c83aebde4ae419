#!/usr/bin/env node
// Author browsing over the device's catalogue and the offline shelf, in
// Chromium through the host's browser mode with no library server (its port
// refuses every request at once).
//
//   node bench/browse.bench.mjs [--works 200000] [--author-works 500] [--saved 1000] [--repeat 20]
//
// Fills the page's own catalogue with synthetic works (one author holding
// `--author-works` of them), then prints median and p95 of
//   - opening the Authors tab: the century groups drawn, then the first group's
//     page of 200 authors drawn;
//   - selecting the big author: the first page of the author's books drawn;
// each next to its baseline measured in the same run, reading the same rows
// straight from the catalogue store (getWorks of the ids shown); and, with
// `--saved` entries in the saved-book index, the offline shelf's first screen
// drawn (the rest follows in pieces), next to the library's generic list
// drawing the same first-screen records.
// The measured parts run inside the page (performance.now()); Playwright only
// starts each one, so the DevTools connection is idle while they run.
// Needs the built host (bin/build).
import { startStack } from '../tests/e2e/harness.mjs';
import { bootedPage } from '../tests/e2e/library-fake-server.mjs';
import { numberOption, percentile } from './bench-support.mjs';

const WORKS = numberOption('works', 200000);
const AUTHOR_WORKS = numberOption('author-works', 500);
const SAVED = numberOption('saved', 1000);
const REPEAT = numberOption('repeat', 20);
const BIG_AUTHOR = 7;

/** Fills the page's catalogue: 2,000 authors over 14 centuries, author 7 with AUTHOR_WORKS works. */
function fill(page) {
  return page.evaluate(async ([count, bigCount, big]) => {
    const store = window.catalogStore;
    await store.open();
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
    return store.size;
  }, [WORKS, AUTHOR_WORKS, BIG_AUTHOR]);
}

/** Opening the tab: groups drawn, then the 7th century's first page of authors drawn. */
function timeOpenAuthors(page) {
  return page.evaluate(async () => {
    const list = document.getElementById('authors-list-scroll');
    const started = performance.now();
    // The tab loads its list itself only when it is empty; it is not, so the one load is this one.
    window.switchLibraryTab('authors', false);
    await window.loadAuthorsList('');
    // Only the first opening finds the list empty, so that the tab starts a load of its own as well.
    let header;
    while (!(header = list.querySelector('.author-century-header[data-century="1"]'))) await new Promise((r) => setTimeout(r, 0));
    header.click();
    while (header.nextElementSibling.dataset.loading === '1' || header.dataset.loaded !== '1') await new Promise((r) => setTimeout(r, 0));
    void document.body.offsetHeight; // layout included
    const elapsed = performance.now() - started;
    const ids = [...header.nextElementSibling.querySelectorAll('.split-list-item')].map((el) => Number(el.dataset.authorId));
    return { elapsed, shown: ids.length };
  });
}

function timeSelectAuthor(page) {
  return page.evaluate(async (big) => {
    const started = performance.now();
    await window.selectAuthorById(String(big), '', '', { fromHistory: true });
    void document.body.offsetHeight; // layout included
    return { elapsed: performance.now() - started, shown: document.querySelectorAll('#author-books-list-container > .book-row').length };
  }, BIG_AUTHOR);
}

/** The baseline: the same rows read straight from the store (one per author shown, or the author's first page). */
function timeBaseline(page, kind) {
  return page.evaluate(async ([k, big]) => {
    const store = window.catalogStore;
    const entries = store.index.entries();
    let ids;
    if (k === 'authors') {
      ids = [...document.querySelectorAll('.author-century-header[data-century="1"] + .author-century-body .split-list-item')]
        .map((el) => entries.find((e) => e.author === el.dataset.authorId).id);
    } else {
      ids = entries.filter((e) => e.author === String(big)).map((e) => e.id).slice(0, 50);
    }
    const started = performance.now();
    await store.getWorks(ids);
    return performance.now() - started;
  }, [kind, BIG_AUTHOR]);
}

async function fillSavedIndex(page) {
  return page.evaluate((n) => {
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
  }, SAVED);
}

function timeOfflineShelf(page) {
  return page.evaluate(async () => {
    const started = performance.now();
    await window.renderLocalBooksShelf();
    void document.body.offsetHeight; // layout included
    const elapsed = performance.now() - started;
    const count = () => document.querySelectorAll('#local-books-list-container > .book-row').length;
    const shown = count();
    // The rest of the shelf is drawn before the next measurement starts.
    for (let last = -1; last !== count();) { last = count(); await new Promise((r) => setTimeout(r, 100)); }
    return { elapsed, shown, total: count() };
  });
}

function timeGenericList(page) {
  return page.evaluate(async () => {
    // The same rows as the shelf's first screen, through the library's list renderer.
    const records = [...document.querySelectorAll('#local-books-list-container > .book-row')].slice(0, 40).map((el) => el.__shelfItem.record);
    const container = document.getElementById('all-books-list-container');
    window.switchLibraryTab('all-books', false, true);
    const started = performance.now();
    window.renderBookListRows(records, 'all-books-list-container');
    void document.body.offsetHeight; // layout included
    const elapsed = performance.now() - started;
    container.replaceChildren();
    window.switchOfflineTab('all-books', false, true);
    return elapsed;
  });
}

function line(label, values, baseline) {
  const median = percentile(values, 50);
  const ratio = baseline ? `  (${(median / percentile(baseline, 50)).toFixed(1)}x baseline)` : '';
  return `${label.padEnd(44)} median ${median.toFixed(1).padStart(7)} ms  p95 ${percentile(values, 95).toFixed(1).padStart(7)} ms${ratio}`;
}

async function main() {
  const stack = await startStack({ server: false });
  try {
    // No library server runs: its port refuses every request at once.
    const page = await bootedPage(stack, '/?route=%2Flibrary');
    const started = Date.now();
    const size = await fill(page);
    console.log(`catalogue: ${size} works written in ${((Date.now() - started) / 1000).toFixed(1)} s; author ${BIG_AUTHOR} has ${AUTHOR_WORKS}`);
    // One unmeasured pass: the directory of authors is built once per catalogue change.
    const first = await timeOpenAuthors(page);
    const firstSelect = await timeSelectAuthor(page);
    console.log(`first opening after the fill ${first.elapsed.toFixed(1)} ms (${first.shown} authors); first selection ${firstSelect.elapsed.toFixed(1)} ms (${firstSelect.shown} rows)`);
    const open = [];
    const select = [];
    const openBase = [];
    const selectBase = [];
    for (let i = 0; i < REPEAT; i++) {
      open.push((await timeOpenAuthors(page)).elapsed);
      openBase.push(await timeBaseline(page, 'authors'));
      select.push((await timeSelectAuthor(page)).elapsed);
      selectBase.push(await timeBaseline(page, 'books'));
    }
    console.log(line('baseline: getWorks of the authors shown', openBase));
    console.log(line('opening the Authors tab (groups + 200)', open, openBase));
    console.log(line('baseline: getWorks of the first 50 books', selectBase));
    console.log(line(`selecting the author of ${AUTHOR_WORKS} works`, select, selectBase));

    const saved = await fillSavedIndex(page);
    // Shown without the reconciliation that would find none of these books on disk.
    await page.evaluate(() => { window.showScreen('offline', false); window.switchOfflineTab('all-books', false, true); });
    const shelf = [];
    const generic = [];
    let shown = 0;
    for (let i = 0; i < REPEAT; i++) {
      const run = await timeOfflineShelf(page);
      shelf.push(run.elapsed);
      shown = `${run.shown} of ${run.total}`;
      generic.push(await timeGenericList(page));
    }
    console.log(`saved-book index: ${saved} entries, ${shown} rows in the first screen`);
    console.log(line('baseline: generic list drawing the same rows', generic));
    console.log(line('offline shelf, first screen', shelf, generic));
    await page.close();
  } finally {
    await stack.stop();
  }
}

main().catch((error) => { console.error(error); process.exit(1); });
