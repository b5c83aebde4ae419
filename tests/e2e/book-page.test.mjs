// The book page, the volume picker and saving books for offline reading, in the
// browser mode against the reference server and its demo library: real files
// streamed through the real bridge into the real book directory.
import assert from 'node:assert/strict';
import crypto from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';

import { startStack } from './harness.mjs';
import { assertSeen } from './visual-checks.mjs';
import { bookPageSavesAndRemoves } from '../scenarios/book-page-scenarios.mjs';

const sha = (file) => crypto.createHash('sha256').update(fs.readFileSync(file)).digest('hex');

let stack;
let page;
let single; // a one-volume demo work { id, slug, title }
let multi; // a work of several volumes

async function workWithVolumes(wanted) {
  const list = await (await fetch(`${stack.serverUrl}/api/works?limit=100`)).json();
  const works = Array.isArray(list) ? list : list.works || list.data || [];
  for (const w of works) {
    const body = await (await fetch(`${stack.serverUrl}/api/works/${encodeURIComponent(w.slug)}`)).json();
    const work = body.work || body;
    const volumes = work.volumes || [];
    if (wanted(volumes.length) && volumes.every((v) => v.b2_key)) return { id: String(work.work_id), slug: work.slug, title: work.title_latin || work.title_arabic, volumes };
  }
  throw new Error('no such demo work');
}

/** Opens a book page and waits for it to be drawn. */
async function openBookPage(slug) {
  await page.evaluate((s) => window.navigateToPath('/books/' + encodeURIComponent(s)), slug);
  await page.waitForFunction(() => document.querySelector('#book-page-content .book-page:not(.book-page-loading)'));
}

/** Records the toasts and the progress values the button shows. */
async function watch() {
  await page.evaluate(() => {
    window.__toasts = [];
    const original = window.__originalToast || window.showToast;
    window.__originalToast = original;
    window.showToast = (message, type) => { window.__toasts.push([message, type]); return original(message, type); };
    window.__progress = [];
    window.__progressWatch?.disconnect();
    window.__progressWatch = new MutationObserver((changes) => {
      for (const c of changes) {
        const value = c.target.style.getPropertyValue('--progress');
        if (value && c.target.classList.contains('downloading')) window.__progress.push(Number(value));
      }
    });
    window.__progressWatch.observe(document.body, { attributes: true, attributeFilter: ['style'], subtree: true });
  });
}

const toasts = () => page.evaluate(() => window.__toasts);
const text = (key, vars) => page.evaluate(([k, v]) => window.t(k, v), [key, vars]);

async function waitForToast(key, vars) {
  const wanted = await text(key, vars);
  await page.waitForFunction((w) => window.__toasts.some(([m]) => m === w), wanted, { timeout: 20000 });
}

before(async () => {
  stack = await startStack({ demo: true, linkedDataHome: true });
  single = await workWithVolumes((n) => n === 1);
  multi = await workWithVolumes((n) => n >= 3);
  page = await stack.newPage('/?route=%2Flibrary');
  await page.setViewportSize({ width: 1280, height: 860 });
  await page.waitForFunction(() => window.storageManager && window.storageManager.isReady, null, { timeout: 20000 });
  // Start-up routes once more at its end and would redraw a book page opened before.
  await page.waitForFunction(() => window.__safharInitDone, null, { timeout: 30000 });
});
after(async () => stack && stack.stop());

