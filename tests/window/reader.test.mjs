// The reader page in the real window (WebKitGTK): demo books drawn with their
// text layers, a saved book read through the book store's ranges, tabs and
// the reading queue, covers made by the main page's PDF utility, and the
// reader offline (the last test: it stops the library server).
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import * as scenarios from '../scenarios/reader-scenarios.mjs';
import * as tabScenarios from '../scenarios/reader-tabs-scenarios.mjs';
import { bookPageSavesAndRemoves, bookPageSavesChosenVolumes } from '../scenarios/book-page-scenarios.mjs';
import * as chrome from '../scenarios/reader-chrome-scenarios.mjs';
import { findOpenSaveAndReadOffline } from '../scenarios/reader-library-scenarios.mjs';
import * as features from '../scenarios/reader-features-scenarios.mjs';
import * as views from '../scenarios/reader-views-scenarios.mjs';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { ROOT } from '../support/paths.mjs';
import { startLibraryServer } from '../support/library-server.mjs';
import { startWindow } from './window-harness.mjs';

describe('reader in the window', () => {
  let win;
  let library;
  let engine;
  before(async () => {
    library = await startLibraryServer({ demo: true });
    win = await startWindow();
    engine = {
      open: async (path) => { await win.wd('POST', '/url', { url: `safhar-app://app${path}` }); },
      run: (fn, arg) => win.run(fn, arg),
    };
  });
  after(async () => { await win?.stop(); await library?.stop(); });

  test('the Arabic and Urdu demo books draw with their text', async () => {
    await scenarios.demoBookDrawsWithItsText(engine, { slug: 'tafsir-al-jalalayn', title: 'تفسير الجلالين' });
    await scenarios.demoBookDrawsWithItsText(engine, { slug: 'maariful-quran', title: 'معارف القرآن' });
  });

  test('contents from a printed index, the scanned-copy message, outlines, keys, thumbnails and hostile outlines', async () => {
    const printed = JSON.parse(readFileSync(join(ROOT, 'var/demo/printed-lines.json'), 'utf8'));
    await chrome.printedIndexBecomesContents(engine, { slug: 'al-itqan', titles: printed['books/al-itqan/book.pdf'].contents });
    await chrome.scanAndOutlineContents(engine, { scanSlug: 'bulugh-al-maram', outlineSlug: 'tafsir-ibn-kathir' });
    assert.equal(await chrome.keysAndPageField(engine, { slug: 'al-itqan' }), 'rtl');
    await chrome.thumbnailsDrawNearView(engine, { slug: 'jami-al-bayan' });
    await chrome.hostileOutlinesAreSafe(engine, { slug: 'al-itqan' });
  });

  test('a saved book opens through the book store ranges', async () => {
    const answer = await (await fetch(`${library.url}/api/works/tafsir-al-jalalayn/pdf`)).json();
    // An id of its own: a library tab of an earlier test named 'tafsir-al-jalalayn' would match it.
    await scenarios.savedBookOpensThroughRanges(engine, { id: 'saved-jalalayn', url: answer.url || answer.proxy_url });
  });

  const pdfUrl = async (slug) => {
    const answer = await (await fetch(`${library.url}/api/works/${slug}/pdf`)).json();
    return answer.url || answer.proxy_url;
  };

  test('queued books hand over to the reader; tabs switch warm, close, survive Back and a reload', async () => {
    await tabScenarios.queueHandsOverToReaderTabs(engine, [
      { slug: 'tafsir-al-jalalayn', title: 'تفسير الجلالين' },
      { slug: 'maariful-quran', title: 'معارف القرآن' },
      { slug: 'bulugh-al-maram', title: 'بلوغ المرام' },
    ]);
  });

  test('a cover made from a PDF matches the first page the reader draws', async () => {
    const result = await tabScenarios.coverMatchesFirstPage(engine, { url: await pdfUrl('tafsir-al-jalalayn'), otherUrl: await pdfUrl('bulugh-al-maram') });
    assert.ok(result.same > 0.9, `cover and page 1 correlate at ${result.same.toFixed(2)}`);
    assert.ok(result.other < result.same - 0.2, `another book's page correlates less (${result.other.toFixed(2)} against ${result.same.toFixed(2)})`);
  });

  test('the book page saves a book through the host\'s download and removes it', async () => {
    const bookDir = `${win.dataHome}/app.safhar.desktop/safhar-books`;
    await bookPageSavesAndRemoves(engine, { slug: 'tafsir-al-jalalayn', id: '2', bookDir });
    await bookPageSavesChosenVolumes(engine, { slug: 'tafsir-ibn-kathir', id: '1', bookDir });
  });

  test('scroll and spread modes, presentation, page images, a refused clipboard and the chrome hiding by itself', async () => {
    await views.layoutsKeepThePageAndTheDrawings(engine, { slug: 'tafsir-al-jalalayn' });
    await views.presentationShowsOnePageAndLeaves(engine, { slug: 'tafsir-al-jalalayn' });
    await views.pageImagesAreRealImages(engine, { slug: 'al-itqan' });
    await views.refusedClipboardSaysSo(engine, { slug: 'jami-al-bayan' });
    await views.chromeHidesAndComesBack(engine, { slug: 'tafsir-al-jalalayn' });
    // The engine's own clipboard: copied or refused, the toast says which.
    const copy = await engine.run(async () => {
      document.querySelectorAll('.vl-toast').forEach((t) => t.remove());
      const copied = await Features.pageImages.copyPage(ReaderState.currentPage);
      return { copied, toast: document.querySelector('.vl-toast')?.textContent, ok: RL.t('pageCopied'), refused: RL.t('copyRefused') };
    });
    assert.equal(copy.toast, copy.copied ? copy.ok : copy.refused);
  });

  test('annotations, bookmarks, notes and the position survive; hostile stored data; full storage; the saved copy offline', async () => {
    await features.readerAdditionsSurvive(engine, { slug: 'tafsir-al-jalalayn', otherSlug: 'al-itqan' });
    await features.hostileStoredDataIsHarmless(engine, { slug: 'al-itqan' });
    await features.fullStorageSaysSoAndKeepsWhatIsStored(engine, { slug: 'al-itqan' });
    await features.savedCopyCarriesEverythingOffline({ ...engine, stopServer: () => library.stop() }, {
      slug: 'tafsir-al-jalalayn', id: 'jalalayn-copy', url: await pdfUrl('tafsir-al-jalalayn'), title: 'تفسير الجلالين',
    });
    library = await startLibraryServer({ demo: true }); // the next test reads from the server again
  });

  test('offline, a saved queued book opens from the device and an unsaved one fails in its own tab', async () => {
    await tabScenarios.offlineSavedOpensUnsavedFailsAlone({ ...engine, stopServer: () => library.stop() }, {
      saved: { id: 'offline-copy', url: await pdfUrl('maariful-quran'), slug: 'maariful-quran', title: 'معارف القرآن' },
      unsaved: { slug: 'bulugh-al-maram', title: 'بلوغ المرام' },
    });
  });

  test('inside the reader: find a book, open it in a tab, save it from the top bar, read it from the shelf offline', async () => {
    // The test before stopped the server: a fresh one starts.
    await library.stop();
    library = await startLibraryServer({ demo: true });
    await findOpenSaveAndReadOffline(engine, {
      query: 'الاتقان في علوم القران', slug: 'al-itqan', title: 'الإتقان في علوم القرآن',
      bookDir: `${win.dataHome}/app.safhar.desktop/safhar-books`, stopServer: () => library.stop(),
    });
  });
});
