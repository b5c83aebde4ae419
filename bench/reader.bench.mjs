#!/usr/bin/env node
// The reader's speed and memory, in the window (WebKitGTK under Xvfb) and in
// the browser mode (Chromium), each figure against a floor measured in the
// same engine in the same run:
//
//   node bench/reader.bench.mjs [--repeat 5] [--engine window|browser|both] [--only crop|first-page|zoom]
//
// - first page: navigation to page 1 drawn, for a server URL and for a saved
//   book read through the book store's ranges; floor: pdf.js drawing the same
//   page at the same scale from bytes already in memory in the same page
//   (target ≤ 1.5×); with the CPU time every process the bench started spent
//   meanwhile, by thread, and how many cores that kept busy;
// - scrolling the 506-page book end to end: the most canvases alive at once,
//   and the memory of the engine's processes after the scroll against after
//   page 1 with the book downloaded (target ≤ 1.3×);
// - zoom from fit page to 200 %: from the end of the 80 ms debounce until
//   the frame that shows every visible page's new canvas is painted; floor:
//   pdf.js drawing those pages at that scale and resolution in the same
//   page, each put on screen as it is drawn, until the frame that shows the
//   last one is painted. Target: the re-draw costs at most 2 frames (33 ms)
//   beyond the floor. (Drawing a page at 200 % itself takes several frames.)
//   Both ends are the paint, not the drawing's promise: pdf.js's drawing
//   is mostly recorded, and the engine pays for the pixels when the canvas
//   is shown (Chromium copies each new page of 200 % for its compositor at
//   that paint, ~40–50 ms a page here), so a floor drawn off screen, or a
//   figure that stops when the canvas is inserted, leaves much of a re-draw
//   out.
// - auto-crop: drawing the visible pages until they are on screen with
//   auto-crop on (the drawing plus the analysis of its copy at most 200 px
//   wide and the placing) against the same drawings with it off, alternated
//   in the same page, each phase starting once the toggle's relayout is drawn
//   (target ≤ 1.2×).
// In Chromium every page loads with no client attached: the bench opens it
// through the DevTools protocol and attaches again only to run its code
// (unattached-chromium.mjs). Playwright, attached throughout, instrumented
// every request and event of the load, which the floor does not pay. The
// window is driven through WebDriver, as its tests are.
// Needs the built host and the demo library (bin/build, bin/demo-library).
import os from 'node:os';

import { startLibraryServer } from '../tests/support/library-server.mjs';
import { startWindow, windowProcess } from '../tests/window/window-harness.mjs';
import { cpuSpent, numberOption, percentile, sampleTreeCpu, treeRssMiB, treeThreadCpuMs } from './bench-support.mjs';
import { startUnattachedBrowserMode } from './unattached-chromium.mjs';

const REPEAT = numberOption('repeat', 5);
const engineArg = process.argv.includes('--engine') ? process.argv[process.argv.indexOf('--engine') + 1] : 'both';
const ONLY = process.argv.includes('--only') ? process.argv[process.argv.indexOf('--only') + 1] : null;
const FRAME_MS = 1000 / 60;
const BOOK = 'jami-al-bayan'; // the 506-page demo book

// ---- what runs in the page (self-contained: serialised to either engine) ----

async function waitForFirstPage() {
  const started = Date.now();
  while (!performance.getEntriesByName('vl-first-page-drawn').length) {
    if (document.querySelector('.vl-error')) throw new Error(document.querySelector('.vl-error-message')?.textContent);
    if (Date.now() - started > 60000) throw new Error('page 1 was not drawn');
    await new Promise((r) => setTimeout(r, 20));
  }
  const at = (name) => performance.getEntriesByName(name)[0]?.startTime ?? NaN;
  // Where the time went: the worker answering, the tabs starting the open,
  // the document opened, page 1 drawn.
  return { worker: at('vl-worker-ready'), open: at('vl-open-start'), doc: at('vl-document-open'), first: at('vl-first-page-drawn'), timeOrigin: performance.timeOrigin };
}

/**
 * pdf.js alone: bytes in memory → page 1 drawn at the reader's scale, with a
 * worker of its own. Taken once the reader is quiet (`quiet`), or the
 * reader's own work after page 1 would slow the floor and flatter the ratio.
 */