describe('book page', () => {
  test('shows the work: cover, title, author, details and actions, all visible', async () => {
    await openBookPage(single.slug);
    assert.equal(await page.textContent('#book-page-title'), single.title);
    for (const selector of ['#book-page-title', '#book-page-read', '#book-page-offline', '#book-page-readlater', '.book-page-meta']) {
      await assertSeen(page, selector, selector);
    }
    const rows = await page.$$eval('.book-page-meta dt', (dts) => dts.map((d) => d.textContent));
    assert.ok(rows.includes(await text('filter.category')), rows.join(', '));
  });

  test('a multi-volume work lists its volumes; the picker reads one and saves the chosen ones', async () => {
    await openBookPage(multi.slug);
    assert.equal(await page.locator('.book-page-volumes li').count(), multi.volumes.length);
    await watch();
    await page.click('#book-page-offline');
    await page.waitForFunction(() => document.querySelector('#volume-picker-modal .modal-content').getAnimations().length === 0);
    await assertSeen(page, '#volume-picker-modal .modal-content', 'picker');
    const boxes = page.locator('#picker-volumes-list input[data-volume-number]');
    assert.equal(await boxes.count(), multi.volumes.length);
    // Keep volumes 1 and 2 only.
    for (let i = 2; i < multi.volumes.length; i++) await boxes.nth(i).uncheck();
    assert.equal(await page.isChecked('#picker-select-all'), false);
    assert.equal(await page.textContent('#picker-save-selected'), await text('opfs.downloadSelected', { count: 2 }));
    await page.click('#picker-save-selected');
    await waitForToast('opfs.saveSuccess');
    const numbers = multi.volumes.slice(0, 2).map((v) => v.volume_number);
    assert.deepEqual(fs.readdirSync(stack.bookDir).filter((n) => n.startsWith(multi.id + '_')).sort(), numbers.map((n) => `${multi.id}_v${n}.pdf`));
    const listed = await page.evaluate(async (id) => (await window.storageManager.listOfflineBooks()).find((b) => b.bookId === id), multi.id);
    assert.deepEqual(listed.savedVolumeNumbers, numbers);
    assert.equal(await page.getAttribute('#book-page-offline', 'class').then((c) => c.includes('cached')), true);

    // Removing one volume keeps the other.
    await page.evaluate((id) => window.handleRemoveOffline(id), `${multi.id}_v${numbers[1]}`);
    assert.deepEqual(fs.readdirSync(stack.bookDir).filter((n) => n.startsWith(multi.id + '_')), [`${multi.id}_v${numbers[0]}.pdf`]);
  });

  test('markup in title, author and description shows as text; an unknown slug shows the not-found state', async () => {
    const hostile = '<img src=x onerror="window.__pwned=1">';
    await page.route((url) => url.pathname === '/api/works/hostile-book', (route) => route.fulfill({
      status: 200, contentType: 'application/json',
      body: JSON.stringify({ work: { work_id: 999001, slug: 'hostile-book', title_arabic: hostile, author_name: hostile, description: hostile, volumes: [] } }),
    }));
    await openBookPage('hostile-book');
    assert.equal(await page.textContent('#book-page-title'), hostile);
    assert.equal(await page.textContent('.book-page-description'), hostile);
    assert.equal(await page.locator('#book-page-content img:not(.book-page-cover)').count(), 0);
    assert.equal(await page.evaluate(() => window.__pwned), undefined);

    await openBookPage('no-such-book-anywhere');
    assert.equal(await page.textContent('.book-page-not-found h2'), await text('book.notFound'));
    await assertSeen(page, '.book-page-not-found a[href="/library"]', 'library link');
  });
});

