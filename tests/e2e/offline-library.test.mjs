// The offline library in Chromium over the browser mode's real book
// directory: saved single books and volumes on their shelves, the storage
// figures, opening into the reading queue, removal, the recent history,
// a PDF added from the device, and agreement with the directory after files
// change behind the page's back — all with the library server unreachable.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { startStack } from './harness.mjs';
import { bootedPage } from './library-fake-server.mjs';

const EVIL = '<img src=x onerror="window.__pwned=1"><b>';
// A small demo book.
const DEMO_PDF = path.resolve('var/demo/files/books/al-adhkar/book.pdf');

let h;
let page;
before(async () => {
  h = await startStack({ demo: true });
  page = await bootedPage(h, '/?route=%2Flibrary');
  page.on('dialog', (dialog) => dialog.accept());
  // Two single books, volumes 2 and 3 of the four of Tafsir Ibn Kathir, and a
  // book whose saved names are markup.
  await page.evaluate(async (evil) => {
    const work = async (slug) => (await window.apiFetch('/api/works/' + slug)).work;
    const button = () => document.createElement('button');
    for (const slug of ['tafsir-al-jalalayn', 'jami-al-bayan']) {
      const w = await work(slug);
      await window.handleSaveOffline(String(w.work_id), w, button());
    }
    const tafsir = await work('tafsir-ibn-kathir');
    await window.handleSaveOfflineVolumes(String(tafsir.work_id), tafsir, tafsir.volumes.filter((v) => [2, 3].includes(v.volume_number)), button());
    const source = await work('riyad-al-salihin');
    const { url } = await window.apiFetch('/api/works/riyad-al-salihin/pdf');
    await window.handleSaveOffline('9501', { ...source, work_id: 9501, slug: 'hostile', pdf_url: url, title_arabic: 'كتاب ' + evil, author_name: 'مؤلف ' + evil, category_name: 'قسم ' + evil }, button());
  }, EVIL);
  // From here on the library server cannot be reached.
  await page.route((url) => url.origin === h.serverOrigin, (route) => route.abort('connectionrefused'));
});
after(async () => { if (h) await h.stop(); });

const rowIds = (container) => page.evaluate((id) => [...document.querySelectorAll(`#${id} > .book-row, #${id} > .book-card`)]
  .map((el) => el.getAttribute('data-book-id')), container);

async function showOffline(tab = 'all-books') {
  await page.evaluate((t) => window.navigateToPath('/offline', true) || window.switchOfflineTab(t), tab);
  await page.waitForFunction(() => document.querySelector('#local-books-list-container > .book-row, #local-books-empty-state:not([hidden])'));
}

function bookDirBytes() {
  return fs.readdirSync(h.bookDir).filter((n) => n.endsWith('.pdf')).reduce((sum, n) => sum + fs.statSync(path.join(h.bookDir, n)).size, 0);
}

/** The size as the figures write it, with the unit's word of the language. */
function sizeText(bytes, units = ['GB', 'MB', 'KB']) {
  for (const [i, unit] of units.entries()) {
    const value = bytes / 1024 ** (3 - i);
    if (value >= 1) return `${value.toLocaleString('en-US', { maximumFractionDigits: 1, minimumFractionDigits: value < 10 ? 1 : 0 })} ${unit}`;
  }
  return `${bytes} B`;
}

test('saved books and a work\'s saved volumes are shelved with the real storage figures, in each language', async () => {
  await showOffline();
  const ids = await rowIds('local-books-list-container');
  assert.deepEqual([...ids].sort(), ['1', '2', '4', '9501'], 'one row for the two volumes of work 1');
  const multi = page.locator('#local-books-list-container > .book-row[data-book-id="1"]');
  assert.match(await multi.locator('.book-row-volumes').textContent(), /4/);
  assert.ok(await multi.locator('.book-read-btn').isVisible());
  assert.ok(await multi.locator('.book-delete-btn').isVisible());

  await page.waitForFunction(() => /\d/.test(document.getElementById('opfs-disk-bytes').textContent));
  assert.equal(await page.locator('#opfs-book-count').textContent(), '5');
  assert.equal(await page.locator('#opfs-disk-bytes').textContent(), sizeText(bookDirBytes()));
  assert.match(await page.locator('#opfs-estimate').textContent(), / of .*\(\u2066\d+\.\d%\u2069\)$/);
  for (const [lang, units] of [['ar', ['غيغابايت', 'ميغابايت', 'كيلوبايت']], ['ur', ['گیگابائٹ', 'میگابائٹ', 'کلوبائٹ']]]) {
    await page.evaluate((l) => window.setLanguage(l), lang);
    await page.evaluate(() => window.updateOPFSStats());
    assert.equal(await page.locator('#opfs-disk-bytes').textContent(), sizeText(bookDirBytes(), units));
  }
  await page.evaluate(() => window.setLanguage('en'));

  // Hostile saved names are text.
  const hostile = page.locator('#local-books-list-container > .book-row[data-book-id="9501"]');
  assert.ok((await hostile.textContent()).includes('مؤلف <img src=x onerror="window.__pwned=1"><b>'));
  assert.deepEqual(await page.evaluate(() => [window.__pwned, document.querySelectorAll('img[src="x"], [onerror]').length]), [undefined, 0]);
});