async function firstPageFloor(pdfUrl) {
  const bytes = new Uint8Array(await (await fetch(pdfUrl)).arrayBuffer());
  const scale = ReaderState.zoom * ReaderState.baseScale;
  const began = performance.now();
  const doc = await pdfjsLib.getDocument({ data: bytes, cMapUrl: '/pdfjs-cmaps/', cMapPacked: true, standardFontDataUrl: '/pdfjs-standard-fonts/' }).promise;
  const p = await doc.getPage(1);
  const viewport = p.getViewport({ scale });
  const canvas = document.createElement('canvas');
  canvas.width = Math.floor(viewport.width * 2); canvas.height = Math.floor(viewport.height * 2);
  await p.render({ canvasContext: canvas.getContext('2d', { alpha: false }), viewport, transform: [2, 0, 0, 2, 0, 0] }).promise;
  const ms = performance.now() - began;
  canvas.width = 0;
  await doc.destroy();
  return ms;
}

async function saveBook({ id, url }) {
  for (let i = 0; i < 200 && !window.initStorageManager; i++) await new Promise((r) => setTimeout(r, 50));
  await window.initStorageManager();
  return window.storageManager.saveForOfflineViewFromUrl(id, url, { title: id }, () => {});
}

/** Drawn, settled and with its contents built: nothing of the reader's own runs beside what is timed. */
async function quiet() {
  const started = Date.now();
  while (!(window.PdfRenderer?.isSettled() && window.Toolbar && !Toolbar.fitPending && !ReaderState.outlinePending)) {
    if (Date.now() - started > 60000) throw new Error('the reader did not become quiet');
    await new Promise((r) => setTimeout(r, 20));
  }
  await new Promise((r) => setTimeout(r, 500));
}

async function settle() {
  const started = Date.now();
  while (!(window.PdfRenderer?.isSettled() && window.Toolbar && !Toolbar.fitPending)) {
    if (Date.now() - started > 60000) throw new Error('the reader did not settle');
    await new Promise((r) => setTimeout(r, 20));
  }
  await new Promise((r) => setTimeout(r, 300));
}

async function downloaded() {
  const info = await Promise.race([ReaderState.pdfDocument.getDownloadInfo(), new Promise((r) => setTimeout(() => r(null), 60000))]);
  if (!info) throw new Error('the book did not finish downloading');
  await new Promise((r) => setTimeout(r, 500));
}

async function toLastPages() {
  const viewer = document.getElementById('viewer-container');
  viewer.scrollTop = viewer.scrollHeight;
  await new Promise((r) => setTimeout(r, 300));
}

async function scrollEndToEnd() {
  const viewer = document.getElementById('viewer-container');
  let most = 0;
  for (let y = 0; y < viewer.scrollHeight; y += viewer.clientHeight / 2) {
    viewer.scrollTop = y;
    await new Promise((r) => requestAnimationFrame(() => setTimeout(r, 30)));
    most = Math.max(most, PdfRenderer.drawnPageNumbers().length);
  }
  return { most, pages: ReaderState.totalPages };
}

