// The Authors and Categories tabs in Chromium against the reference server and
// the demo library: century groups and their pages, an author's and a
// category's books with their own search and sort, the two layers with their
// history entries, hostile names, and browsing from the device's catalogue
// once the server has gone away.
import { test, before, after, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import { startStack } from './harness.mjs';
import { bootedPage } from './library-fake-server.mjs';
import { clearBrowserData, delayAnswers, importIntoLibrary, shownIds } from './library-real-server.mjs';

const EVIL = '<img src=x onerror="window.__pwned=1"><b>';
// 450 authors who died in the 15th century (1401–1450 AH), none of the demo's.
const CROWD = Array.from({ length: 450 }, (_, i) => ({
  id: 20000 + i, slug: `crowd-${i}`, name_arabic: `مؤلف رقم ${i}`, death_year_hijri: 1401 + (i % 50),
}));

// An author of 120 works: more than two pages of books.
const PROLIFIC = { id: 9402, slug: 'prolific-author', name_arabic: 'مؤلف مكثر', death_year_hijri: 1390 };
const PROLIFIC_WORKS = Array.from({ length: 120 }, (_, i) => ({
  id: 9500 + i, slug: `prolific-${i}`, title_arabic: `رسالة ${String(i).padStart(3, '0')}`, author: PROLIFIC.id, category: 9401,
}));

let h;
before(async () => {
  h = await startStack({ demo: true });
  importIntoLibrary(h, {
    categories: [{ id: 9401, slug: 'hostile-category', name: EVIL, name_arabic: 'قسم ' + EVIL, dewey_code: '2X7' }],
    authors: [{ id: 9401, slug: 'hostile-author', name_arabic: 'مؤلف ' + EVIL, death_year_hijri: 1399 }, PROLIFIC, ...CROWD],
    works: [{ id: 9401, slug: 'hostile-work', title_arabic: 'كتاب ' + EVIL, author: 9401, category: 9401 }, ...PROLIFIC_WORKS],
  });
});
after(async () => { if (h) await h.stop(); });
beforeEach(() => clearBrowserData(h));

const groupHeader = (century) => `#authors-list-scroll .author-century-header[data-century="${century}"]`;
const groupItems = (page, century) => page.locator(`${groupHeader(century)} + .author-century-body > .split-list-item`).count();
const booksSettled = (page, kind) => page.waitForFunction((k) => window.AppState[k + 'BooksLoading'] === false
  && !document.getElementById(`${k}-books-list-container`).hasAttribute('aria-busy'), kind);

async function openAuthors(page) {
  await page.locator('#library-segmented-track [data-tab="authors"]').click();
  await page.waitForSelector(groupHeader(7));
}

test('authors by century: counts, the unknown group, pages of 200 with show more, an author\'s books', async () => {
  const page = await bootedPage(h, '/?route=%2Flibrary');
  const calls = await delayAnswers(page, h.serverOrigin, '/api/authors');
  await openAuthors(page);
  // 43 demo authors, the crowd, the hostile one and the prolific one.
  assert.match(await page.locator('#authors-total-count').textContent(), /495/);
  const badge = (c) => page.locator(`${groupHeader(c)} .split-count-badge`).textContent();
  assert.equal(await badge(7), '4');
  assert.equal(await badge(15), '450');
  assert.equal(await page.locator(`${groupHeader('none')} .author-century-label`).textContent(), 'Unknown century', 'the interface is in English');

  await page.locator(groupHeader('none')).click();
  await page.waitForFunction(() => document.querySelector('[data-century="none"] + .author-century-body .split-list-item'));
  assert.equal(calls.at(-1).searchParams.get('century'), 'none');

  const crowd = page.locator(groupHeader(15));
  await crowd.click();
  await page.waitForFunction(() => document.querySelectorAll('[data-century="15"] + .author-century-body > .split-list-item').length === 200);
  const more = page.locator(`${groupHeader(15)} + .author-century-body .author-century-more`);
  await more.click();
  await page.waitForFunction(() => document.querySelectorAll('[data-century="15"] + .author-century-body > .split-list-item').length === 400);
  await more.click();
  await page.waitForFunction(() => document.querySelectorAll('[data-century="15"] + .author-century-body > .split-list-item').length === 450);
  assert.equal(await more.count(), 0, 'the button is gone at the end');
  assert.deepEqual(calls.filter((u) => u.searchParams.get('century') === '15').map((u) => u.searchParams.get('offset')), ['0', '200', '400']);

  // Changing the sort with two groups open reloads both from their start.
  const before = calls.length;
  await page.selectOption('#author-sort-select', 'name-desc');
  await page.waitForFunction(() => document.querySelectorAll('[data-century="15"] + .author-century-body > .split-list-item').length === 200);
  const reloads = calls.slice(before);
  assert.deepEqual(reloads.map((u) => [u.searchParams.get('century'), u.searchParams.get('offset'), u.searchParams.get('sort')]).sort(),
    [['15', '0', 'name-desc'], ['none', '0', 'name-desc']]);

  // Al-Nawawi (d. 676): four works, without author or death columns.
  await page.locator(groupHeader(7)).click();
  await page.locator('.split-list-item[data-author-id="13"]').click();
  await booksSettled(page, 'author');
  assert.equal(await page.locator('#selected-author-title').textContent(), 'Al-Nawawi');
  assert.match(await page.locator('#selected-author-death').textContent(), /676/);
  assert.match(await page.locator('#selected-author-book-count').textContent(), /4/);
  assert.equal((await shownIds(page, 'author-books-list-container')).length, 4);
  assert.equal(await page.locator('#author-books-list-container .book-row-author').count(), 0);
  assert.ok(await page.locator('.split-list-item[data-author-id="13"]').evaluate((el) => el.classList.contains('active')));

  // A change of language draws the entries again in the new language's names; the selection stays.
  const entry = () => page.locator('.split-list-item[data-author-id="13"]').evaluate((el) => ({
    name: el.querySelector('.split-item-name').textContent, active: el.classList.contains('active'), count: el.querySelector('.split-count-badge').textContent,
  }));
  assert.deepEqual(await entry(), { name: 'Al-Nawawi', active: true, count: '4' });
  await page.evaluate(() => window.setLanguage('ar'));
  await page.waitForFunction(() => /[\u0600-\u06FF]/.test(document.querySelector('.split-list-item[data-author-id="13"] .split-item-name').textContent));
  assert.equal((await entry()).active, true);
  assert.notEqual(await page.locator(`${groupHeader('none')} .author-century-label`).textContent(), 'Unknown century');
  await page.evaluate(() => window.setLanguage('en'));
  await page.waitForFunction(() => document.querySelector('.split-list-item[data-author-id="13"] .split-item-name').textContent === 'Al-Nawawi');
  await page.close();
});

test('a book query switches the author\'s books to relevance and back; filters go to the server', async () => {
  const page = await bootedPage(h, '/?route=%2Flibrary%2Fauthors');
  const calls = await delayAnswers(page, h.serverOrigin, '/api/authors/13/works');
  await page.evaluate(() => window.selectAuthorById('13', 'النووي', '676'));
  await booksSettled(page, 'author');
  await page.fill('#author-books-search-input', 'رياض');
  await page.waitForFunction(() => document.getElementById('author-books-sort').value === 'relevance');
  await booksSettled(page, 'author');
  const last = calls.at(-1);
  assert.equal(last.searchParams.get('q'), 'رياض');
  assert.equal(last.searchParams.get('sort'), 'relevance');
  assert.equal(await page.locator('#author-books-sort option[value="relevance"]').evaluate((o) => o.hidden), false);
  await page.fill('#author-books-search-input', '');
  await page.waitForFunction(() => document.getElementById('author-books-sort').value === 'title-asc');
  await booksSettled(page, 'author');
  assert.equal(calls.at(-1).searchParams.get('sort'), 'title');
  assert.equal(await page.locator('#author-books-sort option[value="relevance"]').evaluate((o) => o.hidden), true);
  await page.selectOption('#author-books-language', 'urdu');
  await booksSettled(page, 'author');
  assert.equal(calls.at(-1).searchParams.get('lang'), 'urdu');
  assert.equal(calls.at(-1).searchParams.has('category'), false, 'a menu at its neutral value is not sent');
  await page.close();
});

test('an author\'s books load a further page when the reader nears the end of the list, not before', async () => {
  const page = await bootedPage(h, '/?route=%2Flibrary%2Fauthors');
  const calls = await delayAnswers(page, h.serverOrigin, `/api/authors/${PROLIFIC.id}/works`);
  await page.evaluate((id) => window.selectAuthorById(String(id), 'مؤلف مكثر', '1390'), PROLIFIC.id);
  await booksSettled(page, 'author');
  // The books' panel grows with its list and the window scrolls: a list taller than the window is not short.
  await page.waitForTimeout(500);
  assert.equal((await shownIds(page, 'author-books-list-container')).length, 50);
  assert.deepEqual(calls.map((u) => u.searchParams.get('offset')), ['0']);
  await page.evaluate(() => window.scrollTo(0, document.documentElement.scrollHeight));
  await page.waitForFunction(() => document.querySelectorAll('#author-books-list-container > .book-row').length === 100);
  await booksSettled(page, 'author');
  assert.deepEqual(calls.map((u) => u.searchParams.get('offset')), ['0', '50']);
  // Each page's icons drawn once: a later page leaves the earlier rows' icons in place.
  const drawn = await page.evaluate(() => Boolean(window.__firstIcon = document.querySelector('#author-books-list-container > .book-row svg')));
  assert.ok(drawn, 'the rows carry drawn icons');
  await page.evaluate(() => window.scrollTo(0, document.documentElement.scrollHeight));
  await page.waitForFunction(() => document.querySelectorAll('#author-books-list-container > .book-row').length === 120);
  assert.equal(await page.evaluate(() => window.__firstIcon.isConnected), true);
  assert.equal(await page.locator('#author-books-list-container i[data-lucide]').count(), 0, 'no icon left undrawn');
  await page.close();
});

test('an author\'s first screen of books comes at once and the rest of the page follows, also when no frame comes', async () => {
  const page = await bootedPage(h, '/?route=%2Flibrary%2Fauthors');
  // A hidden window draws no frames: none comes here either (so the waits below poll on a timer).
  await page.evaluate(() => { window.requestAnimationFrame = () => 0; });
  await page.evaluate((id) => window.selectAuthorById(String(id), 'مؤلف مكثر', '1390'), PROLIFIC.id);
  await page.waitForFunction(() => window.AppState.authorBooksLoading === false, null, { polling: 50, timeout: 10000 });
  const titles = await page.locator('#author-books-list-container > .book-row .book-row-title').allTextContents();
  assert.equal(titles.length, 50);
  assert.deepEqual(titles.slice(0, 3).map((t) => t.trim()), ['رسالة 000', 'رسالة 001', 'رسالة 002'], 'in order, the first screen first');
  assert.equal(titles[49].trim(), 'رسالة 049');
  assert.equal(await page.locator('#author-books-list-container > .list-end-marker').count(), 0, 'more pages to come: no end marker');
  await page.close();
});

test('selecting another author while the previous one\'s books arrive late shows only the new author\'s', async () => {
  const page = await bootedPage(h, '/?route=%2Flibrary%2Fauthors');
  await delayAnswers(page, h.serverOrigin, '/api/authors/13/works', () => 800);
  page.evaluate(() => window.selectAuthorById('13', 'النووي', '676'));
  await page.evaluate(() => window.selectAuthorById('19', 'السيوطي', '911'));
  await booksSettled(page, 'author');
  await page.waitForTimeout(1000);
  assert.equal(await page.locator('#selected-author-title').textContent(), 'السيوطي');
  assert.equal((await shownIds(page, 'author-books-list-container')).length, 3);
  await page.close();
});

test('narrow window: selecting moves to the books with a history entry; Back returns, Forward selects again', async () => {
  const page = await bootedPage(h, '/?route=%2Flibrary%2Fcategories', (p) => p.setViewportSize({ width: 420, height: 800 }));
  await page.waitForSelector('#categories-list-scroll .split-list-item[data-category-id="2"]');
  const panel = page.locator('#lib-view-categories .split-layout-container');
  assert.equal(await panel.getAttribute('data-mobile-layer'), 'master');
  assert.equal(await page.locator('#category-detail-panel').isVisible(), false);
  await page.locator('.split-list-item[data-category-id="2"]').click();
  await booksSettled(page, 'category');
  assert.equal(await panel.getAttribute('data-mobile-layer'), 'detail');
  assert.equal(await page.locator('#categories-list-scroll').isVisible(), false);
  assert.match(await page.locator('#lib-view-categories .mobile-breadcrumb-text').textContent(), /› الحديث الشريف$/);
  assert.equal((await shownIds(page, 'category-books-list-container')).length, 15);
  await page.goBack();
  await page.waitForFunction(() => document.querySelector('#lib-view-categories .split-layout-container').dataset.mobileLayer === 'master');
  await page.goForward();
  await page.waitForFunction(() => document.querySelector('#lib-view-categories .split-layout-container').dataset.mobileLayer === 'detail');
  await booksSettled(page, 'category');
  assert.equal(await page.locator('#selected-category-title').textContent(), 'الحديث الشريف');
  // The breadcrumb's back button leaves the detail layer through history too.
  await page.locator('#lib-view-categories .mobile-breadcrumb-back').click();
  await page.waitForFunction(() => document.querySelector('#lib-view-categories .split-layout-container').dataset.mobileLayer === 'master');
  await page.close();
});

test('categories: counts, dewey codes, a category\'s books filtered by century; hostile names stay text', async () => {
  const page = await bootedPage(h, '/?route=%2Fcategories%2F9401');
  await page.waitForSelector('#categories-list-scroll .split-list-item[data-category-id="9401"]');
  await booksSettled(page, 'category');
  const item = page.locator('.split-list-item[data-category-id="9401"]');
  assert.ok((await item.textContent()).includes('قسم <img src=x onerror="window.__pwned=1"><b> [2X7]'));
  assert.ok((await page.locator('#selected-category-title').textContent()).includes('<img'), 'the route named the category from its books');
  await page.locator('#library-segmented-track [data-tab="authors"]').click();
  await page.locator(groupHeader(14)).click();
  const author = page.locator('.split-list-item[data-author-id="9401"]');
  await author.waitFor();
  assert.ok((await author.textContent()).includes('مؤلف <img'));
  const seen = await page.evaluate(() => ({ pwned: window.__pwned, injected: document.querySelectorAll('img[src="x"], [onerror]').length }));
  assert.deepEqual(seen, { pwned: undefined, injected: 0 });

  await page.locator('#library-segmented-track [data-tab="categories"]').click();
  await page.locator('.split-list-item[data-category-id="2"]').click();
  await booksSettled(page, 'category');
  assert.match(await page.locator('#selected-category-book-count').textContent(), /15/);
  await page.waitForFunction(() => document.querySelector('#category-books-century option[value="3"]'));
  await page.selectOption('#category-books-century', '3');
  await booksSettled(page, 'category');
  const third = await shownIds(page, 'category-books-list-container');
  assert.ok(third.length > 0 && third.length < 15, String(third.length));
  await page.close();
});

test('with the server gone, both tabs browse the device\'s catalogue; a list without one shows its error', async () => {
  const page = await bootedPage(h, '/?route=%2Flibrary');
  const synced = await page.evaluate(() => window.runCatalogSync());
  assert.equal(synced.ok, true, JSON.stringify(synced));
  // The server answers nothing any more (its port refuses); the response cache holds nothing of these lists.
  await page.route((url) => url.origin === h.serverOrigin, (route) => route.abort('connectionrefused'));
  await openAuthors(page);
  assert.equal(await page.locator(`${groupHeader(7)} .split-count-badge`).textContent(), '4');
  await page.locator(groupHeader(7)).click();
  await page.locator('.split-list-item[data-author-id="13"]').click();
  await booksSettled(page, 'author');
  assert.equal((await shownIds(page, 'author-books-list-container')).length, 4);
  assert.match(await page.locator('.split-list-item[data-author-id="13"]').textContent(), /^Al-Nawawi/);

  await page.locator('#library-segmented-track [data-tab="categories"]').click();
  await page.locator('.split-list-item[data-category-id="2"]').click();
  await booksSettled(page, 'category');
  assert.equal((await shownIds(page, 'category-books-list-container')).length, 15);
  await page.selectOption('#category-books-sort', 'title-desc');
  await booksSettled(page, 'category');
  const titles = await page.locator('#category-books-list-container .book-row-title').allTextContents();
  assert.deepEqual(titles, [...titles].sort((a, b) => new Intl.Collator('ar').compare(b, a)));
  await page.close();

  // A fresh profile has no catalogue: the error is shown in the list.
  await clearBrowserData(h);
  const bare = await bootedPage(h, '/?route=%2Flibrary', (p) => p.route((url) => url.origin === h.serverOrigin, (route) => route.abort('connectionrefused')));
  await bare.locator('#library-segmented-track [data-tab="categories"]').click();
  await bare.waitForSelector('#categories-list-scroll .split-list-error');
  await bare.close();
});
