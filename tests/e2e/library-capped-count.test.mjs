// The all-books count when the server's total is a lower bound. Answered in
// the browser on purpose: the reference server caps a search's count only
// beyond 10,000 matches and never caps an unfiltered list, so a capped total
// that the pages then outrun ("1,234+" over 120 works) exists only here.
import { test, before, after, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import { startStack } from './harness.mjs';
import { bootedPage, makeWorks, routeLibrary, rowCount } from './library-fake-server.mjs';
import { clearBrowserData } from './library-real-server.mjs';

let h;
before(async () => { h = await startStack({ server: false }); });
after(async () => { if (h) await h.stop(); });
beforeEach(() => clearBrowserData(h));

test('a capped count shows "+", and the last short page ends the list', async () => {
  const works = makeWorks(120);
  const page = await bootedPage(h, '/?route=%2Flibrary', (p) => routeLibrary(p, h.serverOrigin, { works, total: 1234, capped: true }));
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
  await page.close();
});
