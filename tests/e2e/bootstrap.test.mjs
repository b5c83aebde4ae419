// First paint and boot of the entry document in Chromium.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { FINAL_LINE, useOfflineStack } from './offline-stack.mjs';

const { stack, openPage } = useOfflineStack();

/** Opens the page with the application script held back: what the head scripts painted. */
async function firstPaint(route, storage = {}) {
  const page = await openPage();
  await page.addInitScript((entries) => {
    for (const [k, v] of Object.entries(entries)) localStorage.setItem(k, v);
  }, storage);
  await page.route('**/app.js', (r) => r.abort());
  await page.goto(stack().appUrl + route);
  const painted = await page.evaluate(() => {
    const root = document.documentElement;
    const shown = (id) => { const el = document.getElementById(id); return !!el && getComputedStyle(el).display !== 'none'; };
    return {
      theme: root.getAttribute('data-theme'),
      lang: root.lang,
      dir: root.dir,
      bootScreen: root.getAttribute('data-boot-screen'),
      bootTab: root.getAttribute('data-boot-tab'),
      themeColor: document.querySelector('meta[name="theme-color"]').content,
      home: shown('screen-home'),
      library: shown('screen-library'),
      book: shown('screen-book'),
      allBooks: shown('lib-view-all-books'),
      authors: shown('lib-view-authors'),
    };
  });
  await page.close();
  return painted;
}

function waitForFinalLine(page) {
  return new Promise((resolve) => {
    page.on('console', (msg) => { if (msg.text() === FINAL_LINE) resolve(true); });
  });
}

test('a fresh installation paints light, English, left to right and the library', async () => {
  const p = await firstPaint('/');
  assert.deepEqual([p.theme, p.themeColor, p.lang, p.dir, p.bootScreen], ['light', '#F6F4EF', 'en', 'ltr', 'library']);
  assert.equal(p.home, false);
  assert.equal(p.library, true);
});

test('a stored ui_lang of "fr" and lib_theme "sepia" paint the defaults', async () => {
  const p = await firstPaint('/', { ui_lang: 'fr', lib_theme: 'sepia' });
  assert.deepEqual([p.theme, p.lang, p.dir], ['light', 'en', 'ltr']);
  const urdu = await firstPaint('/', { ui_lang: 'ur', lib_theme: 'dark' });
  assert.deepEqual([urdu.theme, urdu.themeColor, urdu.lang, urdu.dir], ['dark', '#1C1B19', 'ur', 'rtl']);
});

test('the route parameter paints the Authors view, a book route the book section', async () => {
  const p = await firstPaint('/?route=%2Flibrary%2Fauthors');
  assert.deepEqual([p.bootScreen, p.bootTab, p.library, p.authors, p.allBooks], ['library', 'authors', true, true, false]);
  const book = await firstPaint('/?route=%2Fbooks%2Fsome-book');
  assert.deepEqual([book.book, book.home], [true, false]);
});

test('the boot reaches its final line with the server unreachable, then routes the address', async () => {
  const page = await openPage();
  await page.route(stack().serverOrigin + '/**', (r) => r.abort('connectionrefused'));
  const done = waitForFinalLine(page);
  await page.goto(stack().appUrl + '/?route=%2Fsearch');
  assert.equal(await done, true);
  const state = await page.evaluate(() => ({
    screen: window.AppState.currentScreen,
    boot: document.documentElement.hasAttribute('data-boot-screen'),
    active: document.querySelector('.screen.active').id,
  }));
  assert.deepEqual(state, { screen: 'search', boot: false, active: 'screen-search' });
  await page.close();
});

test('without local storage the store falls back to memory and the page still boots', async () => {
  const page = await openPage();
  await page.addInitScript(() => {
    Object.defineProperty(window, 'localStorage', { get() { throw new DOMException('blocked', 'SecurityError'); } });
  });
  const done = waitForFinalLine(page);
  await page.goto(stack().appUrl + '/');
  assert.equal(await done, true);
  const kept = await page.evaluate(() => {
    window.SafharStateStore.set('probe_key', 'kept');
    return [window.SafharStateStore.adapter.name, window.SafharStateStore.get('probe_key')];
  });
  assert.deepEqual(kept, ['memory', 'kept']);
  const again = waitForFinalLine(page);
  await page.reload();
  await again;
  assert.equal(await page.evaluate(() => window.SafharStateStore.get('probe_key')), null);
  await page.close();
});