test('a saved work opens the picker of its saved volumes; a volume and a single book go to the reading queue', async () => {
  await showOffline();
  await page.locator('#local-books-list-container > .book-row[data-book-id="1"] .book-read-btn').click();
  const picker = page.locator('#picker-volumes-list .picker-volume-btn');
  await picker.first().waitFor();
  assert.deepEqual(await picker.evaluateAll((buttons) => buttons.map((b) => b.disabled)), [true, false, false, true]);
  await picker.nth(2).click();
  await page.locator('#local-books-list-container > .book-row[data-book-id="2"] .book-read-btn').click();
  const queued = await page.evaluate(() => JSON.parse(sessionStorage.getItem('vl_tabs_v1')).tabs.map((t) => t.source));
  assert.deepEqual(queued.map((s) => s.opfs), ['1_v3', '2']);
  // Both are in the history, and so on the recent-and-saved shelf.
  await page.locator('[data-offline-tab="recent-books"]').click();
  await page.waitForFunction(() => document.querySelectorAll('#offline-recent-books-list-container > .book-row').length === 2);
  assert.deepEqual(await rowIds('offline-recent-books-list-container'), ['2', '1']);
});

test('authors and categories shelves group the saved books; removing one redraws every shelf', async () => {
  await showOffline('authors');
  await page.locator('[data-offline-tab="authors"]').click();
  await page.waitForSelector('#offline-author-list-scroll .split-list-item');
  const names = await page.locator('#offline-author-list-scroll .split-item-name').allTextContents();
  assert.equal(names.length, 4);
  assert.match(await page.locator('#offline-authors-total-count').textContent(), /4/);
  const evil = page.locator('#offline-author-list-scroll .split-list-item', { hasText: '<img' });
  await evil.click();
  assert.equal(await page.locator('#offline-selected-author-title').textContent(), 'مؤلف ' + EVIL);
  assert.deepEqual(await rowIds('offline-author-books-container'), ['9501']);
  assert.equal(await page.locator('#offline-author-books-container .book-row-author').count(), 0);

  await page.locator('#offline-author-books-container .book-delete-btn').click();
  await page.waitForFunction(() => !document.querySelector('#offline-author-list-scroll .split-list-item[data-offline-name*="<img"]'));
  // The removed author's place goes to the first name of the list.
  assert.equal(await page.locator('#offline-selected-author-title').textContent(), names.filter((n) => !n.includes('<img'))[0]);
  assert.equal(fs.existsSync(path.join(h.bookDir, '9501.pdf')), false);
  assert.equal((await rowIds('local-books-list-container')).includes('9501'), false);
  await page.locator('[data-offline-tab="categories"]').click();
  await page.waitForSelector('#offline-category-list-scroll .split-list-item');
  assert.equal(await page.locator('#offline-category-list-scroll .split-list-item', { hasText: '<img' }).count(), 0);
});

test('the shelves follow the book directory: a deleted volume, a deleted book, a file added by hand', async () => {
  fs.unlinkSync(path.join(h.bookDir, '1_v2.pdf'));
  fs.unlinkSync(path.join(h.bookDir, '4.pdf'));
  fs.copyFileSync(DEMO_PDF, path.join(h.bookDir, 'hand-added.pdf'));
  await showOffline();
  await page.waitForFunction(() => document.querySelector('#local-books-list-container > .book-row[data-book-id="hand-added"]'));
  assert.deepEqual([...await rowIds('local-books-list-container')].sort(), ['1', '2', 'hand-added']);
  assert.equal(await page.locator('[data-book-id="hand-added"] .book-row-title').textContent(), 'Untitled book');
  const expected = sizeText(bookDirBytes());
  await page.waitForFunction((bytes) => document.getElementById('opfs-book-count').textContent === '3'
    && document.getElementById('opfs-disk-bytes').textContent === bytes, expected);
  await page.locator('#local-books-list-container > .book-row[data-book-id="1"] .book-read-btn').click();
  const picker = page.locator('#picker-volumes-list .picker-volume-btn');
  await picker.first().waitFor();
  assert.deepEqual(await picker.evaluateAll((buttons) => buttons.map((b) => b.disabled)), [true, true, false, true], 'only volume 3 is left');
  await page.evaluate(() => window.closeVolumePicker());
});

test('a PDF from the device joins the shelf under its name; the history clears by range', async () => {
  await showOffline();
  const file = path.join(h.dataHome, 'My Notes.PDF');
  fs.copyFileSync(DEMO_PDF, file);
  await page.setInputFiles('#local-file-input', file);
  await page.waitForFunction(() => [...document.querySelectorAll('#local-books-list-container .book-row-title')].some((t) => t.textContent === 'My Notes'));
  assert.equal(await page.locator('#local-file-input').inputValue(), '', 'the input is cleared');

  await page.evaluate(() => {
    const history = JSON.parse(window.SafharStateStore.get('recent_books', '[]'));
    history.push({ id: '777', title: 'opened long ago', opened_at: Date.now() - 3 * 24 * 3600 * 1000 });
    window.SafharStateStore.set('recent_books', JSON.stringify(history));
  });
  await page.evaluate(() => window.navigateToPath('/library/recent'));
  await page.waitForFunction(() => document.querySelectorAll('#recent-books-list-container > .book-row').length === 3);
  await page.locator('#lib-view-recent-books .clear-history-btn').click();
  await page.locator('#recent-clear-history-popover [data-range="24h"]').click();
  await page.waitForFunction(() => document.querySelectorAll('#recent-books-list-container > .book-row').length === 1);
  assert.deepEqual(await rowIds('recent-books-list-container'), ['777']);
  await page.locator('#lib-view-recent-books .clear-history-btn').click();
  await page.locator('#recent-clear-history-popover [data-range="all"]').click();
  await page.waitForFunction(() => !document.getElementById('recent-books-empty-state').hidden);
  assert.equal(await page.locator('#recent-books-empty-state .recent-empty-text').textContent(), 'Books you open will appear here');
});
