// The all-books list in Chromium against the reference server and the demo
// library (64 works): restoring filters from a link, the relevance switch,
// paging to the end, display modes, and late answers of older requests.
import { test, before, after, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import { startStack } from './harness.mjs';
import { bootedPage, rowCount } from './library-fake-server.mjs';
import { clearBrowserData, delayAnswers, shownIds } from './library-real-server.mjs';

// The demo's verified works: the library lists approved books only.
const DEMO_WORKS = 63;

let h;
before(async () => { h = await startStack({ demo: true }); });
after(async () => { if (h) await h.stop(); });
beforeEach(() => clearBrowserData(h));

const libraryRoute = (params) => '/?route=%2Flibrary' + (params ? '&' + params : '');
const settled = (page) => page.waitForFunction(() => window.AppState.books && window.AppState.booksLoading === false
  && !document.getElementById('all-books-list-container').hasAttribute('aria-busy'));

test('a link restores its filters: bad century reset, long query cut, address cleaned, century shown once listed', async () => {
  let calls;
  const page = await bootedPage(h, libraryRoute(`q=${encodeURIComponent('ك'.repeat(300))}&century=12abc&sort=title-asc`), async (p) => {
    calls = await delayAnswers(p, h.serverOrigin, '/api/works');
  });
  const state = await page.evaluate(() => ({ filters: window.AppState.filters, address: location.search, box: document.getElementById('search-input').value }));
  assert.equal(state.filters.query.length, 200);
  assert.equal(state.box.length, 200);
  assert.equal(state.filters.century, '0');
  assert.equal(state.filters.sortBy, 'title-asc');
  assert.equal(state.address, '?route=%2Flibrary');
  const first = calls.find((u) => u.searchParams.has('q'));
  assert.equal(first.searchParams.get('q').length, 200);
  assert.equal(first.searchParams.get('sort'), 'title');
  assert.equal(first.searchParams.has('century'), false);
  await page.close();

  // The century list comes late: the restored choice appears once it does.
  let centuryCalls;
  const slow = await bootedPage(h, libraryRoute('century=7'), async (p) => {
    centuryCalls = await delayAnswers(p, h.serverOrigin, '/api/centuries', () => 600);
    await delayAnswers(p, h.serverOrigin, '/api/works');
  });
  await slow.waitForFunction(() => document.getElementById('filter-century').value === '7');
  assert.ok(centuryCalls.length > 0, 'the list came from the server');
  assert.equal(await slow.evaluate(() => window.AppState.filters.century), '7');
  await settled(slow);
  // Demo authors of the 7th century wrote 8 of its works.
  assert.equal(await rowCount(slow), 8);
  await slow.close();
});

test('typing a query switches the default sort to relevance; clearing it switches back and hides the option', async () => {
  const page = await bootedPage(h, libraryRoute());
  await page.fill('#search-input', 'صحيح');
  await page.press('#search-input', 'Enter');
  await page.waitForFunction(() => window.AppState.filters.sortBy === 'relevance');
  assert.equal(await page.evaluate(() => document.querySelector('#filter-sort option[value="relevance"]').hidden), false);
  await settled(page);
  // Both "صحيح …" titles start with the word; the lower id first.
  assert.deepEqual((await shownIds(page)).slice(0, 2), ['8', '9']);
  await page.fill('#search-input', '');
  await page.press('#search-input', 'Enter');
  await page.waitForFunction(() => window.AppState.filters.sortBy === 'death-desc');
  assert.equal(await page.evaluate(() => document.querySelector('#filter-sort option[value="relevance"]').hidden), true);
  await page.selectOption('#filter-sort', 'title-asc');
  await page.fill('#search-input', 'صحيح');
  await page.press('#search-input', 'Enter');
  await settled(page);
  assert.equal(await page.evaluate(() => window.AppState.filters.sortBy), 'title-asc', 'a chosen sort stays');
  await page.close();
});

test('paging reaches the end marker; grid and back keep every loaded book', async () => {
  const page = await bootedPage(h, libraryRoute());
  await page.waitForFunction(() => window.AppState.books.length === 50);
  assert.match(await page.locator('#library-books-total-count').textContent(), /63/);
  // Scrolling to the bottom (of the window or of the list, whichever scrolls) loads the rest.
  for (let i = 0; i < 6 && !(await page.evaluate(() => window.AppState.booksExhausted)); i++) {
    await page.evaluate(() => {
      const list = document.getElementById('all-books-list-container');
      list.scrollTop = list.scrollHeight;
      window.scrollTo(0, document.documentElement.scrollHeight);
    });
    await page.waitForTimeout(300);
  }
  await page.waitForFunction(() => window.AppState.booksExhausted, null, { timeout: 5000 });
  assert.equal(await rowCount(page), DEMO_WORKS);
  assert.equal(await page.locator('#all-books-list-container .list-end-marker').count(), 1);
  await page.evaluate(() => window.setDisplayMode('grid'));
  assert.equal(await page.locator('#all-books-list-container .book-card').count(), DEMO_WORKS);
  await page.evaluate(() => window.setDisplayMode('bar'));
  assert.equal(await page.locator('#all-books-list-container .book-row').count(), DEMO_WORKS);
  assert.equal(await page.locator('#all-books-list-container > .list-end-marker').count(), 1);
  const ids = await page.evaluate(() => window.AppState.books.map((b) => String(b.id)));
  assert.equal(new Set(ids).size, DEMO_WORKS, 'no book twice, none lost');
  await page.close();
});

test('a refresh started during a load-more discards the load-more answer', async () => {
  const page = await bootedPage(h, libraryRoute(), (p) => delayAnswers(p, h.serverOrigin, '/api/works',
    (url) => (url.searchParams.get('offset') ? 800 : 0)));
  await page.waitForFunction(() => window.AppState.books.length === 50);
  await page.evaluate(() => { window.loadMoreBooks(); window.AppState.filters.language = 'arabic'; return window.refreshBooks(); });
  await page.waitForTimeout(1200);
  const after = await page.evaluate(() => ({
    books: window.AppState.books.length, offset: window.AppState.booksOffset,
    languages: new Set(window.AppState.books.map((b) => b.language)).size,
  }));
  // 51 verified works are in Arabic: one full page, all of one language.
  assert.deepEqual(after, { books: 50, offset: 50, languages: 1 });
  assert.equal(await rowCount(page), 50);
  await page.close();
});