describe('saving a book', () => {
  test('shared: the book page saves a book through the host\'s download and removes it', async () => {
    await bookPageSavesAndRemoves({ open: (p) => page.goto(stack.appUrl + p), run: (fn, arg) => page.evaluate(fn, arg) },
      { slug: single.slug, id: single.id, bookDir: stack.bookDir });
  });

  test('the save shows real progress on its button, marks every button of the book saved, and removes again', async () => {
    await openBookPage(single.slug);
    await watch();
    await page.click('#book-page-offline');
    await waitForToast('opfs.saveSuccess');
    const progress = await page.evaluate(() => window.__progress);
    assert.ok(progress.length >= 2 && progress.at(-1) === 100 && progress.every((p, i) => i === 0 || p >= progress[i - 1]), `progress ${progress}`);
    const file = path.join(stack.bookDir, `${single.id}.pdf`);
    assert.ok(fs.statSync(file).size > 0);
    assert.equal(await page.getAttribute('#book-page-offline', 'title'), await text('book.opfsRemoveTitle'));
    assert.equal(await page.textContent('#book-page-offline span'), await text('book.opfsSavedTitle'));
    assert.ok(await page.evaluate((id) => window._opfsCachedIds.has(id), single.id));

    // Every list draws it saved.
    await page.evaluate(() => window.navigateToPath('/library'));
    await page.waitForFunction((id) => document.querySelector(`#all-books-list-container [data-book-id="${id}"] .book-opfs-btn.cached`)
      || !document.querySelector(`#all-books-list-container [data-book-id="${id}"]`), single.id);

    await openBookPage(single.slug);
    await page.click('#book-page-offline');
    await waitForToast('opfs.removeSuccess');
    assert.equal(fs.existsSync(file), false);
    assert.equal(await page.evaluate((id) => window._opfsCachedIds.has(id), single.id), false);
    assert.equal(await page.textContent('#book-page-offline span'), await text('filter.colOffline'));
  });

  test('faults end with their message, leave no partial file and keep an earlier saved copy', async () => {
    await openBookPage(single.slug);
    await watch();
    await page.click('#book-page-offline');
    await waitForToast('opfs.saveSuccess');
    const file = path.join(stack.bookDir, `${single.id}.pdf`);
    const before = sha(file);
    const saveAgain = (record) => page.evaluate(async ([id, r]) => {
      const button = document.createElement('button');
      await window.handleSaveOffline(id, r, button);
      return button.className;
    }, [single.id, record]);

    // The host fetches the file itself; a missing file answers 404.
    const missing = `${stack.serverUrl}/cdn/no-such-file-${Date.now()}.pdf`;
    await watch();
    // The book is still saved, so the button that tried shows it saved.
    assert.equal(await saveAgain({ pdf_url: missing, title: 'again' }), 'cached');
    assert.deepEqual((await toasts()).map(([, type]) => type), ['error']);
    assert.equal(sha(file), before, 'the saved copy is intact');
    assert.deepEqual(fs.readdirSync(stack.bookDir).filter((n) => n.endsWith('.part')), [], 'no partial file');
    assert.ok(await page.evaluate((id) => window._opfsCachedIds.has(id) && !!window.storageManager.index.lookup(id), single.id));

    // The book directory refuses the write: the partial file's place is taken by a folder.
    const blocker = path.join(stack.bookDir, `${single.id}.pdf.part`);
    fs.mkdirSync(blocker);
    await watch();
    await saveAgain({ slug: single.slug, title: 'again' });
    fs.rmSync(blocker, { recursive: true, force: true });
    assert.ok((await toasts()).some(([, type]) => type === 'error'), 'write refused');
    assert.equal(sha(file), before, 'write refused: the saved copy is intact');
    await page.evaluate((id) => window.handleRemoveOffline(id), single.id);
  });

  test('a second save of a book being saved says so; a save can be cancelled and leaves nothing behind', async () => {
    // The file's address is held back, so the save is still running when its button is clicked again.
    const filePath = `/api/works/${single.slug}/pdf`;
    let release;
    const held = new Promise((resolve) => { release = resolve; });
    await page.route((u) => u.pathname === filePath, async (route) => { await held; await route.continue().catch(() => {}); });
    await openBookPage(single.slug);
    await watch();
    await page.click('#book-page-offline');
    await page.waitForSelector('#book-page-offline.downloading');
    // Meanwhile a row of the same book starts a second save.
    await page.evaluate(([id, slug]) => window.handleSaveOffline(id, { slug }, document.createElement('button')), [single.id, single.slug]);
    await waitForToast('opfs.alreadySaving');
    assert.equal(await page.isDisabled('#book-page-offline'), false, 'a running save can be clicked to cancel');
    await page.click('#book-page-offline');
    release();
    await waitForToast('opfs.saveCancelled');
    await page.unroute((u) => u.pathname === filePath);
    assert.deepEqual(fs.readdirSync(stack.bookDir).filter((n) => n.startsWith(single.id + '.')), []);
    assert.equal(await page.evaluate((id) => window._opfsCachedIds.has(id), single.id), false);
    assert.equal(await page.getAttribute('#book-page-offline', 'class').then((c) => c.includes('downloading') || c.includes('cached')), false);
  });

  test('with the server stopped, a saved book still opens from the device', async () => {
    await openBookPage(single.slug);
    await watch();
    await page.click('#book-page-offline');
    await waitForToast('opfs.saveSuccess');
    // The device's catalogue holds the work once its first sync has run (the
    // page starts it 4 s after it starts); until then the page can only draw
    // the saved-book index's record, which has the Arabic title alone.
    for (let tries = 0; !(await page.evaluate(async (id) => Boolean(window.catalogStore?.ready && (await window.catalogStore.getWorks([Number(id)]))[0]), single.id)); tries++) {
      assert.ok(tries < 300, 'the catalogue did not sync the work');
      await new Promise((r) => setTimeout(r, 100));
    }
    await stack.stopServer();
    // The book page comes from the device.
    await openBookPage(single.slug);
    assert.equal(await page.textContent('#book-page-title'), single.title);
    // And the book itself.
    // Saving another book fails cleanly: nothing left behind.
    await watch();
    await page.evaluate(([id, slug]) => window.handleSaveOffline(id, { slug }, document.createElement('button')), [multi.id, multi.slug]);
    await page.waitForFunction(() => window.__toasts.some(([, type]) => type === 'error'));
    assert.deepEqual(fs.readdirSync(stack.bookDir).filter((n) => n.endsWith('.part')), []);
    // And the saved book itself opens.
    await page.goto(`${stack.appUrl}/vlereader/?opfs=${encodeURIComponent(single.id)}`);
    await page.waitForFunction(() => document.querySelector('canvas') && document.querySelector('canvas').width > 0, null, { timeout: 30000 });
  });
});
