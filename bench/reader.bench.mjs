#!/usr/bin/env node
// The reader's speed and memory in Chromium through the host's browser mode,
// each figure against a floor measured in the same run:
//
//   node bench/reader.bench.mjs [--repeat 5]
//
// - first page: navigation to page 1 drawn, for a server URL and for a saved
//   book read through the book store's ranges; floor: pdf.js drawing the same
//   page at the same scale from bytes already in memory in the same page
//   (target ≤ 1.5×);
// - scrolling the 506-page book end to end: the most canvases alive at once,
//   and the browser's memory (RSS of its processes) after the scroll against
//   after page 1 (target ≤ 1.3×);
// - zoom from fit page to 200 %: time until the visible pages are drawn again,
//   in frames beyond the 80 ms debounce (target ≤ 2);
// - thumbnails: the pages pane of the 506-page book scrolled end to end,
//   memory against before the pane was opened (each drawn thumbnail is kept as
//   an image, not a canvas);
// - tabs: switching to a warm tab until its drawn pages are painted, against a
//   cold open of the same book in a new tab (resolution, download, parse,
//   layout, page 1 painted) in the same run (target ≥ 10× faster); and the
//   browser's memory with 12 tabs open against one tab, with the canvases
//   alive in parked tabs (the newest four keep theirs, the rest none).
// Needs the built host and the demo library (bin/build, bin/demo-library).
import fs from 'node:fs';
import { startStack } from '../tests/e2e/harness.mjs';
import { numberOption, percentile } from './bench-support.mjs';

const REPEAT = numberOption('repeat', 5);
const FRAME_MS = 1000 / 60;

/** Resident memory of every process started from this one (the browser and its helpers). */
function descendantsRssMiB() {
  const parent = new Map();
  const rss = new Map();
  for (const pid of fs.readdirSync('/proc').filter((d) => /^\d+$/.test(d))) {
    try {
      const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      parent.set(Number(pid), Number(fields[1]));
      rss.set(Number(pid), Number(fields[21]) * 4096);
    } catch { /* gone */ }
  }
  let total = 0;
  for (const [pid, bytes] of rss) {
    for (let p = parent.get(pid); p; p = parent.get(p)) if (p === process.pid) { total += bytes; break; }
  }
  return total / 2 ** 20;
}

async function firstPageMs(page, url) {
  await page.goto(url);
  await page.waitForFunction(() => performance.getEntriesByName('vl-first-page-drawn').length, null, { timeout: 60000 });
  return page.evaluate(() => performance.getEntriesByName('vl-first-page-drawn')[0].startTime);
}

/** pdf.js alone: bytes in memory → page 1 drawn at the reader's scale. */
async function floorMs(page, pdfUrl) {
  return page.evaluate(async (pdfUrl) => {
    const bytes = new Uint8Array(await (await fetch(pdfUrl)).arrayBuffer());
    const scale = ReaderState.zoom * ReaderState.baseScale;
    const started = performance.now();
    const doc = await pdfjsLib.getDocument({ data: bytes, cMapUrl: '/pdfjs-cmaps/', cMapPacked: true, standardFontDataUrl: '/pdfjs-standard-fonts/' }).promise;
    const p = await doc.getPage(1);
    const viewport = p.getViewport({ scale });
    const canvas = document.createElement('canvas');
    canvas.width = viewport.width * 2; canvas.height = viewport.height * 2;
    await p.render({ canvasContext: canvas.getContext('2d', { alpha: false }), viewport, transform: [2, 0, 0, 2, 0, 0] }).promise;
    const ms = performance.now() - started;
    await doc.destroy();
    return ms;
  }, pdfUrl);
}