/** One zoom from fit page to 200 %, and pdf.js drawing the same pages alone. */
async function zoomOnce() {
  const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
  // pdf.js draws in animation frame callbacks, so a canvas inserted after a
  // drawing's promise lands inside a frame: a task queued there runs once
  // that frame, with the canvas in it, is painted.
  const afterThisFramePaints = () => new Promise((r) => setTimeout(() => r(performance.now()), 0));
  const viewer = document.getElementById('viewer-container');
  Toolbar._fitPage();
  while (!PdfRenderer.isSettled()) await sleep(5);
  await sleep(200);
  performance.clearMarks('vl-rerender-commit');
  Toolbar._manualZoom(() => ReaderState.setZoom(2));
  const target = ReaderState.zoom * ReaderState.baseScale;
  // The pages in view at the new scale, read once now that the wrappers have
  // it: reading boxes on every change would lay the page out inside the
  // re-draw being timed.
  const view = viewer.getBoundingClientRect();
  const pages = [...PdfRenderer.pageCache.entries()].filter(([, e]) => {
    const r = e.wrapper.getBoundingClientRect();
    return r.bottom > view.top && r.top < view.bottom;
  }).map(([n]) => n);
  const redrawn = () => pages.every((n) => {
    const e = PdfRenderer.pageCache.get(n);
    return e.rendered && e.canvas && Math.abs(e.renderedScale - target) < 1e-6;
  });
  const shown = await new Promise((resolve, reject) => {
    const timer = setTimeout(() => { observer.disconnect(); reject(new Error('the visible pages were not drawn again')); }, 20000);
    const observer = new MutationObserver(() => {
      if (!redrawn()) return;
      clearTimeout(timer);
      observer.disconnect();
      resolve(afterThisFramePaints());
    });
    observer.observe(viewer, { childList: true, subtree: true });
  });
  const commit = performance.getEntriesByName('vl-rerender-commit').at(-1).startTime;
  await sleep(300);
  while (!PdfRenderer.isSettled()) await sleep(5);
  // The floor: the same pages, same scale and resolution (the renderer's cap
  // on canvas size included), drawn one after the other, each put on screen
  // in place of its page's canvas as soon as it is drawn (the reader's own
  // are put back afterwards); the next drawing starts either at once or a
  // frame later, as the reader starts it. Neither is the faster in both
  // engines (Chromium copies a canvas for its compositor again when the next
  // drawing starts inside the frame that shows it), so the floor is the
  // faster of the two.
  const drawPages = async (frameBetween) => {
    // Started from a task of its own, as the reader's debounce is.
    await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(r, 0))));
    const started = performance.now();
    const swapped = [];
    for (const n of pages) {
      if (frameBetween && swapped.length) await new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
      const page = await ReaderState.pdfDocument.getPage(n);
      const viewport = page.getViewport({ scale: target, rotation: ReaderState.rotation });
      const w = Math.floor(viewport.width);
      const h = Math.floor(viewport.height);
      let dpr = Math.max(window.devicePixelRatio || 1, 2);
      if (w * dpr > 2800 || h * dpr > 2800 || w * h * dpr * dpr > 7840000) dpr = Math.min(dpr, 2800 / w, 2800 / h, Math.sqrt(7840000 / (w * h)));
      const canvas = document.createElement('canvas');
      canvas.width = Math.floor(w * dpr); canvas.height = Math.floor(h * dpr);
      await page.render({ canvasContext: canvas.getContext('2d', { alpha: false }), viewport, transform: [dpr, 0, 0, dpr, 0, 0] }).promise;
      const own = PdfRenderer.pageCache.get(n).canvas;
      canvas.style.cssText = own.style.cssText;
      own.replaceWith(canvas);
      swapped.push([canvas, own]);
    }
    const ms = (await afterThisFramePaints()) - started;
    await sleep(300);
    for (const [canvas, own] of swapped) { canvas.replaceWith(own); canvas.width = 0; }
    await sleep(300);
    return ms;
  };
  const atOnce = await drawPages(false);
  const aFrameLater = await drawPages(true);
  return { sinceCommit: shown - commit, atOnce, aFrameLater, pages };
}

/** The visible pages drawn again and again, auto-crop off and on in turn: the milliseconds of each. */
async function autoCropCost(rounds) {
  const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
  while (!PdfRenderer.isSettled()) await sleep(5);
  const viewer = document.getElementById('viewer-container');
  const view = viewer.getBoundingClientRect();
  const pages = [...PdfRenderer.pageCache.entries()].filter(([, e]) => {
    const r = e.wrapper.getBoundingClientRect();
    return r.bottom > view.top && r.top < view.bottom;
  }).map(([n]) => n);
  const spent = { off: 0, on: 0 };
  let cropped = 0;
  // The analysis and the placing of the crop alone, inside the 'on' drawings.
  let analysis = 0;
  const applyCrop = Features.applyCrop;
  Features.applyCrop = (entry) => { const t = performance.now(); try { return applyCrop(entry); } finally { analysis += performance.now() - t; } };
  const before = Features.displaySettings.autoCrop;
  for (let i = 0; i < rounds; i++) {
    for (const mode of i % 2 ? ['on', 'off'] : ['off', 'on']) {
      Features.setDisplay({ autoCrop: mode === 'on' });
      // The toggle re-applies the crop to every page, which changes their
      // heights: pages it brings into the drawing area are drawn once, now,
      // not inside the timed drawings (that one-off relayout used to be
      // charged to every drawing with auto-crop on).
      await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
      while (!PdfRenderer.isSettled()) await sleep(5);
      const analysisBefore = analysis;
      for (const n of pages) {
        const entry = PdfRenderer.pageCache.get(n);
        entry.rendered = false;
        const started = performance.now();
        await PdfRenderer._drawPage(n);
        // Until the page is on screen: both engines raster a canvas's drawing
        // lazily, at the next paint, unless its pixels are read before (as
        // the analysis does), so the paint belongs in both figures.
        await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
        spent[mode] += performance.now() - started;
        if (mode === 'on' && entry.crop) cropped++;
      }
      if (mode === 'off') analysis = analysisBefore;
      PdfRenderer.textQueue = [];
    }
  }
  Features.applyCrop = applyCrop;
  Features.setDisplay({ autoCrop: before });
  return { pages, off: spent.off / rounds, on: spent.on / rounds, analysis: analysis / rounds, cropped };
}

