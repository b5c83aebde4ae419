// The reader page in the browser mode: real demo books from the reference
// server and from the book store, drawn by pdf.js in Chromium.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { PDFDocument } from 'pdf-lib';

import { startStack } from './harness.mjs';
import * as scenarios from '../scenarios/reader-scenarios.mjs';

const READ_FAILED = 'تعذّر فتح الكتاب · Could not open this book';

async function bookUrl(stack, slug) {
  const answer = await (await fetch(`${stack.serverUrl}/api/works/${slug}/pdf`)).json();
  return answer.url || answer.proxy_url;
}

/** Waits until page n has a canvas and a text layer; returns the layer's text. */
async function drawnPage(page, n, { text = true } = {}) {
  await page.waitForFunction(({ n, text }) => {
    const wrap = document.querySelector(`.vl-pages:not(.vl-pages-parked) .vl-page-wrap[data-page="${n}"]`);
    return wrap && wrap.querySelector('canvas') && (!text || wrap.querySelector('.textLayer'));
  }, { n, text }, { timeout: 30000 });
  return page.evaluate((n) => document.querySelector(`.vl-page-wrap[data-page="${n}"] .textLayer`)?.textContent ?? '', n);
}

async function errorText(page) {
  await page.waitForSelector('.vl-error', { timeout: 30000 });
  return page.evaluate(() => document.querySelector('.vl-error-message').textContent);
}

const squash = (s) => s.replace(/\s+/g, '');

/** Waits until the first fit has been applied and every queued page is drawn. */
async function settled(page) {
  await page.waitForFunction(() => !Toolbar.fitPending && PdfRenderer.isSettled(), null, { timeout: 30000 });
}

