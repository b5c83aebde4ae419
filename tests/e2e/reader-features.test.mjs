// What a reader adds to a book, in the browser mode: annotations through zoom,
// rotation, reload and tabs; hostile stored data; full storage; the saved
// copy read offline.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import { startStack } from './harness.mjs';
import * as scenarios from '../scenarios/reader-features-scenarios.mjs';

async function bookUrl(stack, slug) {
  const answer = await (await fetch(`${stack.serverUrl}/api/works/${slug}/pdf`)).json();
  return answer.url || answer.proxy_url;
}

describe('reader features', () => {
  let stack;
  let page;
  let engine;

  before(async () => {
    stack = await startStack({ demo: true });
    page = await stack.newPage('/vlereader/');
    engine = { open: (path) => page.goto(stack.appUrl + path), run: (fn, arg) => page.evaluate(fn, arg), stopServer: () => stack.stopServer() };
  });
  after(async () => stack && stack.stop());

  test('shared: annotations, bookmarks, notes and the position survive zoom, rotation, reload and tabs', async () => {
    await scenarios.readerAdditionsSurvive(engine, { slug: 'tafsir-al-jalalayn', otherSlug: 'al-itqan' });
  });

  test('shared: hostile stored data is cut, kept as text or ignored', async () => {
    await scenarios.hostileStoredDataIsHarmless(engine, { slug: 'al-itqan' });
  });

  test('shared: full storage says so and loses nothing stored', async () => {
    await scenarios.fullStorageSaysSoAndKeepsWhatIsStored(engine, { slug: 'al-itqan' });
  });

  test('the info section lists the document\'s properties, visible in the settings pane', async () => {
    await scenarios.openSettled(engine, '/vlereader/?slug=al-itqan');
    await page.waitForFunction(() => document.getElementById('vl-info-producer')?.textContent !== '—', null, { timeout: 15000 });
    const info = await page.evaluate(async () => {
      Sidebar.activateTab('settings');
      const value = document.getElementById('vl-info-version');
      const box = value.getBoundingClientRect();
      return {
        label: document.getElementById('vl-info-version-label').textContent,
        version: value.textContent,
        producer: document.getElementById('vl-info-producer').textContent,
        filename: document.getElementById('vl-info-filename').textContent,
        visible: box.width > 0 && box.height > 0 && getComputedStyle(value).visibility === 'visible',
      };
    });
    assert.equal(info.label, 'إصدار PDF');
    assert.match(info.version, /^1\.\d$/);
    assert.notEqual(info.producer, '—');
    assert.match(info.filename, /\.pdf$/);
    assert.ok(info.visible);
  });

  // Last: it stops the library server.
  test('shared: the saved copy read offline carries bookmarks, notes, drawings and the position', async () => {
    const url = await bookUrl(stack, 'tafsir-al-jalalayn');
    await scenarios.savedCopyCarriesEverythingOffline(engine, { slug: 'tafsir-al-jalalayn', id: 'jalalayn-copy', url, title: 'تفسير الجلالين' });
  });
});
