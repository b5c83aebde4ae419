// The reader page in the real window (WebKitGTK): demo books drawn with their
// text layers, and a saved book read through the book store's ranges.
import { after, before, describe, test } from 'node:test';

import * as scenarios from '../scenarios/reader-scenarios.mjs';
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

  test('a saved book opens through the book store ranges', async () => {
    const answer = await (await fetch(`${library.url}/api/works/tafsir-al-jalalayn/pdf`)).json();
    await scenarios.savedBookOpensThroughRanges(engine, { id: 'tafsir-al-jalalayn', url: answer.url || answer.proxy_url });
  });
});