describe('reader page', () => {
  let stack;
  let page;

  before(async () => {
    stack = await startStack({ demo: true });
    page = await stack.newPage('/vlereader/');
  });
  after(async () => stack && stack.stop());

  test('a book named by slug opens, draws page 1 and carries its printed text in the text layer', async () => {
    await page.goto(`${stack.appUrl}/vlereader/?slug=tafsir-al-jalalayn&page=1`);
    const text = await drawnPage(page, 1);
    assert.match(squash(text), new RegExp(squash('تفسير الجلالين')));
    const state = await page.evaluate(() => ({ total: ReaderState.totalPages, key: ReaderState.bookKey, title: document.title }));
    assert.ok(state.total > 2);
    assert.equal(state.key, 'slug:tafsir-al-jalalayn');
    await settled(page);
    // Pages drawn ahead below the view do not count as the page being read.
    assert.deepEqual(await page.evaluate(() => [ReaderState.currentPage, document.getElementById('page-input').value]), [1, '1']);
  });

  test('a page named in the address is the page shown and counted', async () => {
    await page.goto(`${stack.appUrl}/vlereader/?slug=tafsir-al-jalalayn&page=3`);
    await drawnPage(page, 3, { text: false });
    await settled(page);
    const shown = await page.evaluate(() => {
      const viewer = document.getElementById('viewer-container').getBoundingClientRect();
      const wrap = document.querySelector('.vl-page-wrap[data-page="3"]').getBoundingClientRect();
      return { page: ReaderState.currentPage, counter: document.getElementById('page-input').value, offset: Math.round(wrap.top - viewer.top) };
    });
    assert.deepEqual({ page: shown.page, counter: shown.counter }, { page: 3, counter: '3' });
    assert.ok(Math.abs(shown.offset) <= 2, `page 3 is at the top of the view (${shown.offset} px away)`);
  });

  test('shared: the Arabic and Urdu demo books draw with their text', async () => {
    const engine = { open: (path) => page.goto(stack.appUrl + path), run: (fn, arg) => page.evaluate(fn, arg) };
    await scenarios.demoBookDrawsWithItsText(engine, { slug: 'tafsir-al-jalalayn', title: 'تفسير الجلالين' });
    await scenarios.demoBookDrawsWithItsText(engine, { slug: 'maariful-quran', title: 'معارف القرآن' });
  });

  test('dragging across a right-to-left line and copying gives its words in reading order', async () => {
    await stack.context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: stack.appUrl });
    const cases = [
      ['maariful-quran', 0, 'معارف القرآن'],
      ['tafsir-al-jalalayn', 1, 'جلال الدين المحلي'], // two items: "جلا" and "ل الدين المحلي"
    ];
    for (const [slug, lineIndex, expected] of cases) {
      // A fresh tab at page 1: a tab of this book left open by an earlier test
      // keeps its place, and the book resumes where it was last read.
      await page.evaluate((slug) => { sessionStorage.removeItem('vl_tabs_v1'); localStorage.removeItem(`vl_pos_slug:${slug}`); }, slug);
      await page.goto(`${stack.appUrl}/vlereader/?slug=${slug}`);
      await drawnPage(page, 1);
      await settled(page);
      await drawnPage(page, 1);
      // The line's spans: the text layer puts one <br> after each line.
      const box = await page.evaluate((lineIndex) => {
        const layer = document.querySelector('.vl-page-wrap[data-page="1"] .textLayer');
        const spans = [];
        let line = 0;
        for (const node of layer.children) {
          if (node.tagName === 'BR') { line++; continue; }
          if (line === lineIndex && node.textContent.trim()) spans.push(node.getBoundingClientRect());
        }
        const first = spans[0];
        const last = spans[spans.length - 1];
        return { from: { x: first.right - 1, y: first.top + first.height / 2 }, to: { x: last.left + 1, y: last.top + last.height / 2 } };
      }, lineIndex);
      await page.mouse.move(box.from.x, box.from.y);
      await page.mouse.down();
      await page.mouse.move(box.to.x, box.to.y, { steps: 8 });
      await page.mouse.up();
      await page.keyboard.press('Control+C');
      const copied = await page.evaluate(() => navigator.clipboard.readText());
      assert.equal(copied.replace(/\s+/g, ' ').trim(), expected, slug);
    }
  });

  test('the 506-page book keeps a bounded window of canvases and page layers while scrolled end to end', async () => {
    const url = await bookUrl(stack, 'jami-al-bayan');
    await page.goto(`${stack.appUrl}/vlereader/?pdf=${encodeURIComponent(url)}`);
    await drawnPage(page, 1, { text: false });
    // The whole 35 MB follows page 1 in the background, without the reader asking page by page.
    const download = await page.evaluate(async () => {
      const info = await Promise.race([ReaderState.pdfDocument.getDownloadInfo(), new Promise((r) => setTimeout(() => r(null), 20000))]);
      return { loaded: info?.length ?? null, size: ReaderState.pdfSizeBytes, drawn: PdfRenderer.drawnPageNumbers().length };
    });
    assert.ok(download.size > 30e6 && download.loaded === download.size, `the whole book was downloaded: ${JSON.stringify(download)}`);
    assert.equal(await page.evaluate(() => document.querySelectorAll('.vl-page-wrap').length), await page.evaluate(() => ReaderState.totalPages));
    // A highlight on page 1, to see its layer go with the page and come back with it.
    await page.evaluate(() => Annotations._add(1, { t: 'hl', c: '#ffd43b', x: 0.1, y: 0.1, w: 0.3, h: 0.05 }));
    let most = 0;
    for (let step = 0; step < 25; step++) {
      const drawn = await page.evaluate(async (step) => {
        const viewer = document.getElementById('viewer-container');
        viewer.scrollTop = (viewer.scrollHeight * step) / 24;
        await new Promise((r) => setTimeout(r, 120));
        return PdfRenderer.drawnPageNumbers().length;
      }, step);
      most = Math.max(most, drawn);
    }
    const total = await page.evaluate(() => ReaderState.totalPages);
    await drawnPage(page, total, { text: false });
    assert.ok(most <= 16, `at most a small window of canvases (saw ${most})`);
    // Each page passed took its layers with it when its drawing was freed:
    // left behind, every zoom would lay out hundreds of them again.
    const layers = await page.evaluate(() => {
      const column = '.vl-pages:not(.vl-pages-parked) > .vl-page-wrap';
      return {
        layered: document.querySelectorAll(`${column}:has(> svg.vl-annot-svg), ${column}:has(> .vl-annot-textlayer), ${column}:has(> .textLayer)`).length,
        withCanvas: document.querySelectorAll(`${column}:has(> canvas)`).length,
        drawn: PdfRenderer.drawnPageNumbers().length,
      };
    });
    assert.ok(layers.layered <= layers.withCanvas && layers.withCanvas <= 16, `only drawn pages keep layers: ${JSON.stringify(layers)}`);
    await page.waitForFunction((total) => ReaderState.currentPage > total - 5, total, { timeout: 5000 });
    assert.equal(await page.evaluate(() => document.querySelectorAll('.vl-page-wrap[data-page="1"] > svg').length), 0, 'page 1 was freed with its layer');
    await page.evaluate(() => Toolbar._goToPage(1));
    await drawnPage(page, 1, { text: false });
    const highlights = await page.evaluate(() => document.querySelectorAll('.vl-page-wrap[data-page="1"] > svg.vl-annot-svg rect').length);
    await page.evaluate(() => { localStorage.removeItem(Object.keys(localStorage).find((k) => k.startsWith('vl_annot_'))); });
    assert.equal(highlights, 1, 'the highlight is drawn again with its page');
  });

  test('zooming several times within the debounce draws the visible pages once, at the final scale', async () => {
    const url = await bookUrl(stack, 'tafsir-al-jalalayn');
    await page.goto(`${stack.appUrl}/vlereader/?pdf=${encodeURIComponent(url)}`);
    await drawnPage(page, 1);
    await settled(page);
    await drawnPage(page, 1);
    const result = await page.evaluate(async () => {
      const draws = [];
      const entry = PdfRenderer.pageCache.get(1);
      const before = entry.canvas;
      for (let i = 0; i < 3; i++) { Toolbar._manualZoom(() => ReaderState.zoomIn()); await new Promise((r) => setTimeout(r, 20)); }
      const target = ReaderState.zoom * ReaderState.baseScale;
      const started = performance.now();
      while (performance.now() - started < 5000) {
        const e = PdfRenderer.pageCache.get(1);
        if (e.canvas !== before && !draws.includes(e.canvas)) draws.push(e.canvas);
        if (e.rendered && Math.abs(e.renderedScale - target) < 1e-6 && e.textLayerEl) break;
        await new Promise((r) => setTimeout(r, 10));
      }
      const e = PdfRenderer.pageCache.get(1);
      return { draws: draws.length, scale: e.renderedScale, target, label: document.getElementById('zoom-label').textContent, fit: Toolbar.fitMode };
    });
    assert.equal(result.draws, 1);
    assert.ok(Math.abs(result.scale - result.target) < 1e-6);
    assert.equal(result.fit, 'free');
    await page.evaluate(() => Toolbar._fitWidth());
    await page.waitForFunction(() => document.getElementById('zoom-label').textContent === '100%');
  });

  test('a book of mixed page sizes is laid out from its opening pages and measured after page 1, keeping the view', async () => {
    // A cover, then narrow pages, then wider ones that page 2's size does not foretell.
    const pdf = await PDFDocument.create();
    const sizeOf = (n) => (n === 1 ? [300, 400] : n <= 30 ? [400, 600] : [600, 800]);
    for (let n = 1; n <= 60; n++) pdf.addPage(sizeOf(n)).drawText(`page ${n}`, { x: 40, y: 40, size: 24 });
    const bytes = [...await pdf.save()];
    // An empty reader: tabs left by earlier tests would open their books over this one.
    await page.goto(`${stack.appUrl}/vlereader/`);
    await page.waitForFunction(() => window.Tabs);
    await page.evaluate(() => window.Tabs._endSession());
    await page.goto(`${stack.appUrl}/vlereader/`);
    await page.waitForFunction(() => window.PdfRenderer && window.pdfjsLib && window.Tabs && document.readyState === 'complete');
    await new Promise((r) => setTimeout(r, 300)); // past the boot's own opening of the address's book
    const opened = await page.evaluate(async (bytes) => {
      const loading = PdfRenderer.loadPdf({ data: new Uint8Array(bytes) });
      while (!PdfRenderer.isDocumentReady()) await new Promise((r) => setTimeout(r, 0));
      const borrowed = [2, 45].map((n) => PdfRenderer.pageCache.get(n)).map((e) => [e.baseW, e.baseH, e.estimated]);
      await loading;
      return { borrowed };
    }, bytes);
    assert.deepEqual(opened.borrowed, [[400, 600, false], [400, 600, true]]);
    // The reader moves on to page 45 before the rest is measured.
    await page.evaluate(() => { ReaderState.setPage(45); PdfRenderer.scrollToPage(45); });
    await settled(page);
    await page.waitForFunction(() => [...PdfRenderer.pageCache.values()].every((e) => !e.estimated), null, { timeout: 15000 });
    await settled(page);
    const after = await page.evaluate(() => {
      const e = PdfRenderer.pageCache.get(45);
      const viewer = document.getElementById('viewer-container');
      const s = ReaderState.zoom * ReaderState.baseScale;
      return {
        sizes: [1, 2, 31, 60].map((n) => [PdfRenderer.pageCache.get(n).baseW, PdfRenderer.pageCache.get(n).baseH]),
        wrapper: [parseFloat(e.wrapper.style.width), Math.floor(e.baseW * s)],
        offset: e.wrapper.getBoundingClientRect().top - viewer.getBoundingClientRect().top,
        page: ReaderState.currentPage,
      };
    });
    assert.deepEqual(after.sizes, [[300, 400], [400, 600], [600, 800], [600, 800]]);
    assert.equal(after.wrapper[0], after.wrapper[1], 'the wrapper follows the measured size');
    assert.ok(Math.abs(after.offset) <= 2, `page 45 is still at the top of the view (${after.offset} px away)`);
    assert.equal(after.page, 45);
  });

  test('the password-protected book asks again after a wrong password and opens with the right one', async () => {
    const answers = ['wrong', 'safhar'];
    const asked = [];
    const onDialog = (dialog) => { asked.push(dialog.message()); dialog.accept(answers.shift()); };
    page.on('dialog', onDialog);
    await page.goto(`${stack.appUrl}/vlereader/?slug=bidayat-al-mujtahid`);
    await drawnPage(page, 1);
    page.off('dialog', onDialog);
    assert.deepEqual(asked, ['PDF is password protected. Enter password:', 'Incorrect password. Try again:']);

    const onCancel = (dialog) => dialog.dismiss();
    page.on('dialog', onCancel);
    await page.goto(`${stack.appUrl}/vlereader/?slug=bidayat-al-mujtahid`);
    assert.match(await errorText(page), /password/);
    page.off('dialog', onCancel);
  });

  test('the image-only scan draws without a text layer', async () => {
    await page.goto(`${stack.appUrl}/vlereader/?slug=bulugh-al-maram`);
    assert.equal((await drawnPage(page, 1)).trim(), '');
  });

  test('a saved book opens through 1 MiB ranges read on demand: page 1 reads a small part of it', async () => {
    const url = await bookUrl(stack, 'jami-al-bayan');
    const size = await page.evaluate(async (url) => {
      await window.initStorageManager();
      return window.storageManager.saveForOfflineViewFromUrl('jami-al-bayan', url, { title: 'جامع البيان' }, () => {});
    }, url);
    let read = 0;
    const sizes = [];
    const count = (response) => {
      if (response.url().endsWith('/__ipc/cmd.book_read_range')) response.body().then((b) => { read += b.length; sizes.push(b.length); }, () => {});
    };
    page.on('response', count);
    await page.goto(`${stack.appUrl}/vlereader/?opfs=jami-al-bayan`);
    await drawnPage(page, 1, { text: false });
    page.off('response', count);
    const key = await page.evaluate(() => ReaderState.bookKey);
    assert.equal(key, 'opfs:jami-al-bayan');
    // The book weighs 35 MB; page 1 needs its header, its cross-reference
    // table and the objects of one page, in 1 MiB ranges.
    assert.ok(size > 30e6, `the long demo book is heavy (${size} bytes)`);
    assert.ok(read > 0 && read < size / 10, `read ${read} of ${size} bytes`);
    assert.ok(sizes.every((n) => n <= 1 << 20), 'no read larger than one range');

    // Left for another tab and shown again from where it was parked, it
    // still reads on demand: its other pages are measured as they are drawn,
    // not all in the background (each a range read where page objects lie
    // apart).
    await page.evaluate(() => Tabs.openLibraryBook('bulugh-al-maram', 'بلوغ المرام'));
    await page.waitForFunction(() => ReaderState.bookKey === 'slug:bulugh-al-maram' && PdfRenderer.isSettled());
    read = 0;
    page.on('response', count);
    await page.evaluate(() => Tabs.activate(Tabs.list.find((tab) => tab.source?.opfs === 'jami-al-bayan').id));
    await page.waitForFunction(() => ReaderState.bookKey === 'opfs:jami-al-bayan' && PdfRenderer.isSettled());
    await page.waitForTimeout(2500);
    page.off('response', count);
    assert.ok(read < size / 10, `read ${read} of ${size} bytes after coming back to the tab`);
    const unmeasured = await page.evaluate(() => [...PdfRenderer.pageCache.values()].filter((e) => e.estimated).length);
    assert.ok(unmeasured > 400, `${unmeasured} pages still wait to be measured until drawn`);
  });

  test('a failing range read ends in the error view instead of waiting', async () => {
    await page.route('**/__ipc/cmd.book_read_range', (route) => route.fulfill({ status: 500, body: 'disk: input/output error' }));
    await page.goto(`${stack.appUrl}/vlereader/?opfs=jami-al-bayan`);
    assert.equal(await errorText(page), READ_FAILED);
    await page.unroute('**/__ipc/cmd.book_read_range');
  });

  test('broken files end in clear error views; markup in the metadata is never interpreted', async () => {
    const good = await PDFDocument.create();
    good.addPage([300, 400]);
    good.setTitle('<img src=x onerror="window.__pwned=1">');
    good.setAuthor('<b onmouseover=alert(1)>x</b>');
    const bytes = Buffer.from(await good.save());
    const cases = [
      ['zero bytes', Buffer.alloc(0)],
      ['not a PDF', Buffer.from('<html><body>not a book</body></html>')],
      ['truncated', bytes.subarray(0, Math.floor(bytes.length / 3))],
    ];
    // An empty reader: no tab of the earlier tests comes back to replace these loads.
    await page.evaluate(() => sessionStorage.clear());
    await page.goto(`${stack.appUrl}/vlereader/`);
    await page.waitForFunction(() => window.PdfRenderer && window.pdfjsLib);
    for (const [name, data] of cases) {
      await page.evaluate((data) => PdfRenderer.loadPdf({ data: new Uint8Array(data) }), [...data]);
      const message = await errorText(page);
      assert.ok(message.length > 0, name);
    }
    await page.evaluate((data) => PdfRenderer.loadPdf({ data: new Uint8Array(data) }), [...bytes]);
    await page.waitForFunction(() => ReaderState.pdfMetadata && ReaderState.pdfMetadata.Title, null, { timeout: 10000 });
    const shown = await page.evaluate(() => ({
      title: document.getElementById('display-title').textContent,
      images: document.querySelectorAll('img').length,
      pwned: window.__pwned ?? null,
    }));
    assert.equal(shown.title, '<img src=x onerror="window.__pwned=1">');
    assert.equal(shown.images, 0);
    assert.equal(shown.pwned, null);
  });
});
