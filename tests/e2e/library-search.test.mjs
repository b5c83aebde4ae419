// Answers from the device in Chromium: the all-books first page before the
// server answers, and the dedicated search without a server.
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

/** Puts catalogue rows on the device the way a sync pass would. */
async function seedCatalogue(page, rows) {
  await page.evaluate(async (changes) => {
    const store = window.catalogStore;
    await store.open();
    await store.applyPage({ changes });
  }, rows);
}

test('the first page comes from the device before the server answers, and a differing answer replaces it', async () => {
  const options = { works: makeWorks(60) };
  const page = await bootedPage(h, '/?route=%2Flibrary', (p) => routeLibrary(p, h.serverOrigin, options));
  await page.waitForFunction(() => window.AppState.books.length === 50);
  options.delayWorks = () => 1500;
  options.works = makeWorks(60, (i) => ({ title_arabic: `جديد ${i + 1}` }));
  await page.evaluate(() => { window.refreshBooks(); });
  await page.waitForFunction(() => window.AppState.books.length === 50, null, { timeout: 700 });
  assert.match(await page.locator('#all-books-list-container .book-row-title').first().textContent(), /كتاب رقم/);
  await page.waitForFunction(() => /جديد/.test(document.querySelector('#all-books-list-container .book-row-title').textContent), null, { timeout: 5000 });
  await page.close();
});

test('offline, the dedicated search answers from the local catalogue', async () => {
  const page = await bootedPage(h, '/?route=%2Flibrary', (p) => routeLibrary(p, h.serverOrigin, { failWorks: () => true }));
  const rows = [
    { work_id: 1, title_arabic: 'رياض الصالحين', search_text: 'رياض صالحين', author_death_hijri: '676' },
    { work_id: 2, title_arabic: 'صحيح البخاري', search_text: 'صحيح بخاري', author_death_hijri: '256' },
    { work_id: 3, title_arabic: 'الأذكار', search_text: 'اذكار', author_death_hijri: '676' },
  ];
  await seedCatalogue(page, rows);
  await page.evaluate(() => window.navigateToPath('/search?q=' + encodeURIComponent('الصَّالِحِين')));
  await page.waitForFunction(() => document.querySelectorAll('#dedicated-search-results .book-row').length > 0);
  assert.equal(await rowCount(page, 'dedicated-search-results'), 1);
  assert.match(await page.locator('#dedicated-search-results .book-row-title').textContent(), /رياض/);
  assert.match(await page.locator('#dedicated-search-count').textContent(), /1/);
  await page.close();
});
