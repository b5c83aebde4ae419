// The reader's chrome in the browser mode: contents from a printed index, the
// scanned-copy message, embedded outlines, keys in both directions of the
// interface, the page field, hostile outlines and lazy thumbnails.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';

import { startStack } from './harness.mjs';
import { ROOT } from '../support/paths.mjs';
import * as chrome from '../scenarios/reader-chrome-scenarios.mjs';

const printed = JSON.parse(readFileSync(join(ROOT, 'var/demo/printed-lines.json'), 'utf8'));

describe('reader chrome', () => {
  let stack;
  let page;
  let engine;

  before(async () => {
    stack = await startStack({ demo: true });
    page = await stack.newPage('/vlereader/');
    engine = { open: (path) => page.goto(stack.appUrl + path), run: (fn, arg) => page.evaluate(fn, arg) };
  });
  after(async () => stack && stack.stop());

  test('shared: a printed index becomes the contents, opened by itself; an entry goes to its page', async () => {
    await chrome.printedIndexBecomesContents(engine, { slug: 'al-itqan', titles: printed['books/al-itqan/book.pdf'].contents });
  });

  test('shared: a scan shows the scanned-copy message; an embedded outline is used unchanged', async () => {
    await chrome.scanAndOutlineContents(engine, { scanSlug: 'bulugh-al-maram', outlineSlug: 'tafsir-ibn-kathir' });
  });

  test('shared: keys and the page field, right to left and left to right', async () => {
    assert.equal(await chrome.keysAndPageField(engine, { slug: 'al-itqan' }), 'rtl');
    await page.evaluate(() => localStorage.setItem('ui_lang', 'en'));
    try {
      assert.equal(await chrome.keysAndPageField(engine, { slug: 'al-itqan' }), 'ltr');
    } finally {
      await page.evaluate(() => localStorage.removeItem('ui_lang'));
    }
  });

  test('real key presses: arrows in the page field type, Ctrl+= zooms the pages and not the window', async () => {
    await page.goto(`${stack.appUrl}/vlereader/?slug=al-itqan`);
    await page.waitForFunction(() => ReaderState.pdfDocument && !Toolbar.fitPending && PdfRenderer.isSettled(), null, { timeout: 30000 });
    await page.evaluate(() => Toolbar._goToPage(2));
    await page.click('#page-input');
    await page.keyboard.press('ArrowRight');
    await page.keyboard.press('ArrowLeft');
    assert.equal(await page.evaluate(() => ReaderState.currentPage), 2);
    await page.click('#viewer-container', { position: { x: 5, y: 5 } });
    await page.keyboard.press('ArrowLeft');
    assert.equal(await page.evaluate(() => ReaderState.currentPage), 1);
    const zoom = await page.evaluate(() => ReaderState.zoom);
    await page.keyboard.press('Control+=');
    assert.deepEqual(await page.evaluate(() => [ReaderState.zoom, Toolbar.fitMode]), [zoom + 0.25, 'free']);
  });

  test('hostile outlines: a cycle, 100,000 entries, bad destinations and markup neither hang nor inject', async () => {
    const result = await chrome.hostileOutlinesAreSafe(engine, { slug: 'al-itqan' });
    assert.ok(result.longestGap < 1000, `the page kept answering (longest pause ${result.longestGap.toFixed(0)} ms, ${result.ms.toFixed(0)} ms in all)`);
  });

  test('shared: thumbnails of the 506-page book are drawn only near view, once, at their size', async () => {
    await chrome.thumbnailsDrawNearView(engine, { slug: 'jami-al-bayan' });
  });

  test('the reading bar and the top bar are visible and not covered once a book is shown', async () => {
    await page.goto(`${stack.appUrl}/vlereader/?slug=al-itqan`);
    await page.waitForFunction(() => ReaderState.pdfDocument && !Toolbar.fitPending, null, { timeout: 30000 });
    // The bars may still be settling (a toast fading, the sidebar closing), so
    // the check polls briefly and names whatever covers a control if it fails.
    const ids = ['btn-first-page', 'page-input', 'btn-last-page', 'btn-back-library', 'btn-sidebar-toggle', 'btn-zoom-in', 'zoom-label', 'btn-close-reader'];
    const covered = () => page.evaluate((list) => list.map((id) => {
      const el = document.getElementById(id);
      const r = el.getBoundingClientRect();
      const hit = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
      const ok = r.width > 10 && r.height > 10 && (hit === el || el.contains(hit));
      return ok ? null : `${id} (${Math.round(r.width)}×${Math.round(r.height)} at ${Math.round(r.left)},${Math.round(r.top)}; hit ${hit ? hit.tagName + '#' + hit.id + '.' + hit.className : 'nothing'})`;
    }).filter(Boolean), ids);
    let problems = await covered();
    for (let i = 0; i < 25 && problems.length; i++) {
      await new Promise((r) => setTimeout(r, 200));
      problems = await covered();
    }
    assert.deepEqual(problems, []);
  });
});
