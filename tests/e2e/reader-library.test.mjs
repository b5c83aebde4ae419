// The public library, the save button and the shelf inside the reader, in the
// browser mode against the reference server's demo library.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import { startStack } from './harness.mjs';
import { waitInPage } from '../scenarios/reader-tabs-scenarios.mjs';
import * as scenarios from '../scenarios/reader-library-scenarios.mjs';

const HOSTILE = '<img src=x onerror="window.__owned=1">';

describe('the library, the save button and the shelf inside the reader', () => {
  let stack;
  let page;
  let engine;
  const run = (fn, arg) => page.evaluate(fn, arg);

  before(async () => {
    stack = await startStack({ demo: true });
    page = await stack.newPage('/vlereader/');
    engine = { open: (path) => page.goto(stack.appUrl + path), run };
  });
  after(async () => stack && stack.stop());

  /** The rows the library lists now: [kind, name, sub]. */
  const rows = () => run(async () => [...document.querySelectorAll('#vl-lib-list > *')].map((r) => [
    r.className, r.querySelector('.vl-lib-name')?.textContent ?? r.textContent, r.querySelector('.vl-lib-sub')?.textContent ?? null,
  ]));

  async function search(text) {
    await run(async (q) => {
      const input = document.getElementById('vl-lib-search-input');
      input.value = q;
      input.dispatchEvent(new Event('input', { bubbles: true }));
    }, text);
  }

  async function openLibrary() {
    await scenarios.emptyReader(engine);
    await scenarios.chooseFromTabMenu(run, 'open-library');
    await waitInPage(run, async () => document.querySelectorAll('#vl-lib-list .vl-lib-book').length === 30 || null, null, { what: 'the first books' });
  }

  test('authors and categories filter the books; load more appends; searching from the authors chip lists books', async () => {
    await openLibrary();
    await run(async () => document.getElementById('btn-lib-more').click());
    await waitInPage(run, async () => document.querySelectorAll('#vl-lib-list .vl-lib-book').length > 30 || null, null, { what: 'more books' });

    await run(async () => document.getElementById('chip-authors').click());
    const authors = await waitInPage(run, async () => {
      const list = [...document.querySelectorAll('#vl-lib-list .vl-lib-author')];
      return list.length ? list.map((r) => [r.dataset.filterId, r.querySelector('.vl-lib-aside').textContent]) : null;
    }, null, { what: 'the authors' });
    assert.ok(authors.every(([, count]) => Number(count) > 0), 'authors without books are not listed');
    const [authorId, count] = authors[0];
    await run(async (id) => document.querySelector(`#vl-lib-list .vl-lib-author[data-filter-id="${id}"]`).click(), authorId);
    const filtered = await waitInPage(run, async () => {
      const books = document.querySelectorAll('#vl-lib-list .vl-lib-book');
      const crumb = document.getElementById('vl-lib-crumb');
      return books.length ? { books: books.length, crumb: crumb.hidden ? null : crumb.textContent, authorsChip: document.getElementById('chip-authors').classList.contains('active') } : null;
    }, null, { what: 'the author\'s books' });
    assert.equal(filtered.books, Math.min(30, Number(count)));
    assert.ok(filtered.crumb, 'the breadcrumb names the author');
    assert.ok(filtered.authorsChip, 'the chip row is left as it was');

    await run(async () => document.getElementById('chip-categories').click());
    await waitInPage(run, async () => document.querySelector('#vl-lib-list .vl-lib-category') || null, null, { what: 'the categories' });
    await run(async () => document.getElementById('chip-authors').click());
    await waitInPage(run, async () => document.querySelector('#vl-lib-list .vl-lib-author') || null, null, { what: 'the authors again' });
    await search('البخاري');
    const found = await waitInPage(run, async () => {
      const books = [...document.querySelectorAll('#vl-lib-list .vl-lib-book')];
      return books.length ? { books: books.length, booksChip: document.getElementById('chip-books').classList.contains('active') } : null;
    }, null, { what: 'the search answer' });
    assert.ok(found.booksChip, 'a search lists books');
    await search('zzzz-no-such-book');
    await waitInPage(run, async () => document.querySelector('#vl-lib-list .vl-lib-status')?.textContent === 'لا نتائج · No results' || null, null, { what: 'no results' });
  });

  test('server failures show their state; a slow answer overtaken by a newer query is never drawn; hostile names stay text', async () => {
    await openLibrary();
    // A failed reload says so; a failed authors list says so.
    await page.route('**/api/works?*', (route) => route.fulfill({ status: 500, body: '{"error":"boom"}', contentType: 'application/json' }));
    await search('fail');
    await waitInPage(run, async () => document.querySelector('#vl-lib-list .vl-lib-status')?.textContent === 'تعذّر التحميل · Load failed' || null, null, { what: 'the failure' });
    await page.unroute('**/api/works?*');
    await page.route('**/api/authors?*', (route) => route.abort('connectionrefused'));
    await run(async () => document.getElementById('chip-authors').click());
    await waitInPage(run, async () => document.querySelector('#vl-lib-list .vl-lib-status')?.textContent === 'تعذّر التحميل' || null, null, { what: 'the authors failure' });
    await page.unroute('**/api/authors?*');

    // The first query answers late (and with hostile text); the second one's rows stay.
    await page.route('**/api/works?*q=slow*', async (route) => {
      await new Promise((r) => setTimeout(r, 1500));
      await route.fulfill({ json: { total: 1, works: [{ slug: 'x', title_arabic: HOSTILE, author_name: HOSTILE, category_name: HOSTILE }] } }).catch(() => {});
    });
    await page.route('**/api/works?*q=quick*', (route) => route.fulfill({ json: { total: 1, works: [{ slug: 'q', title_arabic: HOSTILE, author_name: '<b>a</b>', category_name: 'c' }] } }));
    await run(async () => document.getElementById('chip-books').click());
    await search('slow');
    await new Promise((r) => setTimeout(r, 500));
    await search('quick');
    await waitInPage(run, async () => document.querySelector('#vl-lib-list .vl-lib-book[data-slug="q"]') || null, null, { what: 'the newer answer' });
    await new Promise((r) => setTimeout(r, 1800));
    assert.deepEqual(await rows(), [['vl-lib-row vl-lib-book', HOSTILE, '<b>a</b> · c']]);
    assert.equal(await run(async () => [document.querySelectorAll('#vl-lib-list img, #vl-lib-list b').length, window.__owned ?? null]).then(JSON.stringify), '[0,null]');
    await page.unroute('**/api/works?*q=slow*');
    await page.unroute('**/api/works?*q=quick*');
  });

  test('the save button: hidden while the book resolves, for a saved copy and without a store; a volume saves as its own file', async () => {
    await scenarios.emptyReader(engine);
    // Resolving: the server's PDF address is held back.
    let release;
    const held = new Promise((r) => { release = r; });
    await page.route('**/api/works/al-hidayah/pdf*', async (route) => { await held; await route.continue(); });
    await run(async () => window.Tabs.openLibraryBook('al-hidayah', 'الهداية', 2));
    await waitInPage(run, async () => window.Tabs.resolving || null, null, { what: 'the tab resolving' });
    assert.equal(await run(async () => document.getElementById('btn-opfs-save').hidden), true);
    release();
    await waitInPage(run, async () => (!window.Tabs.resolving && !document.getElementById('btn-opfs-save').hidden) || null, null, { what: 'the save button' });
    await page.unroute('**/api/works/al-hidayah/pdf*');

    // A volume saves under its own id, and the shelf names the volume.
    await run(async () => document.getElementById('btn-opfs-save').click());
    await waitInPage(run, async () => document.getElementById('btn-opfs-save').classList.contains('cached') || null, null, { what: 'the volume saved' });
    await scenarios.chooseFromTabMenu(run, 'open-offline');
    const shelf = await waitInPage(run, async () => {
      const list = [...document.querySelectorAll('#shelf-list .vl-shelf-row')];
      return list.length ? list.map((r) => [r.dataset.id, r.querySelector('.vl-shelf-name').textContent]) : null;
    }, null, { what: 'the shelf' });
    assert.deepEqual(shelf, [['al-hidayah_v2', 'الهداية شرح بداية المبتدي — المجلد 2']]);

    // Deleting it from the shelf (asked in the row) clears the mark of the book on screen.
    await run(async () => document.querySelector('#shelf-list .vl-shelf-delete').click());
    assert.equal(await run(async () => document.querySelector('#shelf-list .vl-shelf-confirm span')?.textContent), 'حذف هذا الكتاب من الذاكرة المحلية؟');
    await run(async () => document.querySelector('#shelf-list .vl-shelf-confirm-yes').click());
    await waitInPage(run, async () => document.querySelector('#shelf-list .vl-shelf-status')?.textContent === 'لا توجد كتب محفوظة' || null, null, { what: 'the empty shelf' });
    await waitInPage(run, async () => !document.getElementById('btn-opfs-save').classList.contains('cached') || null, null, { what: 'the mark cleared' });
    assert.equal(await run(async () => document.getElementById('vl-toast').textContent), 'حُذف الكتاب');

    // Without any store there is nothing to save into.
    const hidden = await run(async () => {
      const manager = window.storageManager;
      const opfs = window.opfsStorage;
      window.storageManager = null;
      window.opfsStorage = undefined;
      await window.initOpfsSaveButton();
      const answer = document.getElementById('btn-opfs-save').hidden;
      window.storageManager = manager;
      window.opfsStorage = opfs;
      return answer;
    });
    assert.equal(hidden, true);
  });

  test('shared: find, open in a tab, save from the top bar, see it on the shelf, read it with the server stopped', async () => {
    await scenarios.findOpenSaveAndReadOffline(engine, {
      query: 'الاتقان في علوم القران', slug: 'al-itqan', title: 'الإتقان في علوم القرآن',
      bookDir: stack.bookDir, stopServer: () => stack.stopServer(),
    });
  });
});
