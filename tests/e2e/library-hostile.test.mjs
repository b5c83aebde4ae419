// Catalogue text is data, never markup: works whose title, author and
// category carry tags and script, served by the reference server, shown in
// rows, cards, the More popover, the cover preview and the dedicated search.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startStack } from './harness.mjs';
import { bootedPage } from './library-fake-server.mjs';
import { clearBrowserData, importIntoLibrary, shownIds } from './library-real-server.mjs';

const EVIL = '<img src=x onerror="window.__pwned=1"><script>window.__pwned=2</script><b>';
const SVG_EVIL = '"><svg onload="window.__pwned=3">';

let h;
before(async () => {
  h = await startStack({ demo: true });
  await clearBrowserData(h);
  // The latest death year puts these works first in the default order.
  importIntoLibrary(h, {
    categories: [{ id: 9301, slug: 'hostile-category', name: EVIL, name_arabic: 'قسم ' + EVIL }],
    authors: [{ id: 9301, slug: 'hostile-author', name_arabic: 'مؤلف ' + EVIL, name_latin: SVG_EVIL, death_year_hijri: 1445 }],
    works: [
      // A demo cover, so hovering the thumbnail opens the preview.
      { id: 9301, slug: 'صحيح-خبيث', title_arabic: 'خبيث ' + EVIL, author: 9301, category: 9301, cover_key: 'covers/tafsir-ibn-kathir.png' },
      { id: 9302, slug: 'hostile-two', title_arabic: 'خبيث ' + SVG_EVIL, title_latin: EVIL, author: 9301, category: 9301 },
    ],
  });
});
after(async () => { if (h) await h.stop(); });

/** Whatever the page drew, no script of the data ran and no element of it exists. */
async function assertInert(page) {
  const seen = await page.evaluate(() => ({
    pwned: window.__pwned,
    injected: document.querySelectorAll('img[src="x"], svg[onload], [onerror]').length,
    scripts: [...document.scripts].filter((s) => s.textContent.includes('__pwned')).length,
  }));
  assert.deepEqual(seen, { pwned: undefined, injected: 0, scripts: 0 });
}

test('hostile titles, authors and categories show as text in rows, cards, popover and preview', async () => {
  const page = await bootedPage(h, '/?route=%2Flibrary');
  await page.waitForFunction(() => window.AppState.books.length === 50);
  assert.deepEqual((await shownIds(page)).slice(0, 2), ['9301', '9302']);
  const row = page.locator('#all-books-list-container .book-row').first();
  const rowsText = (await page.locator('#all-books-list-container .book-row').allTextContents()).slice(0, 2).join(' ');
  assert.ok(rowsText.includes('<script>window.__pwned=2</script>'), rowsText);
  assert.ok(rowsText.includes('<svg onload="window.__pwned=3">') || rowsText.includes('مؤلف <img'), 'the author as text');
  assert.equal(await row.locator('.book-row-title').getAttribute('data-route'), '/books/9301', 'an Arabic slug links by id');
  await assertInert(page);

  await row.locator('.book-row-thumb-icon').hover();
  await page.waitForSelector('#thumbnail-popup:not([hidden])');
  await assertInert(page);
  await row.locator('.book-more-btn').hover();
  await page.waitForSelector('body > .book-more-popover.visible');
  await page.waitForTimeout(300);
  await assertInert(page);

  await page.evaluate(() => window.setDisplayMode('grid'));
  assert.deepEqual((await shownIds(page)).slice(0, 2), ['9301', '9302']);
  const cards = await page.locator('#all-books-list-container .book-card').allTextContents();
  assert.ok(cards[0].includes('<script>') && cards[1].includes('<script>'), cards.slice(0, 2).join(' | '));
  await page.locator('#all-books-list-container .book-card').first().hover();
  await assertInert(page);
  await page.evaluate(() => window.setDisplayMode('bar'));

  await page.evaluate(() => window.navigateToPath('/search?q=' + encodeURIComponent('خبيث')));
  await page.waitForFunction(() => document.querySelectorAll('#dedicated-search-results .book-row').length === 2);
  const found = await page.locator('#dedicated-search-results .book-row').allTextContents();
  assert.ok(found.every((text) => text.includes('<script>window.__pwned=2</script>')), found.join(' | '));
  assert.deepEqual((await shownIds(page, 'dedicated-search-results')).sort(), ['9301', '9302']);
  await assertInert(page);
  await page.close();
});

test('the same works come through the catalogue sync and the offline search as text', async () => {
  await clearBrowserData(h);
  const page = await bootedPage(h, '/?route=%2Flibrary');
  const synced = await page.evaluate(() => window.runCatalogSync());
  assert.equal(synced.ok, true, JSON.stringify(synced));
  await page.route((url) => url.origin === h.serverOrigin, (route) => route.abort('connectionrefused'));
  await page.evaluate(() => window.navigateToPath('/search?q=' + encodeURIComponent('خبيث')));
  await page.waitForFunction(() => document.querySelectorAll('#dedicated-search-results .book-row').length === 2);
  const found = await page.locator('#dedicated-search-results .book-row').allTextContents();
  assert.ok(found.some((text) => text.includes('<script>')), found.join(' | '));
  await assertInert(page);
  await page.close();
});
