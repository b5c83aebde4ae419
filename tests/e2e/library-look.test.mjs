// The library as a reader sees it, in Chromium at 1280×860 against the demo
// library: every component drawn by script is visible when it should be and
// gone when it should not, active states look different, the chrome takes
// clicks after its menus closed, and texts fit their boxes in all three
// languages.
import { test, before, after, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import { startStack } from './harness.mjs';
import { bootedPage } from './library-fake-server.mjs';
import { clearBrowserData } from './library-real-server.mjs';
import { assertNotSeen, assertSeen, lookAt, overflowingTexts, stateStyle } from './visual-checks.mjs';

const VIEWPORT = { width: 1280, height: 860 };
const LANGS = ['en', 'ar', 'ur'];

let h;
before(async () => { h = await startStack({ demo: true }); });
after(async () => { if (h) await h.stop(); });
beforeEach(() => clearBrowserData(h));

async function libraryPage(route = '/?route=%2Flibrary', lang = 'en') {
  const page = await bootedPage(h, route, async (p) => {
    await p.setViewportSize(VIEWPORT);
    await p.addInitScript((l) => { if (!localStorage.getItem('ui_lang')) localStorage.setItem('ui_lang', l); }, lang);
  });
  await page.waitForFunction(() => document.querySelectorAll('#all-books-list-container .book-row').length > 0);
  return page;
}

const ROW = '#all-books-list-container .book-row';

test('the settings dropdown leaves no backdrop behind: the list takes clicks after it closed', async () => {
  const page = await libraryPage();
  await page.click('#navbar-settings-toggle');
  await assertSeen(page, '#settings-dropdown', 'open settings dropdown');
  await page.keyboard.press('Escape');
  await assertNotSeen(page, '#settings-dropdown', 'closed settings dropdown');
  await assertNotSeen(page, '#settings-dropdown-backdrop', 'backdrop of the closed dropdown');

  // Opened and closed by its backdrop this time.
  await page.click('#navbar-settings-toggle');
  await assertSeen(page, '#settings-dropdown-backdrop', 'backdrop while open');
  await page.mouse.click(640, 700);
  await assertNotSeen(page, '#settings-dropdown-backdrop', 'backdrop after an outside click');
  for (const selector of [`${ROW}:nth-child(3) .book-row-title`, `${ROW}:nth-child(3) .book-read-btn`, '#search-input', '#filter-sort']) {
    await assertSeen(page, selector);
  }
  await page.click(`${ROW}:nth-child(3) .book-row-title`);
  await page.waitForFunction(() => new URLSearchParams(location.search).get('route').startsWith('/books/'));
  await page.close();
});

test('display-mode and cover-size buttons are apart, and the active one looks different', async () => {
  const page = await libraryPage();
  await page.click('#navbar-settings-toggle');
  for (const group of ['.display-mode-btn', '.view-options-size-btn']) {
    const boxes = await page.$$eval(group, (buttons) => buttons.map((b) => {
      const r = b.getBoundingClientRect();
      return { left: r.left, right: r.right, width: r.width, text: b.textContent.trim(), active: b.classList.contains('active') };
    }));
    assert.ok(boxes.length >= 2, group);
    for (const box of boxes) assert.ok(box.width > 40, `${group} "${box.text}" is ${box.width}px wide`);
    for (let i = 1; i < boxes.length; i++) assert.ok(boxes[i].left >= boxes[i - 1].right, `${group}: "${boxes[i - 1].text}" and "${boxes[i].text}" overlap`);
    const active = await stateStyle(page, `${group}.active`);
    const inactive = await stateStyle(page, `${group}:not(.active)`);
    assert.notDeepEqual(active, inactive, `${group}: active and inactive look alike`);
  }
  await page.close();
});

test('cover sizes change the drawn thumbnails and grid mode draws cards with aligned actions', async () => {
  const page = await libraryPage();
  const thumb = () => lookAt(page, `${ROW} .book-row-thumb-icon`);
  const large = await thumb();
  await page.evaluate(() => window.applyListViewPrefs({ coverSize: 'compact' }));
  const compact = await thumb();
  assert.ok(compact.width < large.width && compact.height < large.height, `compact ${compact.width}×${compact.height} vs ${large.width}×${large.height}`);
  await page.evaluate(() => window.applyListViewPrefs({ coverSize: 'off' }));
  await assertNotSeen(page, `${ROW} .book-row-thumb-icon`, 'thumbnail with covers off');
  await page.evaluate(() => window.applyListViewPrefs({ coverSize: 'large' }));

  await page.evaluate(() => window.setDisplayMode('grid'));
  await page.waitForSelector('#all-books-list-container .book-card');
  const rowsOfCards = await page.$$eval('#all-books-list-container .book-card', (cards) => {
    const byTop = new Map();
    for (const card of cards.slice(0, 12)) {
      const top = Math.round(card.getBoundingClientRect().top);
      const actions = card.querySelector('.book-card-actions').getBoundingClientRect();
      const author = card.querySelector('.book-card-author-row');
      if (!byTop.has(top)) byTop.set(top, []);
      byTop.get(top).push({ actionsTop: Math.round(actions.top), authorHeight: author ? author.getBoundingClientRect().height : 0,
        authorLine: author ? parseFloat(getComputedStyle(author).lineHeight) || 24 : 0 });
    }
    return [...byTop.values()];
  });
  for (const row of rowsOfCards) {
    assert.equal(new Set(row.map((c) => c.actionsTop)).size, 1, `card actions not aligned: ${JSON.stringify(row)}`);
    for (const card of row) assert.ok(card.authorHeight <= card.authorLine * 1.5, 'the author line wraps');
  }
  await page.evaluate(() => window.setDisplayMode('bar'));
  await page.close();
});

test('rows: about ten per screen, two lines, actions in one aligned column', async () => {
  const page = await libraryPage();
  const rows = await page.$$eval(ROW, (els) => els.map((row) => {
    const box = row.getBoundingClientRect();
    const actions = row.querySelector('.book-row-actions').getBoundingClientRect();
    const title = row.querySelector('.book-row-title').getBoundingClientRect();
    const meta = row.querySelector('.book-row-meta').getBoundingClientRect();
    return { top: box.top, bottom: box.bottom, height: box.height, actionsLeft: actions.left, actionsRight: actions.right,
      titleBottom: title.bottom, metaTop: meta.top, thumbLeft: row.querySelector('.book-row-thumb-icon').getBoundingClientRect().left };
  }));
  const onScreen = rows.filter((r) => r.top >= 0 && r.bottom <= 860);
  assert.ok(onScreen.length >= 9, `${onScreen.length} rows on a 1280×860 screen (row height ${rows[0].height})`);
  assert.equal(new Set(rows.slice(0, 20).map((r) => Math.round(r.actionsLeft))).size, 1, 'action columns start at one x');
  assert.equal(new Set(rows.slice(0, 20).map((r) => Math.round(r.thumbLeft))).size, 1, 'covers aligned');
  for (const r of rows.slice(0, 20)) assert.ok(r.metaTop >= r.titleBottom - 2, 'author line under the title');
  await page.close();
});

test('the More popover is a compact layer: labels beside their icons, Escape closes it', async () => {
  const page = await libraryPage();
  assert.equal(await page.locator(`${ROW} .book-more-popover`).count(), 0, 'rows carry no popover until one opens');
  // A read-later mark that reached the row after it was drawn shows in its popover too.
  await page.$eval(`${ROW}:nth-child(2) .book-readlater-btn`, (button) => button.classList.add('saved'));
  await page.click(`${ROW}:nth-child(2) .book-more-btn`);
  const popover = await assertSeen(page, 'body > .book-more-popover.visible', 'open popover');
  assert.ok(await page.$eval('body > .book-more-popover .book-readlater-btn', (b) => b.classList.contains('saved')), 'the mark copied');
  assert.ok(popover.height < 215, `popover ${popover.height}px tall`);
  const items = await page.$$eval('body > .book-more-popover .book-more-primary', (buttons) => buttons.map((b) => {
    const icon = b.querySelector('svg, i').getBoundingClientRect();
    const label = b.querySelector('.book-more-label').getBoundingClientRect();
    return { iconMiddle: icon.top + icon.height / 2, labelTop: label.top, labelBottom: label.bottom, height: b.getBoundingClientRect().height };
  }));
  assert.equal(items.length, 4, 'read, save, read later, add to list');
  for (const item of items) {
    assert.ok(item.iconMiddle > item.labelTop && item.iconMiddle < item.labelBottom, 'icon on its label\'s line');
    assert.ok(item.height < 48, `item ${item.height}px tall`);
  }
  assert.equal(await page.evaluate(() => window.MobileNav.topLayer()?.name), 'book-actions');
  await page.keyboard.press('Escape');
  await assertNotSeen(page, '.book-more-popover', 'popover after Escape');
  assert.equal(await page.locator(`${ROW}:nth-child(2) .book-more-btn`).getAttribute('aria-expanded'), 'false');
  await page.close();
});

test('the cover preview shows the whole cover inside its frame and drops its spinner', async () => {
  const page = await libraryPage();
  await page.hover(`${ROW}:nth-child(2) .book-row-thumb-icon`);
  await page.waitForFunction(() => {
    const popup = document.getElementById('thumbnail-popup');
    return popup && !popup.hidden && !popup.classList.contains('loading');
  });
  const frame = await assertSeen(page, '#thumbnail-popup', 'cover preview');
  const img = await lookAt(page, '#thumbnail-popup img');
  assert.ok(img.width > 50 && img.height > 50, 'the cover has a size');
  assert.ok(img.left >= frame.left && img.top >= frame.top && img.left + img.width <= frame.left + frame.width + 0.5
    && img.top + img.height <= frame.top + frame.height + 0.5, 'the cover stays inside the preview');
  await assertNotSeen(page, '#thumbnail-popup .thumbnail-popup-spinner', 'spinner after load');
  await page.close();
});

test('script-made components are drawn: modal, skeletons, spinner, end marker, active filter, update banner', async () => {
  // The server names a newer version; the check runs 8 s after start.
  const page = await libraryPage('/?route=%2Flibrary', 'en');
  await page.route(`${h.serverOrigin}/api/app/version`, (route) => route.fulfill({
    status: 200, contentType: 'application/json', headers: { 'Access-Control-Allow-Origin': '*' },
    body: JSON.stringify({ version: '9.9.9', downloadUrl: `${h.serverOrigin}/download/safhar` }),
  }));

  // The markup openModal builds (its structure is checked by the unit tests).
  await page.evaluate(() => document.body.insertAdjacentHTML('beforeend', '<div class="modal-overlay" id="probe-modal">'
    + '<div class="modal-content"><div class="modal-header"><h3>T</h3><button class="modal-close">×</button></div>'
    + '<div class="modal-body">Body</div></div></div>'));
  // Its opening animation fades it in.
  await page.waitForFunction(() => document.querySelector('#probe-modal .modal-content').getAnimations().length === 0);
  await assertSeen(page, '#probe-modal .modal-content', 'generic modal');
  await assertSeen(page, '#probe-modal .modal-close', 'modal close button');
  await page.evaluate(() => document.getElementById('probe-modal').remove());

  await page.evaluate(() => window.showSkeletons('all-books-list-container', 3));
  const skeleton = await assertSeen(page, '#all-books-list-container .skeleton-row', 'skeleton row');
  assert.ok(skeleton.height >= 40, `skeleton row ${skeleton.height}px tall`);
  await assertSeen(page, '#all-books-list-container .skeleton-title', 'skeleton title bar');
  await page.evaluate(() => window.hideSkeletons('all-books-list-container'));

  // Asked right after it is drawn: scrolling to it would page the list, and
  // the list's own paging removes this spinner when it ends.
  await page.waitForFunction(() => !window.AppState.booksLoading);
  const spin = await page.evaluate(() => {
    window.showLoadMoreSpinner('all-books-list-container');
    const svg = document.querySelector('#all-books-list-container > .load-more-spinner svg');
    return { name: getComputedStyle(svg).animationName, running: svg.getAnimations().some((a) => a.playState === 'running') };
  });
  assert.ok(spin.name !== 'none' && spin.running, `the spinner turns (${JSON.stringify(spin)})`);
  await page.evaluate(() => window.hideLoadMoreSpinner('all-books-list-container'));

  // Paging to the end draws the end marker.
  await page.evaluate(async () => { while (!window.AppState.booksExhausted) { await window.loadMoreBooks(); } });
  await page.locator('#all-books-list-container .list-end-marker').scrollIntoViewIfNeeded();
  await assertSeen(page, '#all-books-list-container .list-end-marker', 'end marker');

  await page.evaluate(() => window.scrollTo(0, 0));
  const inactive = await stateStyle(page, '#filter-language');
  await page.selectOption('#filter-language', 'urdu');
  assert.notDeepEqual(await stateStyle(page, '#filter-language'), inactive, 'an active filter looks different');

  await page.waitForSelector('#update-banner', { timeout: 12000 });
  await assertSeen(page, '#update-banner-text', 'update banner text');
  await assertSeen(page, '#update-banner-download', 'update banner download button');
  await assertSeen(page, '#update-banner-later', 'update banner later button');
  await page.click('#update-banner-later');
  await assertNotSeen(page, '#update-banner', 'banner after Later');
  await page.close();
});

test('the search screen is reachable from the chrome, styled, and restores q and sort on reload', async () => {
  const page = await libraryPage();
  await assertSeen(page, '.navbar-search-link', 'search link in the navbar');
  await page.click('.navbar-search-link');
  await page.waitForFunction(() => document.getElementById('screen-search').classList.contains('active'));
  await assertSeen(page, '#dedicated-search-input');
  const menus = await Promise.all(['#dedicated-search-category', '#dedicated-search-sort', '#dedicated-search-lang']
    .map((sel) => assertSeen(page, sel)));
  assert.equal(new Set(menus.map((m) => Math.round(m.top))).size, 1, 'the menus share one line');
  for (const menu of menus) assert.ok(menu.width < 400, `a menu ${menu.width}px wide`);
  assert.ok((await lookAt(page, '.navbar-search-link')).found);
  assert.notDeepEqual(await stateStyle(page, '.navbar-search-link'), await stateStyle(page, '.nav-link[href="/library"]'),
    'the search link is marked as the current screen');

  await page.fill('#dedicated-search-input', 'شرح');
  await page.selectOption('#dedicated-search-sort', 'title-asc');
  await page.waitForFunction(() => document.querySelectorAll('#dedicated-search-results .book-row').length > 0);
  await page.reload();
  await page.waitForFunction(() => document.getElementById('dedicated-search-input').value === 'شرح'
    && document.getElementById('dedicated-search-sort').value === 'title-asc'
    && document.querySelectorAll('#dedicated-search-results .book-row').length > 0);
  const address = new URLSearchParams(await page.evaluate(() => location.search));
  assert.equal(address.get('q'), 'شرح');
  assert.equal(address.get('sort'), 'title-asc');
  await page.close();
});

for (const lang of LANGS) {
  test(`no text overflows its box in ${lang}; toolbar labels are in ${lang}`, async () => {
    const page = await libraryPage('/?route=%2Flibrary', lang);
    await page.click('#navbar-settings-toggle');
    const checked = '.nav-link, .segmented-item, .reading-queue-btn, .filter-select, .theme-toggle-btn, .lang-btn, '
      + '.display-mode-btn, .view-options-size-btn, .book-read-btn, .library-books-total-count, .book-row-lang';
    assert.deepEqual(await overflowingTexts(page, checked), []);
    await page.keyboard.press('Escape');
    const label = await page.evaluate(() => document.getElementById('filter-sort').getAttribute('aria-label'));
    assert.equal(label, await page.evaluate(() => window.t('filter.sort')));
    const menu = await page.evaluate(() => {
      const select = document.getElementById('filter-century');
      const probe = document.createElement('span');
      probe.style.cssText = `position:absolute;visibility:hidden;white-space:pre;font:${getComputedStyle(select).font}`;
      probe.textContent = select.options[select.selectedIndex].textContent;
      document.body.appendChild(probe);
      const text = probe.getBoundingClientRect().width;
      probe.remove();
      return { text, box: select.clientWidth };
    });
    assert.ok(menu.text < menu.box, `the century menu cuts its label (${menu.text} > ${menu.box})`);
    await page.close();
  });
}

test('a language switch draws the list, count and labels again in place', async () => {
  const page = await libraryPage();
  await page.evaluate(() => window.scrollTo(0, 600));
  await page.waitForTimeout(100);
  // The reader's place: the row in the middle of the window.
  const anchorOf = () => page.evaluate(() => {
    const row = document.elementFromPoint(640, innerHeight / 2).closest('.book-row');
    return { id: row.getAttribute('data-book-id'), title: row.querySelector('.book-row-title').textContent };
  });
  const before = await anchorOf();
  for (const [lang, script] of [['ur', /[\u0600-\u06FF]/], ['ar', /[\u0600-\u06FF]/], ['en', /[A-Za-z]/]]) {
    await page.evaluate((l) => window.setLanguage(l), lang);
    const after = await anchorOf();
    assert.equal(after.id, before.id, `the row in the middle stays after switching to ${lang}`);
    const state = await page.evaluate(() => ({
      count: document.getElementById('library-books-total-count').textContent,
      expectedCount: window.tCount('books.totalCount', window.AppState.booksTotal, { count: window.AppState.booksTotal.toLocaleString('en-US') }),
      titles: [...document.querySelectorAll('#all-books-list-container .book-row-title')].slice(0, 5).map((a) => a.textContent),
      lang: document.documentElement.lang,
    }));
    assert.equal(state.lang, lang);
    assert.equal(state.count, state.expectedCount);
    if (lang === 'en') assert.equal(after.title, before.title, 'back in English the same English title');
    assert.ok(state.titles.every((title) => script.test(title)), `${lang} titles: ${state.titles.join(' | ')}`);
  }
  await page.close();
});

test('read later without a signed-in reader asks to sign in, sends nothing and stays usable', async () => {
  const page = await libraryPage();
  const sent = [];
  page.on('request', (r) => { if (new URL(r.url()).pathname.startsWith('/api/lists')) sent.push(r.url()); });
  await page.click(`${ROW}:nth-child(1) > .book-row-actions > .book-readlater-btn`);
  await page.waitForFunction(() => document.querySelector('#global-toast-container .toast-message'));
  assert.equal(await page.textContent('#global-toast-container .toast-message'), await page.evaluate(() => window.t('readingLists.loginRequired')));
  await assertSeen(page, '#global-toast-container .toast-message', 'toast');
  await page.waitForFunction(() => document.getElementById('user-auth-modal').style.display !== 'none');
  await page.evaluate(() => window.closeAuthModal());
  for (const selector of [`${ROW}:nth-child(1) > .book-row-actions > .book-read-btn`, `${ROW}:nth-child(1) > .book-row-actions > .book-readlater-btn`]) {
    assert.equal(await page.locator(selector).isDisabled(), false, selector);
  }
  assert.deepEqual(sent, []);
  await page.close();
});

test('first paint of the search route shows no library tab strip or search panel', async () => {
  const page = await h.context.newPage();
  await page.setViewportSize(VIEWPORT);
  // Without the application script the boot state alone paints the page.
  await page.route('**/app.js', (route) => route.fulfill({ status: 200, contentType: 'text/javascript', body: '' }));
  await page.goto(h.appUrl + '/?route=%2Fsearch');
  await assertNotSeen(page, '#library-tabs-bar', 'tab strip on /search');
  await assertNotSeen(page, '#search-filter-panel', 'search panel on /search');
  await assertSeen(page, '#dedicated-search-input', 'search box on /search');
  await page.close();
});

test('every icon the screens name is drawn: none left as a placeholder, none missing from the icon library', async () => {
  const missing = [];
  const watch = (page) => page.on('console', (msg) => { if (/icon name was not found/.test(msg.text())) missing.push(msg.text()); });
  const placeholders = (page) => page.$$eval('i[data-lucide]', (els) => els.map((el) => el.getAttribute('data-lucide')));
  const page = await libraryPage();
  watch(page);
  await page.click(`${ROW}:nth-child(2) .book-more-btn`);
  await page.keyboard.press('Escape');
  await page.click('#navbar-settings-toggle');
  await page.click('.display-mode-btn[data-mode="grid"]');
  await page.waitForFunction(() => document.querySelector('#all-books-list-container .book-row, #all-books-list-container .book-card'));
  assert.deepEqual(await placeholders(page), [], 'library');
  for (const route of ['/?route=%2Fsearch', '/vlereader/?slug=tafsir-al-jalalayn&page=1']) {
    await page.goto(h.appUrl + route);
    await page.waitForLoadState('load');
    // The main page draws its last icons when start-up ends.
    if (!route.startsWith('/vlereader/')) await page.waitForFunction(() => window.__safharInitDone, null, { timeout: 30000 });
    await page.waitForTimeout(300);
    assert.deepEqual(await placeholders(page), [], route);
  }
  assert.deepEqual(missing, []);
  await page.close();
});