async function main() {
  const stack = await startStack({ demo: true });
  try {
    const answer = await (await fetch(`${stack.serverUrl}/api/works/jami-al-bayan/pdf`)).json();
    const pdfUrl = answer.url || answer.proxy_url;
    const page = await stack.context.newPage();
    await page.goto(`${stack.appUrl}/vlereader/`);
    await page.evaluate(async (url) => {
      await window.initStorageManager();
      await window.storageManager.saveForOfflineViewFromUrl('bench-book', url, { title: 'bench' }, () => {});
    }, pdfUrl);

    const serverRuns = [];
    const savedRuns = [];
    const floorRuns = [];
    for (let i = 0; i < REPEAT; i++) {
      serverRuns.push(await firstPageMs(page, `${stack.appUrl}/vlereader/?pdf=${encodeURIComponent(pdfUrl)}`));
      savedRuns.push(await firstPageMs(page, `${stack.appUrl}/vlereader/?opfs=bench-book`));
      floorRuns.push(await floorMs(page, pdfUrl));
    }
    const floor = percentile(floorRuns, 50);
    const row = (label, values) => `${label.padEnd(40)} median ${percentile(values, 50).toFixed(1).padStart(8)} ms  ratio ${(percentile(values, 50) / floor).toFixed(2)}`;
    console.log(row('floor: pdf.js from bytes in memory', floorRuns));
    console.log(row('first page, server URL', serverRuns));
    console.log(row('first page, saved book (ranges)', savedRuns));

    await page.goto(`${stack.appUrl}/vlereader/?pdf=${encodeURIComponent(pdfUrl)}`);
    await page.waitForFunction(() => window.PdfRenderer?.isSettled() && !Toolbar.fitPending, null, { timeout: 60000 });
    await page.waitForTimeout(500);
    const afterFirst = descendantsRssMiB();
    const mostCanvases = await page.evaluate(async () => {
      const viewer = document.getElementById('viewer-container');
      let most = 0;
      for (let y = 0; y < viewer.scrollHeight; y += viewer.clientHeight / 2) {
        viewer.scrollTop = y;
        await new Promise((r) => requestAnimationFrame(() => setTimeout(r, 30)));
        most = Math.max(most, PdfRenderer.drawnPageNumbers().length);
      }
      return most;
    });
    await page.waitForTimeout(1500);
    const afterScroll = descendantsRssMiB();
    console.log(`scroll of ${await page.evaluate(() => ReaderState.totalPages)} pages: at most ${mostCanvases} canvases at once`);
    console.log(`memory after page 1 ${afterFirst.toFixed(0)} MiB, after the scroll ${afterScroll.toFixed(0)} MiB, ratio ${(afterScroll / afterFirst).toFixed(2)}`);

    const zoomRuns = [];
    for (let i = 0; i < REPEAT; i++) {
      zoomRuns.push(await page.evaluate(async () => {
        Toolbar._fitPage();
        while (!PdfRenderer.isSettled()) await new Promise((r) => setTimeout(r, 5));
        const started = performance.now();
        Toolbar._manualZoom(() => ReaderState.setZoom(2));
        const target = ReaderState.zoom * ReaderState.baseScale;
        const view = document.getElementById('viewer-container').getBoundingClientRect();
        for (;;) {
          const visible = [...PdfRenderer.pageCache.values()].filter((e) => {
            const r = e.wrapper.getBoundingClientRect();
            return r.bottom > view.top && r.top < view.bottom;
          });
          if (visible.every((e) => e.rendered && Math.abs(e.renderedScale - target) < 1e-6)) return performance.now() - started;
          await new Promise((r) => setTimeout(r, 2));
        }
      }));
    }
    const zoomMs = percentile(zoomRuns, 50);
    console.log(`zoom fit page → 200 %: median ${zoomMs.toFixed(1)} ms, ${((zoomMs - 80) / FRAME_MS).toFixed(1)} frames beyond the 80 ms debounce`);
    await benchThumbnails(page);
    await benchTabs(stack, page);
    await page.close();
  } finally {
    await stack.stop();
  }
}

/** The pages pane of the book on screen scrolled end to end: thumbnails drawn, canvases alive, memory. */
async function benchThumbnails(page) {
  await page.evaluate(() => { ReaderState.openSidebar(); Sidebar.activateTab('outline'); });
  await page.waitForTimeout(1000);
  const before = descendantsRssMiB();
  const result = await page.evaluate(async () => {
    Sidebar.activateTab('thumbnails');
    const sidebar = document.getElementById('vl-sidebar');
    let canvases = 0;
    for (let y = 0; y <= sidebar.scrollHeight; y += sidebar.clientHeight / 2) {
      sidebar.scrollTop = y;
      await new Promise((r) => setTimeout(r, 40));
      canvases = Math.max(canvases, document.querySelectorAll('.vl-thumb-item canvas').length);
    }
    const end = Date.now() + 20000;
    while (Date.now() < end && !Sidebar.drawnThumbnails().includes(ReaderState.totalPages)) await new Promise((r) => setTimeout(r, 50));
    return { drawn: Sidebar.drawnThumbnails().length, canvases, pages: ReaderState.totalPages };
  });
  await page.waitForTimeout(1500);
  const afterScroll = descendantsRssMiB();
  console.log(`thumbnails of ${result.pages} pages scrolled end to end: ${result.drawn} drawn, at most ${result.canvases} canvases alive at once; `
    + `memory ${afterScroll.toFixed(0)} MiB against ${before.toFixed(0)} MiB before the pane was opened, ratio ${(afterScroll / before).toFixed(2)}`);
  await page.evaluate(() => Sidebar.activateTab('outline'));
}

