// Reader tabs, book resolution, the reading queue and the main page's PDF
// utility in the browser mode, against the reference server's demo books.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import { startStack } from './harness.mjs';
import * as scenarios from '../scenarios/reader-tabs-scenarios.mjs';

const BOOKS = [
  { slug: 'tafsir-al-jalalayn', title: 'تفسير الجلالين' },
  { slug: 'maariful-quran', title: 'معارف القرآن' },
  { slug: 'bulugh-al-maram', title: 'بلوغ المرام' },
];

async function bookUrl(stack, slug) {
  const answer = await (await fetch(`${stack.serverUrl}/api/works/${slug}/pdf`)).json();
  return answer.url || answer.proxy_url;
}

describe('reader tabs and the reading queue', () => {
  let stack;
  let page;
  let engine;
  /** Every request the browser sends to the library server while `work` runs. */
  async function serverRequestsDuring(work) {
    const seen = [];
    const listen = (request) => { if (request.url().startsWith(stack.serverOrigin)) seen.push(request.url()); };
    stack.context.on('request', listen);
    try { await work(); } finally { stack.context.off('request', listen); }
    return seen;
  }

  before(async () => {
    stack = await startStack({ demo: true });
    page = await stack.newPage('/');
    engine = { open: (path) => page.goto(stack.appUrl + path), run: (fn, arg) => page.evaluate(fn, arg) };
  });
  after(async () => stack && stack.stop());

  test('shared: queued books hand over to the reader; tabs switch warm, close, survive Back and a reload', async () => {
    await scenarios.queueHandsOverToReaderTabs(engine, BOOKS);
  });

  test('the open-books buttons: both tab bars and the book page, with the same count', async () => {
    await page.goto(`${stack.appUrl}/?route=%2Flibrary`);
    await page.waitForSelector('.book-row');
    await page.evaluate(() => {
      sessionStorage.removeItem('vl_tabs_v1');
      window.queueInReader({ slug: 'a' }, 'A');
      window.queueInReader({ opfs: 'saved-b' }, 'B');
    });
    await page.evaluate(() => window.navigateToPath('/books/tafsir-al-jalalayn'));
    await page.waitForSelector('#book-page-content .book-page-queue');
    const onBookPage = await page.evaluate(() => {
      const button = document.querySelector('#book-page-content .reading-queue-btn');
      const box = button.getBoundingClientRect();
      return { count: button.querySelector('.reading-queue-count').textContent, page: button.classList.contains('book-page-queue'), shown: box.height > 0, label: button.getAttribute('aria-label') === window.t('tabs.openBooks') };
    });
    assert.deepEqual(onBookPage, { count: '2', page: true, shown: true, label: true });
    await page.goto(`${stack.appUrl}/?route=%2Foffline`);
    await page.waitForFunction(() => document.querySelector('#offline-reading-queue-btn .reading-queue-count')?.textContent === '2');
    // Visible and uncovered on the offline tab bar (once the bar has slid in).
    await page.waitForFunction(() => {
      const button = document.getElementById('offline-reading-queue-btn');
      const box = button.getBoundingClientRect();
      const hit = document.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2);
      return box.width > 0 && button.contains(hit) && !button.disabled;
    }, null, { timeout: 5000 });
    // A click on the book page's button opens the reader with the queue.
    await page.goto(`${stack.appUrl}/?route=%2Fbooks%2Ftafsir-al-jalalayn`);
    await page.waitForSelector('#book-page-content .book-page-queue:not([disabled])');
    await Promise.all([page.waitForURL(/\/vlereader\/$/), page.click('#book-page-content .book-page-queue')]);
    await page.waitForFunction(() => document.querySelectorAll('#vl-tabs .vl-tab').length === 2);
  });

  test('a saved copy is found by slug and opened from the device: the server sees no request', async () => {
    const url = await bookUrl(stack, 'maariful-quran');
    await page.goto(`${stack.appUrl}/vlereader/`);
    await page.evaluate(async (url) => {
      sessionStorage.removeItem('vl_tabs_v1');
      await window.initStorageManager();
      await window.storageManager.saveForOfflineViewFromUrl('urdu-copy', url, { title: 'معارف القرآن', slug: 'maariful-quran' }, () => {});
      await window.storageManager.index._flush();
    }, url);
    const requests = await serverRequestsDuring(async () => {
      await page.goto(`${stack.appUrl}/vlereader/?slug=maariful-quran`);
      await page.waitForSelector('.vl-pages:not(.vl-pages-parked) .vl-page-wrap[data-page="1"] canvas', { timeout: 30000 });
      await page.waitForTimeout(300);
    });
    assert.deepEqual(requests, []);
    assert.deepEqual(await page.evaluate(() => ({ ranged: Boolean(ReaderState.pdfSource?.storageRange), key: ReaderState.bookKey })),
      { ranged: true, key: 'slug:maariful-quran' });
    // A book without a saved copy asks the server for its address.
    const asked = await serverRequestsDuring(async () => {
      await page.evaluate(() => Tabs.openLibraryBook('tafsir-al-jalalayn', 'تفسير الجلالين'));
      await page.waitForFunction(() => typeof ReaderState.pdfSource === 'string', null, { timeout: 30000 });
    });
    assert.ok(asked.some((u) => u.includes('/api/works/tafsir-al-jalalayn/pdf')), asked.join('\n'));
  });

  test('switching to a warm tab shows the same document and drawn pages at its scroll and zoom, without a request', async () => {
    const a = await bookUrl(stack, 'jami-al-bayan');
    await page.goto(`${stack.appUrl}/vlereader/?pdf=${encodeURIComponent(a)}`);
    await page.waitForFunction(() => PdfRenderer.isSettled() && !Toolbar.fitPending && Tabs.snapshot().find((t) => t.active)?.status === 'ready', null, { timeout: 30000 });
    // This book alone: the tabs of earlier tests go.
    await page.evaluate(() => { for (const tab of [...Tabs.list]) if (tab.id !== Tabs.activeId) Tabs.close(tab.id); });
    const left = await page.evaluate(async () => {
      const viewer = document.getElementById('viewer-container');
      const visibleDrawn = () => [...PdfRenderer.pageCache.values()].every((e) => {
        const r = e.wrapper.getBoundingClientRect();
        const v = viewer.getBoundingClientRect();
        return !(r.bottom > v.top && r.top < v.bottom) || e.rendered;
      });
      const settle = async () => { while (!PdfRenderer.isSettled() || !visibleDrawn()) await new Promise((r) => setTimeout(r, 20)); };
      PdfRenderer.scrollToPage(3);
      await new Promise((r) => setTimeout(r, 400));
      Toolbar._manualZoom(() => ReaderState.setZoom(1.5));
      await new Promise((r) => setTimeout(r, 500));
      await settle();
      ReaderState.pdfDocument.__marked = true;
      for (const n of PdfRenderer.drawnPageNumbers()) PdfRenderer.pageCache.get(n).canvas.__marked = true;
      return { zoom: ReaderState.zoom, scrollTop: document.getElementById('viewer-container').scrollTop, page: ReaderState.currentPage };
    });
    await page.evaluate(() => Tabs.openLibraryBook('tafsir-al-jalalayn', 'تفسير الجلالين'));
    await page.waitForFunction(() => Tabs.snapshot()[1]?.status === 'ready' && PdfRenderer.isSettled(), null, { timeout: 30000 });
    const requests = await serverRequestsDuring(async () => {
      const back = await page.evaluate(() => {
        document.querySelector('#vl-tabs .vl-tab:nth-child(1) .vl-tab-title').click();
        const visible = [...document.querySelectorAll('.vl-pages:not(.vl-pages-parked) canvas')].filter((c) => {
          const r = c.getBoundingClientRect();
          return r.bottom > 0 && r.top < innerHeight;
        });
        return {
          sameDocument: ReaderState.pdfDocument.__marked === true,
          drawnAtOnce: visible.length > 0 && visible.every((c) => c.__marked),
          zoom: ReaderState.zoom, scrollTop: document.getElementById('viewer-container').scrollTop, page: ReaderState.currentPage,
        };
      });
      assert.deepEqual(back, { sameDocument: true, drawnAtOnce: true, ...left });
      await page.waitForTimeout(500);
    });
    assert.deepEqual(requests, []);
    assert.equal(await page.evaluate(() => ReaderState.currentPage), left.page, 'the restored layout does not move the reader to page 1');
  });

  test('a malformed or hostile session is ignored or trimmed, and opens nothing but an http(s) PDF or a saved book', async () => {
    const errors = [];
    page.on('pageerror', (e) => errors.push(String(e)));
    const tab = (n, source) => ({ id: `t${n}`, title: `<img src=x onerror="window.__pwned=1">${n}`, page: 1, source });
    const cases = [
      ['not JSON', '{"seq": 1, "tabs": [', 0],
      ['wrong shapes', JSON.stringify({ seq: 'x', activeId: 5, tabs: [null, 7, { id: {}, source: [] }, { id: 't1', source: { opfs: '../../x' } }] }), 0],
      ['javascript: and data: addresses', JSON.stringify({ tabs: [tab(1, { url: 'javascript:window.__pwned=1' }), tab(2, { url: 'data:application/pdf;base64,JVBERi0=' }), tab(3, { url: 'file:///etc/passwd' })] }), 0],
      ['10,000 tabs', JSON.stringify({ seq: 1, activeId: 't1', tabs: Array.from({ length: 10_000 }, (_, i) => tab(i + 1, { slug: `no-such-book-${i}` })) }), 12],
    ];
    for (const [name, record, expected] of cases) {
      // Written from the library: a reader page would write its own tabs over it.
      await page.goto(`${stack.appUrl}/?route=%2Flibrary`);
      await page.evaluate((record) => sessionStorage.setItem('vl_tabs_v1', record), record);
      const opened = [];
      const listen = (request) => opened.push(request.url());
      stack.context.on('request', listen);
      await page.goto(`${stack.appUrl}/vlereader/`);
      await page.waitForFunction(() => window.Tabs?._booted, null, { timeout: 10000 });
      await page.waitForTimeout(name === '10,000 tabs' ? 800 : 300);
      stack.context.off('request', listen);
      const shown = await page.evaluate(() => ({ tabs: document.querySelectorAll('#vl-tabs .vl-tab').length, pwned: window.__pwned ?? null, images: document.querySelectorAll('#vl-tabs img').length }));
      assert.deepEqual(shown, { tabs: expected, pwned: null, images: 0 }, name);
      assert.ok(opened.every((u) => /^https?:/.test(u)), `${name}: ${opened.filter((u) => !/^https?:/.test(u)).join(' ')}`);
    }
    // The trimmed session kept the active tab and the newest eleven.
    assert.deepEqual(await page.evaluate(() => [Tabs.list[0].id, Tabs.list[11].id, Tabs.activeId]), ['t1', 't10000', 't1']);
    page.removeAllListeners('pageerror');
    assert.deepEqual(errors, []);
  });

  test('shared: a cover made from a PDF matches the first page the reader draws', async (t) => {
    const [url, otherUrl] = await Promise.all([bookUrl(stack, 'tafsir-al-jalalayn'), bookUrl(stack, 'bulugh-al-maram')]);
    const result = await scenarios.coverMatchesFirstPage(engine, { url, otherUrl });
    assert.equal(result.coverWidth, 450 * (await page.evaluate(() => window.devicePixelRatio)), '450 CSS pixels wide');
    t.diagnostic(`cover against page 1: correlation ${result.same.toFixed(3)}; against another book's page 1: ${result.other.toFixed(3)}`);
    assert.ok(result.same > 0.9, `cover and page 1 correlate at ${result.same.toFixed(2)}`);
    assert.ok(result.other < result.same - 0.2, `another book's page correlates less (${result.other.toFixed(2)} against ${result.same.toFixed(2)})`);
  });

  test('pdfReaderUtil: text, page images, progress, the document cache and its failures', async () => {
    const url = await bookUrl(stack, 'tafsir-al-jalalayn');
    const locked = await bookUrl(stack, 'bidayat-al-mujtahid');
    await page.goto(`${stack.appUrl}/?route=%2Flibrary`);
    await page.waitForFunction(() => window.pdfReaderUtil && window.showToast);
    const answers = await page.evaluate(async ({ url, locked }) => {
      const util = window.pdfReaderUtil;
      const blob = await (await fetch(url)).blob();
      const text = await util.extractText(blob, 2);
      const image = await util.extractPageImage(blob, 1);
      let outOfBounds = null;
      try { await util.extractPageImage(blob, 999); } catch (e) { outOfBounds = e.message; }
      const broken = await util.extractCoverImage(new Blob(['%PDF-1.4 broken']));
      const events = [];
      window.addEventListener('pdf:loadprogress', (e) => { if (e.detail.bookId === 'jalalayn') events.push(e.detail); });
      const doc = await util.loadDocument('jalalayn', url);
      const again = await util.loadDocument('jalalayn', 'http://127.0.0.1:1/never-fetched.pdf');
      const toasts = [];
      const observer = new MutationObserver(() => { const t = document.querySelector('.toast-message')?.textContent; if (t && !toasts.includes(t)) toasts.push(t); });
      observer.observe(document.body, { childList: true, subtree: true });
      let lockedError = null;
      const prompt = window.prompt;
      window.prompt = () => null;
      try { await util.loadDocument('locked', locked); } catch (e) { lockedError = e.name; }
      window.prompt = prompt;
      let missingError = null;
      try { await util.loadDocument('missing', new ArrayBuffer(8)); } catch (e) { missingError = e.name; }
      await new Promise((r) => setTimeout(r, 50));
      observer.disconnect();
      await util.unloadAll();
      return {
        text: text.slice(0, 400), pages: (text.match(/--- الصفحة \d+ ---/g) || []).length,
        image: [image.width, image.height], outOfBounds, broken: broken.startsWith('data:image/svg+xml;utf8,'),
        last: events[events.length - 1],
        cached: doc === again, lockedError, missingError, cachedLocked: util.hasDocument('locked'),
        toasts: toasts.map((text) => [window.t('pdf.passwordRequired'), window.t('pdf.invalid')].indexOf(text)),
      };
    }, { url, locked });
    assert.match(answers.text.replace(/\s+/g, ''), /تفسيرالجلالين/);
    assert.equal(answers.pages, 2);
    assert.ok(answers.image[0] > 800 && answers.image[1] > 1000, `page image at scale 2: ${answers.image}`);
    assert.match(answers.outOfBounds, /999.*1–\d+/);
    assert.equal(answers.broken, true, 'a PDF that cannot be drawn gets the default cover');
    assert.deepEqual(answers.last, { bookId: 'jalalayn', pct: 100 });
    assert.equal(answers.cached, true);
    assert.equal(answers.lockedError, 'PasswordException');
    assert.equal(answers.missingError, 'InvalidPDFException');
    assert.deepEqual(answers.toasts, [0, 1], 'the password toast, then the invalid-file toast');
    assert.equal(answers.cachedLocked, false);
  });

  test('shared: offline, a saved queued book opens from the device and an unsaved one fails in its own tab', async () => {
    const url = await bookUrl(stack, 'tafsir-al-jalalayn');
    await scenarios.offlineSavedOpensUnsavedFailsAlone({ ...engine, stopServer: () => stack.stopServer() }, {
      saved: { id: 'offline-copy', url, slug: 'tafsir-al-jalalayn', title: 'تفسير الجلالين' },
      unsaved: { slug: 'bulugh-al-maram', title: 'بلوغ المرام' },
    });
  });
});