// ---- one engine ----------------------------------------------------------

/**
 * @param {{name: string, origin: string, open(path: string): Promise<void>, run(fn: Function, arg?: any): Promise<any>, rssMiB(): number}} engine
 */
async function measure(engine, pdfUrl) {
  const { open, run } = engine;
  if (ONLY === 'crop') { await measureAutoCrop(engine, pdfUrl); return; }
  if (ONLY === 'zoom') { await measureZoom(engine, pdfUrl); return; }
  await open('/vlereader/');
  await run(saveBook, { id: 'bench-book', url: pdfUrl });
  const direct = `/vlereader/?pdf=${encodeURIComponent(pdfUrl)}`;

  const serverRuns = [];
  const savedRuns = [];
  const floorRuns = [];
  // The CPU every process the bench started spends from the navigation
  // to page 1 of the server URL: on two cores, whether the engine waits
  // for work or for a core.
  const cpu = new Map();
  let wall = 0;
  for (let i = 0; i < REPEAT; i++) {
    const cpuBefore = treeThreadCpuMs(process.pid);
    const began = Date.now();
    const sampler = sampleTreeCpu(process.pid);
    await open(direct);
    const marks = await run(waitForFirstPage);
    sampler.stop();
    serverRuns.push(marks);
    const drawnAt = marks.timeOrigin + marks.first;
    wall += drawnAt - began;
    for (const [key, ms] of cpuSpent(cpuBefore, sampler.until(drawnAt))) cpu.set(key, (cpu.get(key) ?? 0) + ms);
    // Each open starts from a quiet reader, as the server URL's does after
    // the floor: not while the book before still downloads and builds its
    // contents in the page being left.
    await run(quiet);
    await open('/vlereader/?opfs=bench-book');
    savedRuns.push(await run(waitForFirstPage));
    await run(quiet);
    floorRuns.push(await run(firstPageFloor, pdfUrl));
  }
  const floor = percentile(floorRuns, 50);
  const median = (runs, key) => percentile(runs.map((r) => r[key]), 50);
  const row = (label, runs) => `  ${label.padEnd(38)} median ${median(runs, 'first').toFixed(1).padStart(7)} ms  ratio ${(median(runs, 'first') / floor).toFixed(2)}`
    + `  (worker ready ${median(runs, 'worker').toFixed(0)}, open asked ${median(runs, 'open').toFixed(0)}, opened ${median(runs, 'doc').toFixed(0)} ms)`;
  console.log(`${engine.name}: first page (${REPEAT} runs each)`);
  console.log(`  ${'floor: pdf.js from bytes in memory'.padEnd(38)} median ${floor.toFixed(1).padStart(7)} ms  ratio 1.00`);
  console.log(row('first page, server URL', serverRuns));
  console.log(row('first page, saved book (ranges)', savedRuns));
  const busiest = [...cpu].sort((a, b) => b[1] - a[1]);
  const total = busiest.reduce((sum, [, ms]) => sum + ms, 0);
  console.log(`  CPU from navigation to page 1 (server URL, mean of ${REPEAT}; the machine has ${os.cpus().length} cores): `
    + `${(total / REPEAT).toFixed(0)} ms in ${(wall / REPEAT).toFixed(0)} ms, ${(total / wall).toFixed(2)} cores busy; `
    + busiest.filter(([, ms]) => ms / REPEAT >= 20).map(([key, ms]) => `${key} ${(ms / REPEAT).toFixed(0)}`).join(', '));
  if (ONLY === 'first-page') return;

  await open(direct);
  await run(settle);
  // The book downloads in the background after page 1; its bytes are the
  // document's whatever is scrolled, so memory after page 1 is read once
  // they are all in.
  await run(downloaded);
  const afterFirst = engine.rssMiB();
  const scroll = await run(scrollEndToEnd);
  await new Promise((r) => setTimeout(r, 1500));
  const afterScroll = engine.rssMiB();
  console.log(`${engine.name}: scroll of ${scroll.pages} pages: at most ${scroll.most} canvases at once`);
  console.log(`${engine.name}: memory after page 1 ${afterFirst.toFixed(0)} MiB, after the scroll ${afterScroll.toFixed(0)} MiB, ratio ${(afterScroll / afterFirst).toFixed(2)}`);

  await measureZoom(engine, pdfUrl);
  await measureAutoCrop(engine, pdfUrl);
}

