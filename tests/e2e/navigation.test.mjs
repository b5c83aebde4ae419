// Router, layers, chrome and the update banner in Chromium.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { FINAL_LINE, useOfflineStack } from './offline-stack.mjs';

const { stack, openPage, bootedPage } = useOfflineStack();

const address = (page) => page.evaluate(() => location.pathname + location.search);
const screenOf = (page) => page.evaluate(() => window.AppState.currentScreen);
const dropdownOpen = (page) => page.evaluate(() => document.getElementById('settings-dropdown').classList.contains('open'));

test('showScreen("home") shows the library at /library; routes travel in the query', async () => {
  const page = await bootedPage('/');
  await page.evaluate(() => window.showScreen('home'));
  assert.equal(await screenOf(page), 'library');
  assert.equal(await address(page), '/?route=%2Flibrary');
  await page.evaluate(() => window.navigateToPath('/library/authors'));
  assert.equal(await address(page), '/?route=%2Flibrary%2Fauthors');
  await page.close();
});

test('Back closes the settings dropdown first, then goes to the previous screen', async () => {
  const page = await bootedPage('/');
  await page.evaluate(() => window.showScreen('search'));
  await page.click('#navbar-settings-toggle');
  assert.equal(await dropdownOpen(page), true);
  await page.waitForFunction(() => history.state && history.state.mobileNavLayer === true);
  await page.evaluate(() => history.back());
  await page.waitForFunction(() => !document.getElementById('settings-dropdown').classList.contains('open'));
  await page.waitForTimeout(300);
  assert.equal(await screenOf(page), 'search');
  assert.equal(await address(page), '/?route=%2Fsearch');
  await page.evaluate(() => history.back());
  await page.waitForFunction(() => window.AppState.currentScreen === 'library');
  await page.close();
});

test('closing the dropdown by a click takes back its history entry without routing', async () => {
  const page = await bootedPage('/');
  await page.evaluate(() => window.showScreen('search'));
  const length = await page.evaluate(() => history.length);
  await page.click('#navbar-settings-toggle');
  await page.waitForFunction(() => history.state && history.state.mobileNavLayer === true);
  await page.click('#settings-dropdown-backdrop');
  await page.waitForFunction(() => !(history.state && history.state.mobileNavLayer));
  await page.waitForTimeout(300);
  assert.equal(await screenOf(page), 'search');
  assert.equal(await dropdownOpen(page), false);
  assert.equal(await page.evaluate(() => history.length), length + 1, 'the layer entry stays forward of the current one');
  await page.close();
});

test('Escape closes the sign-in modal before the settings dropdown', async () => {
  const page = await bootedPage('/');
  await page.click('#navbar-settings-toggle');
  await page.evaluate(() => {
    const modal = document.getElementById('user-auth-modal');
    Object.assign(modal.style, { display: 'flex', position: 'fixed', inset: '0', minWidth: '10px', minHeight: '10px' });
  });
  await page.keyboard.press('Escape');
  const afterFirst = await page.evaluate(() => [getComputedStyle(document.getElementById('user-auth-modal')).display, document.getElementById('settings-dropdown').classList.contains('open')]);
  assert.deepEqual(afterFirst, ['none', true]);
  await page.keyboard.press('Escape');
  assert.equal(await dropdownOpen(page), false);
  await page.close();
});

test('legacy reader routes send the document to the reader', async () => {
  const cases = [
    ['/reader/abc/page/12', '/vlereader/?slug=abc&page=12'],
    ['/reader/abc/7', '/vlereader/?slug=abc&page=7'],
  ];
  for (const [routePath, expected] of cases) {
    const page = await bootedPage('/');
    await Promise.all([
      page.waitForURL((url) => url.pathname + url.search === expected),
      page.evaluate((p) => window.navigateToPath(p), routePath),
    ]);
    await page.close();
  }
  const page = await bootedPage('/');
  await page.evaluate(() => window.navigateToPath('/reader'));
  assert.equal(await address(page), '/?route=%2Flibrary');
  await page.close();
});