const TAB_BOOKS = [
  'tafsir-al-jalalayn', 'maariful-quran', 'bulugh-al-maram', 'jami-al-bayan', 'al-itqan', 'jami-al-tirmidhi',
  'riyad-al-salihin', 'al-arbain-al-nawawiyyah', 'umdat-al-qari', 'irshad-al-sari', 'mirqat-al-mafatih', 'nayl-al-awtar',
];

/** Installs `__painted()`: until every visible page of the tab on screen has its canvas, plus the frame that paints it. */
const installPainted = (page) => page.evaluate(() => {
  window.__painted = async () => {
    const viewer = document.getElementById('viewer-container');
    for (;;) {
      const v = viewer.getBoundingClientRect();
      const visible = [...PdfRenderer.pageCache.values()].filter((e) => { const r = e.wrapper.getBoundingClientRect(); return r.bottom > v.top && r.top < v.bottom; });
      if (PdfRenderer.isDocumentReady() && visible.length && visible.every((e) => e.canvas)) break;
      await new Promise((r) => setTimeout(r, 2));
    }
    await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
  };
});

async function benchTabs(stack, page) {
  await page.goto(`${stack.appUrl}/vlereader/?slug=${TAB_BOOKS[0]}`);
  await page.waitForFunction(() => window.Tabs?.snapshot().find((t) => t.active)?.status === 'ready' && PdfRenderer.isSettled(), null, { timeout: 60000 });
  // Only this book: the tabs of the runs above go.
  await page.evaluate(() => { for (const tab of [...Tabs.list]) if (tab.id !== Tabs.activeId) Tabs.close(tab.id); });
  await installPainted(page);
  const openTab = (slug) => page.evaluate(async (slug) => {
    const started = performance.now();
    Tabs.openLibraryBook(slug, slug);
    await window.__painted();
    return performance.now() - started;
  }, slug);
  const switchTo = (index) => page.evaluate(async (index) => {
    const started = performance.now();
    Tabs.activate(Tabs.list[index].id);
    await window.__painted();
    return performance.now() - started;
  }, index);
  const settle = () => page.waitForFunction(() => PdfRenderer.isSettled() && !Toolbar.fitPending, null, { timeout: 60000 });

  const cold = [];
  const warm = [];
  for (let i = 0; i < REPEAT; i++) {
    // Cold: a new tab for the second book (closed again after the warm runs).
    cold.push(await openTab(TAB_BOOKS[1]));
    await settle();
    await switchTo(0);
    await settle();
    warm.push(await switchTo(1));
    await settle();
    await page.evaluate(() => Tabs.close(Tabs.list[1].id));
    await settle();
  }
  const coldMs = percentile(cold, 50);
  const warmMs = percentile(warm, 50);
  console.log(`tab switch: cold open median ${coldMs.toFixed(1)} ms, warm switch median ${warmMs.toFixed(1)} ms, ratio ${(coldMs / warmMs).toFixed(1)}× (target ≥ 10×)`);

  await page.waitForTimeout(1000);
  const oneTab = descendantsRssMiB();
  for (const slug of TAB_BOOKS.slice(1)) {
    await openTab(slug);
    await settle();
  }
  await page.waitForTimeout(1500);
  const twelve = descendantsRssMiB();
  const tabs = await page.evaluate(() => Tabs.snapshot());
  const parkedCanvases = tabs.filter((t) => !t.active).map((t) => t.canvases);
  console.log(`12 tabs: memory ${twelve.toFixed(0)} MiB against ${oneTab.toFixed(0)} MiB with one, ratio ${(twelve / oneTab).toFixed(2)};`
    + ` ${tabs.filter((t) => t.warm).length} warm tabs, canvases kept by parked tabs: ${parkedCanvases.join(' ')} (only the newest four may keep any)`);
}

main().catch((error) => { console.error(error); process.exit(1); });