async function measureZoom({ name, open, run }, pdfUrl) {
  await open(`/vlereader/?pdf=${encodeURIComponent(pdfUrl)}`);
  await run(settle);
  await run(downloaded); // both figures with the book in memory
  await run(toLastPages); // two pages in view, as after the scroll
  // Once the contents are built: the contents extraction reads pages in the
  // same worker the re-draw and the floor use, and would time itself too.
  await run(quiet);
  const zooms = [];
  for (let i = 0; i < REPEAT; i++) zooms.push(await run(zoomOnce));
  const since = percentile(zooms.map((z) => z.sinceCommit), 50);
  const atOnce = percentile(zooms.map((z) => z.atOnce), 50);
  const aFrameLater = percentile(zooms.map((z) => z.aFrameLater), 50);
  const zoomFloor = Math.min(atOnce, aFrameLater);
  console.log(`${name}: zoom fit page → 200 % (pages ${zooms[0].pages.join(', ')}), until painted: after the debounce ${since.toFixed(1)} ms; `
    + `floor (pdf.js drawing them, each put on screen; the next at once ${atOnce.toFixed(1)} ms, a frame later ${aFrameLater.toFixed(1)} ms) `
    + `${zoomFloor.toFixed(1)} ms; ratio ${(since / zoomFloor).toFixed(2)}, `
    + `${((since - zoomFloor) / FRAME_MS).toFixed(1)} frames beyond the floor`);
}

async function measureAutoCrop({ name, open, run }, pdfUrl) {
  const books = [['506-page book', `/vlereader/?pdf=${encodeURIComponent(pdfUrl)}`], ['image-only scan', '/vlereader/?slug=bulugh-al-maram']];
  for (const [label, path] of books) {
    await open(path);
    await run(settle);
    const cost = await run(autoCropCost, Math.max(6, REPEAT * 2));
    console.log(`${name}: auto-crop, ${label} (pages ${cost.pages.join(', ')}; ${cost.cropped} drawings cropped): `
      + `drawing with it off ${cost.off.toFixed(1)} ms, on ${cost.on.toFixed(1)} ms (analysis and placing ${cost.analysis.toFixed(1)} ms), ratio ${(cost.on / cost.off).toFixed(2)}`);
  }
}

async function browserEngine(run) {
  const browser = await startUnattachedBrowserMode();
  try {
    await run({
      name: 'browser (Chromium)',
      serverUrl: browser.serverUrl,
      open: browser.open,
      run: browser.run,
      rssMiB: () => treeRssMiB(browser.browserPid),
    });
  } finally {
    await browser.stop();
  }
}

async function windowEngine(run) {
  const library = await startLibraryServer({ demo: true });
  let win;
  try {
    win = await startWindow();
    await win.wd('POST', '/timeouts', { script: 600_000 }); // the end-to-end scroll takes a minute
    await run({
      name: 'window (WebKitGTK)',
      serverUrl: library.url,
      open: async (path) => { await win.wd('POST', '/url', { url: `safhar-app://app${path}` }); },
      run: (fn, arg) => win.run(fn, arg),
      rssMiB: () => treeRssMiB(windowProcess(win.dataHome)),
    });
  } finally {
    await win?.stop();
    await library.stop();
  }
}

async function main() {
  const engines = { window: windowEngine, browser: browserEngine };
  const chosen = engineArg === 'both' ? ['window', 'browser'] : [engineArg];
  for (const name of chosen) {
    if (!engines[name]) throw new Error(`unknown engine ${name}: window, browser or both`);
    await engines[name](async (engine) => {
      const answer = await (await fetch(`${engine.serverUrl}/api/works/${BOOK}/pdf`)).json();
      await measure(engine, answer.url || answer.proxy_url);
    });
  }
}

main().catch((error) => { console.error(error); process.exit(1); });
