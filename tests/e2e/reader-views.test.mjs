// How the reader shows pages and hands them out, in the browser mode: scroll
// and spread modes, presentation, page images; and, through Chromium itself,
// a real download and a real clipboard.
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import { after, before, describe, test } from 'node:test';

import { startStack } from './harness.mjs';
import * as scenarios from '../scenarios/reader-views-scenarios.mjs';
import { openSettled } from '../scenarios/reader-features-scenarios.mjs';

/** Width and height from a PNG's header. */
function pngSize(bytes) {
  assert.equal(bytes.subarray(1, 4).toString('latin1'), 'PNG');
  return [bytes.readUInt32BE(16), bytes.readUInt32BE(20)];
}

describe('reader views', () => {
  let stack;
  let page;
  let engine;

  before(async () => {
    stack = await startStack({ demo: true });
    page = await stack.newPage('/vlereader/');
    engine = { open: (path) => page.goto(stack.appUrl + path), run: (fn, arg) => page.evaluate(fn, arg) };
  });
  after(async () => stack && stack.stop());

  test('shared: every scroll and spread mode keeps the page and the drawings, and is kept', async () => {
    await scenarios.layoutsKeepThePageAndTheDrawings(engine, { slug: 'tafsir-al-jalalayn' });
  });

  test('shared: presentation shows one page, turns with the keys and leaves with Escape, Back and its button', async () => {
    await scenarios.presentationShowsOnePageAndLeaves(engine, { slug: 'tafsir-al-jalalayn' });
  });

  test('shared: page, crop and book downloads are real files of the right size', async () => {
    await scenarios.pageImagesAreRealImages(engine, { slug: 'al-itqan' });
  });

  test('shared: a refused or missing clipboard and a page not drawn say so', async () => {
    await scenarios.refusedClipboardSaysSo(engine, { slug: 'jami-al-bayan' });
  });

  test('shared: the chrome hides after 4 s and a clean tap brings it back', async () => {
    await scenarios.chromeHidesAndComesBack(engine, { slug: 'tafsir-al-jalalayn' });
  });

  test('the download button saves a PNG of the page through the browser, and copy puts it on the clipboard', async () => {
    await openSettled(engine, '/vlereader/?slug=al-itqan');
    const want = await page.evaluate(() => {
      Sidebar.activateTab('settings');
      const canvas = PdfRenderer.getPageCanvas(ReaderState.currentPage);
      return [canvas.width, canvas.height];
    });
    const [download] = await Promise.all([page.waitForEvent('download'), page.click('#set-page-download')]);
    assert.match(download.suggestedFilename(), / - 1\.png$/);
    assert.deepEqual(pngSize(await readFile(await download.path())), want);

    await page.context().grantPermissions(['clipboard-read', 'clipboard-write'], { origin: stack.appUrl });
    // The chrome hides 4 s after the last touch, closing the sidebar; the download may take longer on a loaded machine.
    await page.evaluate(() => { Features.showChrome(true); ReaderState.openSidebar(); Sidebar.activateTab('settings'); });
    await page.click('#set-page-copy');
    await page.waitForFunction(() => [...document.querySelectorAll('.vl-toast')].some((t) => t.textContent === RL.t('pageCopied')));
    const copied = await page.evaluate(async () => {
      const [item] = await navigator.clipboard.read();
      const bitmap = await createImageBitmap(await item.getType('image/png'));
      return [bitmap.width, bitmap.height];
    });
    assert.deepEqual(copied, want);
  });
});
