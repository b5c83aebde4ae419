// Answers from the device in Chromium against the reference server and the
// demo library: the all-books first page before the server answers (from
// the response cache, then from the synced catalogue), and the dedicated
// search without a server.
import { test, before, after, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import { startStack } from './harness.mjs';
import { bootedPage, rowCount } from './library-fake-server.mjs';
import { clearBrowserData, delayAnswers, importIntoLibrary, shownIds } from './library-real-server.mjs';

let h;
before(async () => { h = await startStack({ demo: true }); });
after(async () => { if (h) await h.stop(); });
beforeEach(() => clearBrowserData(h));

const firstId = async (page) => (await shownIds(page))[0];

test('the first page comes from the device before the server answers, and a differing answer replaces it', async () => {
  let delay = 0;
  const page = await bootedPage(h, '/?route=%2Flibrary', (p) => delayAnswers(p, h.serverOrigin, '/api/works', () => delay));
  await page.waitForFunction(() => window.AppState.books.length === 50);
  const before = await firstId(page);

  // A work the demo's newest author wrote after everyone else: first in the default order.
  importIntoLibrary(h, {
    authors: [{ id: 9101, slug: 'late-author', name_arabic: 'مؤلف متأخر', death_year_hijri: 1440 }],
    works: [{ id: 9101, slug: 'late-work', title_arabic: 'كتاب جديد في المكتبة', author: 9101 }],
  });
  delay = 1500;
  await page.evaluate(() => { window.refreshBooks(); });
  await page.waitForFunction(() => window.AppState.books.length === 50, null, { timeout: 700 });
  assert.equal(await firstId(page), before, 'the remembered page, not the server');
  await page.waitForFunction(() => document.querySelector('#all-books-list-container .book-row')?.getAttribute('data-book-id') === '9101', null, { timeout: 5000 });
  assert.match(await page.locator('#library-books-total-count').textContent(), /64/, '63 verified demo works and the new one');

  // A query never asked before: the synced catalogue answers first.
  const synced = await page.evaluate(() => window.runCatalogSync());
  assert.equal(synced.ok, true, JSON.stringify(synced));
  delay = 3000;
  const started = Date.now();
  await page.evaluate(() => { window.AppState.filters.query = 'شرح صحيح'; window.refreshBooks(); });
  await page.waitForFunction(() => window.AppState.books.length === 3 && window.AppState.booksLoading === false, null, { timeout: 2000 });
  assert.ok(Date.now() - started < 3000, 'shown before the server answered');
  assert.deepEqual(await shownIds(page), ['14', '16', '17'], 'ranked: word starts first, earlier first');
  await page.close();
});

test('offline, the dedicated search answers from the synced catalogue', async () => {
  const page = await bootedPage(h, '/?route=%2Flibrary');
  const synced = await page.evaluate(() => window.runCatalogSync());
  assert.equal(synced.ok, true, JSON.stringify(synced));
  assert.ok(await page.evaluate(() => window.catalogStore.size) >= 64, 'the demo library is on the device');
  // The server goes away.
  await page.route((url) => url.origin === h.serverOrigin, (route) => route.abort('connectionrefused'));
  await page.evaluate(() => window.navigateToPath('/search?q=' + encodeURIComponent('الصَّالِحِين')));
  await page.waitForFunction(() => document.querySelectorAll('#dedicated-search-results .book-row').length > 0);
  assert.equal(await rowCount(page, 'dedicated-search-results'), 1);
  assert.deepEqual(await shownIds(page, 'dedicated-search-results'), ['11']);
  assert.match(await page.locator('#dedicated-search-count').textContent(), /1/);

  await page.evaluate(() => window.navigateToPath('/search?q=' + encodeURIComponent('صحيح البخاري')));
  await page.waitForFunction(() => document.querySelectorAll('#dedicated-search-results .book-row').length === 4);
  // The title that starts with the phrase first, then the commentaries by where the phrase starts.
  assert.deepEqual(await shownIds(page, 'dedicated-search-results'), ['8', '14', '16', '17']);
  await page.close();
});