test('the split handle is clamped to 180–500 px and its width survives a reload', async () => {
  const showSplit = () => {
    const view = document.getElementById('lib-view-authors');
    view.style.display = 'block';
    const container = view.querySelector('.split-layout-container');
    Object.assign(container.style, { display: 'flex', width: '900px', height: '200px' });
    Object.assign(view.querySelector('.split-resize-handle').style, { width: '10px', height: '200px', background: '#000' });
    return getComputedStyle(container).getPropertyValue('--split-sidebar-width').trim();
  };
  const page = await bootedPage('/?route=%2Flibrary%2Fauthors');
  await page.evaluate(showSplit);
  const box = await page.locator('#lib-view-authors .split-resize-handle').boundingBox();
  const y = box.y + box.height / 2;
  await page.mouse.move(box.x + 5, y);
  await page.mouse.down();
  await page.mouse.move(box.x - 2000, y);
  assert.equal(await page.evaluate(() => document.querySelector('#lib-view-authors .split-layout-container').style.getPropertyValue('--split-sidebar-width')), '500px');
  await page.mouse.move(box.x + 2000, y);
  await page.mouse.up();
  assert.equal(await page.evaluate(() => localStorage.getItem('split-sidebar-width')), '180');
  await page.reload();
  await page.waitForFunction(() => document.querySelector('#lib-view-authors .split-layout-container').style.getPropertyValue('--split-sidebar-width') !== '');
  assert.equal(await page.evaluate(showSplit), '180px');
  await page.close();
});

test('a second toast replaces the first and gets its own full duration', async () => {
  const page = await bootedPage('/');
  await page.evaluate(() => window.showToast('first', 'info', 400));
  await page.waitForTimeout(200);
  await page.evaluate(() => window.showToast('second', 'success', 1000));
  const toasts = () => page.evaluate(() => Array.from(document.querySelectorAll('#global-toast-container .toast-message')).map((t) => `${t.textContent}|${t.className}`));
  assert.deepEqual(await toasts(), ['second|toast-message toast-success toast-visible']);
  await page.waitForTimeout(500);
  assert.deepEqual(await toasts(), ['second|toast-message toast-success toast-visible'], 'the first toast timer was cancelled');
  await page.waitForTimeout(900);
  assert.deepEqual(await toasts(), [], 'hidden after its duration and removed 300 ms later');
  await page.close();
});

test('only plain in-page links are intercepted', async () => {
  const page = await bootedPage('/');
  const results = await page.evaluate(() => {
    const seen = [];
    // Runs right after the router's own document listener, before the host's link script.
    document.addEventListener('click', (e) => { seen.push(e.defaultPrevented); e.preventDefault(); });
    const links = [
      ['/api/pdf?key=x', {}],
      ['/search', { target: '_blank' }],
      ['/search', { rel: 'noopener external' }],
      ['/search', { download: '' }],
      ['/download/setup.exe', {}],
      ['https://example.org/x', {}],
      ['/search', {}],
    ];
    for (const [href, attrs] of links) {
      const a = document.createElement('a');
      a.href = href;
      a.textContent = 'x';
      for (const [k, v] of Object.entries(attrs)) a.setAttribute(k, v);
      document.body.appendChild(a);
      a.click();
    }
    return seen;
  });
  assert.deepEqual(results, [false, false, false, false, false, false, true]);
  assert.equal(await screenOf(page), 'search');
  assert.equal(await address(page), '/?route=%2Fsearch');
  await page.close();
});

test('the update banner is offered for 1.0.10 and silenced by Later until 1.0.11', async () => {
  let version = '1.0.10';
  const page = await openPage();
  await page.clock.install();
  await page.route(stack().serverOrigin + '/api/app/version', (r) => r.fulfill({
    status: 200,
    headers: { 'access-control-allow-origin': '*' },
    contentType: 'application/json',
    body: JSON.stringify({ version, downloadUrl: stack().serverOrigin + '/download/safhar.exe' }),
  }));
  const boot = async () => {
    const done = new Promise((resolve) => page.on('console', (m) => { if (m.text() === FINAL_LINE) resolve(); }));
    await page.goto(stack().appUrl + '/');
    await done;
    await page.clock.fastForward(8500);
  };
  await boot();
  await page.waitForSelector('#update-banner');
  assert.match(await page.textContent('#update-banner-text'), /1\.0\.10/);
  assert.equal(await page.evaluate(() => document.body.firstElementChild.id), 'update-banner');
  await page.click('#update-banner-download');
  const downloadUrl = stack().serverOrigin + '/download/safhar.exe';
  for (let i = 0; i < 50 && !stack().opened().includes(downloadUrl); i += 1) await new Promise((r) => setTimeout(r, 100));
  assert.deepEqual(stack().opened(), [downloadUrl], 'Download goes to the system browser through the host');
  assert.notEqual(await page.$('#update-banner'), null, 'the banner stays after Download');
  await page.click('#update-banner-later');
  assert.equal(await page.$('#update-banner'), null);
  assert.equal(await page.evaluate(() => localStorage.getItem('update_dismissed_version')), '1.0.10');

  await boot();
  await page.waitForTimeout(300);
  assert.equal(await page.$('#update-banner'), null, 'the dismissed version is not offered again');

  version = '1.0.11';
  await boot();
  await page.waitForSelector('#update-banner');
  assert.match(await page.textContent('#update-banner-text'), /1\.0\.11/);
  await page.close();
});
