// The all-books list in Chromium: restoring filters from a link, the
// relevance switch, paging, counts, display modes and hostile catalogue text.
import { test, before, after, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import { startStack } from './harness.mjs';
import { bootedPage, makeWorks, routeLibrary, rowCount } from './library-fake-server.mjs';

let h;
before(async () => { h = await startStack({ server: false }); });
after(async () => { if (h) await h.stop(); });
beforeEach(async () => {
  const page = await h.context.newPage();
  await page.goto(h.appUrl + '/manifest.json');
  await page.evaluate(async () => {
    localStorage.clear();
    sessionStorage.clear();
    for (const db of await indexedDB.databases()) indexedDB.deleteDatabase(db.name);
  });
  await page.close();
});

const libraryRoute = (params) => '/?route=%2Flibrary' + (params ? '&' + params : '');

test('a link restores its filters: bad century reset, long query cut, address cleaned, century shown once listed', async () => {
  let calls;
  const page = await bootedPage(h, libraryRoute(`q=${encodeURIComponent('ك'.repeat(300))}&century=12abc&sort=title-asc`), async (p) => {
    calls = await routeLibrary(p, h.serverOrigin);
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
  await page.close();

  const slow = await bootedPage(h, libraryRoute('century=7'), async (p) => {
    await routeLibrary(p, h.serverOrigin, { centuriesDelay: 150 });
  });
  await slow.waitForFunction(() => document.getElementById('filter-century').value === '7');
  assert.equal(await slow.evaluate(() => window.AppState.filters.century), '7');
  await slow.close();
});

test('typing a query switches the default sort to relevance; clearing it switches back and hides the option', async () => {
  const page = await bootedPage(h, libraryRoute(), (p) => routeLibrary(p, h.serverOrigin));
  await page.fill('#search-input', 'رقم 1');
  await page.press('#search-input', 'Enter');
  await page.waitForFunction(() => window.AppState.filters.sortBy === 'relevance');
  assert.equal(await page.evaluate(() => document.querySelector('#filter-sort option[value="relevance"]').hidden), false);
  await page.fill('#search-input', '');
  await page.press('#search-input', 'Enter');
  await page.waitForFunction(() => window.AppState.filters.sortBy === 'death-desc');
  assert.equal(await page.evaluate(() => document.querySelector('#filter-sort option[value="relevance"]').hidden), true);
  await page.selectOption('#filter-sort', 'title-asc');
  await page.fill('#search-input', 'رقم');
  await page.press('#search-input', 'Enter');
  await page.waitForFunction(() => !document.getElementById('all-books-list-container').hasAttribute('aria-busy'));
  assert.equal(await page.evaluate(() => window.AppState.filters.sortBy), 'title-asc', 'a chosen sort stays');
  await page.close();
});

test('capped count, paging to the end marker, grid and back keep the books; hostile text stays text', async () => {
  const evil = '<img src=x onerror="window.__pwned=1"><script>window.__pwned=2</script>';
  const works = makeWorks(120, (i) => (i < 3 ? { title_arabic: evil, author_name: evil, category_name: evil, slug: 'صحيح' } : {}));
  const page = await bootedPage(h, libraryRoute(), (p) => routeLibrary(p, h.serverOrigin, { works, total: 1234, capped: true }));
  await page.waitForFunction(() => document.getElementById('library-books-total-count').textContent.includes('1,234+'));
  for (let i = 0; i < 6 && !(await page.evaluate(() => window.AppState.booksExhausted)); i++) {
    await page.evaluate(() => window.scrollTo(0, document.documentElement.scrollHeight));
    await page.waitForTimeout(300);
  }
  // The server's total was a lower bound; the last short page ends the list.
  await page.evaluate(() => window.loadMoreBooks());
  await page.waitForFunction(() => window.AppState.booksExhausted);
  assert.equal(await rowCount(page), 120);
  assert.equal(await page.locator('#all-books-list-container .list-end-marker').count(), 1);
  await page.evaluate(() => window.setDisplayMode('grid'));
  assert.equal(await page.locator('#all-books-list-container .book-card').count(), 120);
  await page.evaluate(() => window.setDisplayMode('bar'));
  assert.equal(await page.locator('#all-books-list-container .book-row').count(), 120);
  assert.equal(await page.locator('#all-books-list-container > .list-end-marker').count(), 1);
  await page.hover('#all-books-list-container .book-row:first-child .book-row-thumb-icon');
  await page.hover('#all-books-list-container .book-row:first-child .book-more-btn');
  await page.waitForTimeout(300);
  const seen = await page.evaluate(() => ({
    pwned: window.__pwned,
    title: document.querySelector('#all-books-list-container .book-row .book-row-title').textContent,
    href: document.querySelector('#all-books-list-container .book-row .book-row-title').getAttribute('data-route'),
    injected: document.querySelectorAll('#all-books-list-container img[src="x"], body > .book-more-popover script').length,
  }));
  assert.equal(seen.pwned, undefined);
  assert.equal(seen.injected, 0);
  assert.ok(seen.title.includes('<script>'));
  assert.equal(seen.href, '/books/1', 'a slug in Arabic links by id');
  await page.close();
});

test('a refresh started during a load-more discards the load-more answer', async () => {
  const page = await bootedPage(h, libraryRoute(), (p) => routeLibrary(p, h.serverOrigin, {
    delayWorks: (url) => (url.searchParams.get('offset') ? 800 : 0),
  }));
  await page.waitForFunction(() => window.AppState.books.length === 50);
  await page.evaluate(() => { window.loadMoreBooks(); window.AppState.filters.language = 'arabic'; return window.refreshBooks(); });
  await page.waitForTimeout(1200);
  const after = await page.evaluate(() => ({ books: window.AppState.books.length, offset: window.AppState.booksOffset }));
  assert.deepEqual(after, { books: 50, offset: 50 });
  await page.close();
});
