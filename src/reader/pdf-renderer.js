// PdfRenderer: one parsed PDF as a scrolling column of pages in the viewer.
// Every page gets a sized placeholder at once; canvases are drawn only near
// the viewport and freed again far from it, one page at a time, and text
// layers are built only while no canvas is waiting. Two generation counters
// stand in for locks: the load generation (each open) and the render
// generation (each zoom commit and each park); every await re-checks them.
import { createRangeTransport } from './range-transport.js';
import { openHttpRangeSource, RANGE_CHUNK } from './http-range-source.js';
import { takeEarlyBook } from './early-book.js';
import { afterNextFrame } from '../shared/after-next-frame.js';
import { sharedPdfWorker } from './pdf-worker.js';
import { orderTextForReading } from './text-order.js';
import { installSelectionCopy } from './selection-copy.js';
import { READ_FAILED_MESSAGE, setProgress, showErrorView, showLoadingView } from './reader-views.js';
import { normalLayout, readStoredLayout, sameLayout, scrollsSideways } from './page-layout.js';

const DEFAULT_SIZE = { w: 600, h: 800 };
const MEASURE_BATCH = 30;
const MAX_SIDE = 2800;
const MAX_AREA = 7_840_000;
const FREE_DISTANCE = 4; // pages from the current one whose canvases stay when off screen
const RERENDER_DEBOUNCE_MS = 80;
const SCROLL_TRACK_MS = 140;
const PASSWORD_CANCELLED_MESSAGE = 'الكتاب محمي بكلمة مرور ولم تُدخل · This book is password protected and no password was given';

/** @typedef {{wrapper: HTMLElement, canvas: HTMLCanvasElement|null, rendered: boolean, baseW: number, baseH: number,
 *   estimated: boolean, renderedScale: number, renderedRotation: number, renderTask: any, textLayerObj: any,
 *   textLayerEl: HTMLElement|null, crop: any,
 *   drawing?: {scale: number, rotation: number, gen: number}|null}} PageEntry */

export class PdfRenderer {
  /**
   * @param {{state: object, doc?: Document, win?: Window, pdfjs?: () => object, call?: (name: string, ...args: any[]) => any}} deps
   *   `call` reaches the other reader objects (toolbar, sidebar, tabs, …) by name, when they exist.
   */
  constructor({ state, doc = globalThis.document, win = globalThis.window, pdfjs = () => globalThis.pdfjsLib, call = () => undefined }) {
    this.state = state;
    this.doc = doc;
    this.win = win;
    this.pdfjs = pdfjs;
    this.call = call;
    this.container = null;
    this.host = null;
    /** @type {Map<number, PageEntry>} */
    this.pageCache = new Map();
    this.renderQueue = [];
    this.rendering = false;
    this.textQueue = [];
    this.textRunning = false;
    this.restoringTab = false;
    this._destroyed = false;
    this._ready = false;
    this._loadGen = 0;
    this._renderGen = 0;
    this._loadingTask = null;
    this._rerenderTimer = null;
    this._trackingSuppressed = false;
    this._suppressTimer = null;
    this._lastScrollTrack = 0;
    this._scrollTimer = null;
    this.observer = null;
    this.progressBar = null;
    /** Pages the observer last reported inside the drawing area. */
    this._nearPages = new Set();
    /** Scroll and spread mode of every page column (see page-layout.js). */
    this.layout = readStoredLayout();
  }

  init(container = this.doc.getElementById('viewer-container')) {
    this.container = container;
    this.progressBar = this.doc.getElementById('vl-progress-bar');
    this._drawLayout();
    this._makeObserver();
    container.addEventListener('scroll', () => this._onScroll(), { passive: true });
    installSelectionCopy(container, { doc: this.doc });
  }

  _makeObserver() {
    this.observer?.disconnect();
    const Observer = this.win.IntersectionObserver;
    // The drawing area reaches two viewer sizes beyond the view along the
    // axis the pages scroll on.
    this.observer = new Observer((reports) => this._onVisibility(reports), {
      root: this.container,
      rootMargin: scrollsSideways(this.layout) ? '0px 200% 0px 200%' : '200% 0px 200% 0px',
      threshold: [0, 0.1],
    });
  }

  isDocumentReady() { return this._ready; }

  /** Laid out; nothing drawing, queued (canvases or text layers) or waiting for the zoom debounce. */
  isSettled() {
    return this._ready && !this.rendering && !this.renderQueue.length && !this._rerenderTimer
      && !this.textRunning && !this.textQueue.length;
  }

  // ---- opening ---------------------------------------------------------

  /** Supersedes the open in progress: a task still downloading is destroyed. */
  _beginLoad() {
    if (this._loadingTask) {
      try { this._loadingTask.destroy(); } catch { /* already gone */ }
      this._loadingTask = null;
    }
    this._ready = false;
    return ++this._loadGen;
  }

  /** @param {string|{data: Uint8Array}|{storageRange: {length: number, read: Function}}} source */
  async loadPdf(source) {
    const gen = this._beginLoad();
    this._reset();
    this._passwordCancelled = null;
    this._firstDrawn = false;
    const lib = this.pdfjs();
    if (!lib) {
      this._showError('PDF.js library not loaded. Please reload the page.');
      return;
    }
    showLoadingView(this.container);
    setProgress(this.progressBar, 0);
    globalThis.performance?.mark?.('vl-open-start');
    const current = () => gen === this._loadGen;
    try {
      const options = {
        cMapUrl: '/pdfjs-cmaps/',
        cMapPacked: true,
        standardFontDataUrl: '/pdfjs-standard-fonts/',
        rangeChunkSize: RANGE_CHUNK,
      };
      const onDemand = Boolean(source?.storageRange);
      const workerReady = sharedPdfWorker(lib, this.win); // started while the first bytes are asked for
      const readFailed = (error) => {
        if (!current()) return;
        this._beginLoad();
        this._showError(READ_FAILED_MESSAGE);
        this.call('onReadFailed', error);
      };
      const early = takeEarlyBook(this.win, typeof source === 'string' ? source : null);
      let followWhole = null;
      if (typeof source === 'string') {
        const remote = /^https?:/i.test(source)
          ? await (early ?? openHttpRangeSource(source, { fetchImpl: (...args) => this.win.fetch(...args), chunkSize: RANGE_CHUNK })).catch(() => null)
          : null;
        if (!current()) return;
        // Which way the book is read, for the tests and the benches.
        globalThis.performance?.mark?.(remote?.data ? 'vl-read-whole' : remote ? 'vl-read-ranges' : 'vl-read-loader');
        if (remote?.data) {
          options.data = remote.data;
          this.state.pdfSizeBytes = remote.data.byteLength;
        } else if (remote) {
          // The rest of the book follows in the background, streamed, once
          // the first pages are drawn, so it stays readable if the
          // connection goes later.
          options.range = createRangeTransport(lib, remote, readFailed, { chunkSize: RANGE_CHUNK });
          followWhole = options.range.followWhole;
          options.length = remote.length;
          this.state.pdfSizeBytes = remote.length;
        } else {
          options.url = source;
        }
      } else if (onDemand) {
        const range = source.storageRange;
        options.range = createRangeTransport(lib, range, readFailed, { chunkSize: RANGE_CHUNK });
        options.length = range.length;
        options.disableAutoFetch = true;
        this.state.pdfSizeBytes = range.length;
      } else {
        Object.assign(options, source);
        if (source?.data?.byteLength !== undefined) this.state.pdfSizeBytes = source.data.byteLength;
      }
      const worker = await workerReady;
      if (!current()) return;
      if (worker) options.worker = worker;
      const task = lib.getDocument(options);
      this._loadingTask = task;
      task.onProgress = ({ loaded, total }) => {
        if (this._loadingTask !== task || !total) return;
        setProgress(this.progressBar, Math.round((loaded / total) * 100));
        this.state.pdfSizeBytes = total;
      };
      let passwordCancelled = false;
      task.onPassword = (supply, reason) => {
        const wrong = reason === lib.PasswordResponses?.INCORRECT_PASSWORD;
        const answer = this.win.prompt(wrong ? 'Incorrect password. Try again:' : 'PDF is password protected. Enter password:');
        if (answer === null) {
          // pdf.js would wait for a password for ever: end the open instead.
          passwordCancelled = true;
          task.destroy().catch(() => {});
          return;
        }
        supply(answer);
      };
      this._passwordCancelled = () => passwordCancelled;
      const pdfDoc = await task.promise;
      if (!current()) return; // a newer open destroyed this task, and with it the document
      globalThis.performance?.mark?.('vl-document-open');
      this._loadingTask = null;
      setProgress(this.progressBar, 100);
      this.state.setDocument(pdfDoc, source);
      this.call('resetFitForNewDocument');
      const extras = extrasOf(pdfDoc);
      Object.assign(this.state, {
        pdfMetadata: extras.pdfMetadata, _rawMetadata: extras._rawMetadata,
        outline: extras.outline, outlineNoTextLayer: extras.outlineNoTextLayer, outlinePending: true,
      });
      this._clearView();
      await this._layoutPlaceholders(pdfDoc, gen);
      if (!current()) { pdfDoc.destroy(); return; }
      this._ready = true;
      this.call('onDocumentLoaded');
      this.call('sidebarDocumentLoaded', pdfDoc);
      // A fresh layout shows page 1 at the top: it is drawn at once, without
      // waiting a frame for the observer's first report.
      this._queue(1);
      this._pump();
      this._afterFirstPages(pdfDoc, gen, { onDemand, followWhole });
    } catch (error) {
      if (!current()) return;
      this._loadingTask = null;
      console.error('PDF load error:', error);
      this._showError(this._passwordCancelled?.() ? PASSWORD_CANCELLED_MESSAGE : error?.message || 'Failed to load PDF');
    }
  }

  _showError(message) {
    this._ready = false;
    showErrorView(this.container, message);
    setProgress(this.progressBar, 100);
  }

  /**
   * Every page gets a placeholder at once. Only the opening pages are
   * measured first: page 1 (usually a cover cut to its own size) and page 2,
   * whose size every other page borrows until it is measured. Measuring all
   * pages first cost a worker round trip per page before page 1 could be
   * drawn; a book read from a URL has the rest measured once the first pages
   * are drawn (`_measureRemainingPages`), a book read in ranges as each page
   * is drawn (each measure there is a range read of a scattered page object).
   */
  async _layoutPlaceholders(pdfDoc, gen) {
    const n = pdfDoc.numPages;
    const sizes = new Array(n + 1);
    // Both are asked for at once: each is a round trip to the worker.
    const [first, body] = await Promise.all([1, 2].map((page) => (page > n ? null : measurePage(pdfDoc, page).catch((error) => {
      console.warn(`PdfRenderer: page ${page} could not be measured, using a default size:`, error);
      return null;
    }))));
    if (first) sizes[1] = first;
    if (body) sizes[2] = body;
    const borrowed = body ?? sizes[1] ?? DEFAULT_SIZE;
    for (let i = 1; i <= n; i++) if (!sizes[i]) sizes[i] = { ...borrowed, estimated: true };
    if (gen !== this._loadGen) return;
    const host = this.doc.createElement('div');
    host.className = 'vl-pages';
    for (let i = 1; i <= n; i++) {
      const wrapper = this.doc.createElement('div');
      wrapper.className = 'vl-page-wrap';
      wrapper.dataset.page = String(i);
      const entry = {
        wrapper, canvas: null, rendered: false, baseW: sizes[i].w, baseH: sizes[i].h, estimated: Boolean(sizes[i].estimated),
        renderedScale: 0, renderedRotation: 0, renderTask: null, textLayerObj: null, textLayerEl: null, crop: null,
      };
      this._sizeWrapper(entry);
      this.pageCache.set(i, entry);
      host.append(wrapper);
      this.observer.observe(wrapper);
    }
    this.host = host;
    this.container.append(host);
    if (this.layout.scroll === 'page') this._showSinglePage(this.state.currentPage);
  }

  _scale() { return this.state.zoom * this.state.baseScale; }

  _sizeWrapper(entry) {
    const s = this._scale();
    const turned = this.state.rotation === 90 || this.state.rotation === 270;
    const w = (turned ? entry.baseH : entry.baseW) * s;
    const h = (turned ? entry.baseW : entry.baseH) * s;
    entry.wrapper.style.width = `${Math.floor(w)}px`;
    entry.wrapper.style.height = `${Math.floor(h)}px`;
    if (entry.canvas) {
      entry.canvas.style.width = `${Math.floor(w)}px`;
      entry.canvas.style.height = `${Math.floor(h)}px`;
      // A cropped page keeps its crop, stretched with its canvas until redrawn.
      if (entry.crop) this.call('applyCrop', entry);
    }
  }

  // ---- extras ----------------------------------------------------------

  /** Until the renderer is idle, the document leaves the screen, or 3 s have passed. */
  async _untilIdle(pdfDoc) {
    const began = Date.now();
    while (this.state.pdfDocument === pdfDoc && (this.rendering || this.renderQueue.length) && Date.now() - began < 3000) {
      await new Promise((r) => setTimeout(r, 50));
    }
  }

  /** What follows the first pages on screen: the other pages' sizes, then the extras. */
  async _afterFirstPages(pdfDoc, gen, { onDemand, followWhole }) {
    if (!onDemand) {
      await this._untilIdle(pdfDoc);
      if (gen === this._loadGen) followWhole?.();
      await this._measureRemainingPages(pdfDoc, gen);
    }
    this._startExtras(pdfDoc);
  }

  /**
   * Measures every page still showing a borrowed size, in batches of pages
   * requested together, while this open is the current one. A page above the
   * view that changes size moves the view with it, so what the reader sees
   * stays put; the fit is applied again when the sizes it reads changed.
   */
  async _measureRemainingPages(pdfDoc, gen) {
    const pending = [...this.pageCache.entries()].filter(([, e]) => e.estimated).map(([n]) => n);
    let changed = false;
    for (let first = 0; first < pending.length; first += MEASURE_BATCH) {
      const batch = pending.slice(first, first + MEASURE_BATCH);
      const sizes = await Promise.all(batch.map((n) => measurePage(pdfDoc, n).catch(() => ({ ...DEFAULT_SIZE }))));
      if (gen !== this._loadGen) return;
      batch.forEach((n, i) => {
        const entry = this.pageCache.get(n);
        if (entry?.estimated && this._correctSize(entry, sizes[i].w, sizes[i].h)) changed = true;
      });
    }
    if (changed) this.call('onPageSizesMeasured');
  }

  /**
   * Stores a page's measured size; answers whether it differed from the one
   * it borrowed by more than half a point.
   */
  _correctSize(entry, w, h) {
    entry.estimated = false;
    if (Math.abs(w - entry.baseW) <= 0.5 && Math.abs(h - entry.baseH) <= 0.5) return false;
    const view = this.container.getBoundingClientRect();
    const above = entry.wrapper.getBoundingClientRect().bottom <= view.top;
    const oldHeight = entry.wrapper.offsetHeight;
    entry.baseW = w;
    entry.baseH = h;
    this._sizeWrapper(entry);
    if (above) this.container.scrollTop += entry.wrapper.offsetHeight - oldHeight;
    return true;
  }

  async _startExtras(pdfDoc) {
    const extras = extrasOf(pdfDoc);
    if (extras.started) return;
    extras.started = true;
    const onScreen = () => this.state.pdfDocument === pdfDoc;
    await this._untilIdle(pdfDoc);
    if (pdfDoc.destroyed || !pdfDoc.loadingTask || pdfDoc.loadingTask.destroyed) return;
    try {
      const meta = await pdfDoc.getMetadata();
      extras.pdfMetadata = meta?.info ?? {};
      extras._rawMetadata = meta ?? null;
    } catch (error) {
      console.warn('PdfRenderer: could not read the document metadata:', error);
    }
    if (onScreen()) {
      this.state.pdfMetadata = extras.pdfMetadata;
      this.state._rawMetadata = extras._rawMetadata;
      this.call('updateInfoTab');
      this.call('onMetadata');
    }
    try {
      let outline = await pdfDoc.getOutline();
      if (!outline?.length) {
        const extracted = await this.call('extractToc', pdfDoc);
        outline = extracted?.outline ?? extracted ?? [];
        extras.outlineNoTextLayer = Boolean(extracted?.noTextLayer);
      }
      extras.outline = Array.isArray(outline) ? outline : [];
    } catch (error) {
      console.warn('PdfRenderer: could not build the table of contents:', error);
      extras.outline = [];
    }
    extras.done = true;
    if (onScreen()) {
      this.state.outline = extras.outline;
      this.state.outlineNoTextLayer = extras.outlineNoTextLayer;
      this.state.outlinePending = false;
      this.call('onOutlineReady');
    }
  }

  // ---- view ------------------------------------------------------------

  _clearView() {
    for (const child of [...this.container.children]) {
      if (!child.classList.contains('vl-pages-parked')) child.remove();
    }
  }

  _reset() {
    this._destroyed = true;
    this.renderQueue = [];
    this.textQueue = [];
    for (const entry of this.pageCache.values()) this._dropCanvas(entry);
    this.pageCache.clear();
    this._clearView();
    this.observer?.disconnect();
    this._nearPages.clear();
    this.host = null;
    this.state.pdfDocument = null;
    this.state.totalPages = 0;
    this.state.currentPage = 1;
    this.state.pdfSizeBytes = null;
    this._destroyed = false;
  }

  _dropCanvas(entry) {
    try { entry.renderTask?.cancel(); } catch { /* finished */ }
    entry.renderTask = null;
    try { entry.textLayerObj?.cancel(); } catch { /* finished */ }
    entry.textLayerObj = null;
    entry.textLayerEl?.remove();
    entry.textLayerEl = null;
    if (entry.canvas) {
      this.call('dropPageAnnots', entry);
      // Zero size releases the backing store at once instead of at collection.
      entry.canvas.width = 0;
      entry.canvas.height = 0;
      entry.canvas.remove();
    }
    entry.canvas = null;
    entry.rendered = false;
  }

  /** Canvases currently holding pixels (for the tests and the benchmark). */
  drawnPageNumbers() {
    return [...this.pageCache.entries()].filter(([, e]) => e.canvas).map(([n]) => n);
  }

  // ---- visibility and the current page -----------------------------------

  _onVisibility(reports) {
    // The observer's root reaches two viewer sizes beyond the view, so its
    // intersection is not what the reader sees: measure against the viewer.
    const view = this.container.getBoundingClientRect();
    const sideways = scrollsSideways(this.layout);
    const viewerSize = sideways ? this.container.clientWidth : this.container.clientHeight;
    for (const report of reports) {
      const n = Number(report.target.dataset.page);
      const entry = this.pageCache.get(n);
      if (!entry || entry.wrapper !== report.target) continue;
      if (report.isIntersecting) {
        this._nearPages.add(n);
        this._queue(n);
        const box = report.boundingClientRect;
        const visible = visibleAlong(box, view, sideways);
        if (visible > 0.4 * viewerSize || visible > 0.5 * (sideways ? box.width : box.height)) this._offerPage(n);
      } else {
        this._nearPages.delete(n);
        if (Math.abs(n - this.state.currentPage) > FREE_DISTANCE) this._dropCanvas(entry);
      }
    }
    this._pump();
  }

  // A page that left the drawing area while still near the current page is
  // not reported again; without this sweep a long scroll would keep every
  // canvas it passed.
  _freeFarCanvases() {
    for (const [n, entry] of this.pageCache) {
      if (entry.canvas && this._isFar(n)) this._dropCanvas(entry);
    }
  }

  /** Outside the drawing area and more than a few pages from the current one. */
  _isFar(n) {
    return !this._nearPages.has(n) && Math.abs(n - this.state.currentPage) > FREE_DISTANCE;
  }

  _onScroll() {
    const now = Date.now();
    const run = () => { this._lastScrollTrack = Date.now(); const n = this._mostVisiblePage(); if (n) this._offerPage(n); };
    if (now - this._lastScrollTrack >= SCROLL_TRACK_MS) run();
    else if (!this._scrollTimer) {
      this._scrollTimer = setTimeout(() => { this._scrollTimer = null; run(); }, SCROLL_TRACK_MS - (now - this._lastScrollTrack));
    }
  }

  _offerPage(n) {
    if (this._trackingSuppressed || n === this.state.currentPage) return;
    this.state.setPage(n);
    this._freeFarCanvases();
    this.call('updatePageUI');
  }

  _mostVisiblePage() {
    const view = this.container.getBoundingClientRect();
    const sideways = scrollsSideways(this.layout);
    let best = 0;
    let bestPx = 0;
    for (const [n, entry] of this.pageCache) {
      const r = entry.wrapper.getBoundingClientRect();
      // Pages side by side in a row (spreads, wrapped rows) tie on height: the lower number wins.
      const px = intersects(r, view) ? visibleAlong(r, view, sideways) : 0;
      if (px > bestPx || (px === bestPx && px > 0 && n < best)) { best = n; bestPx = px; }
    }
    return best;
  }

  suppressPageTracking(ms = 300) {
    this._trackingSuppressed = true;
    clearTimeout(this._suppressTimer);
    this._suppressTimer = setTimeout(() => { this._trackingSuppressed = false; }, ms);
  }

  scrollToPage(n) {
    const entry = this.pageCache.get(n);
    if (!entry) return;
    if (this.layout.scroll === 'page') {
      this._showSinglePage(n);
      return;
    }
    const box = entry.wrapper.getBoundingClientRect();
    const view = this.container.getBoundingClientRect();
    if (scrollsSideways(this.layout)) {
      // Pages run right to left: the page's right edge goes to the view's.
      this.container.scrollLeft += box.right - view.right;
      return;
    }
    this.container.scrollTop += box.top - view.top;
  }

  // ---- layout --------------------------------------------------------------

  /**
   * Changes the scroll and spread mode of the page columns (the live one and
   * any parked ones, which follow the viewer's attributes). The fit is
   * applied again for the new arrangement and the current page stays on screen.
   */
  setLayout(layout) {
    const next = normalLayout(layout);
    if (sameLayout(next, this.layout)) return;
    const page = this.state.currentPage;
    this.layout = next;
    this._drawLayout();
    this.suppressPageTracking(400);
    this._nearPages.clear();
    this._makeObserver();
    for (const entry of this.pageCache.values()) this.observer.observe(entry.wrapper);
    if (!this.host) return;
    this.call('onLayoutChanged');
    this.scrollToPage(page);
    this._queue(page);
    this._pump();
  }

  _drawLayout() {
    if (!this.container) return;
    this.container.setAttribute('data-scroll-mode', this.layout.scroll);
    this.container.setAttribute('data-spread-mode', this.layout.spread);
    if (this.layout.scroll === 'page') this._showSinglePage(this.state.currentPage);
  }

  /** One page at a time (the presentation): only page n's wrapper is shown. */
  _showSinglePage(n) {
    for (const entry of this.pageCache.values()) entry.wrapper.classList.remove('vl-page-shown');
    const entry = this.pageCache.get(n);
    if (!entry) return;
    entry.wrapper.classList.add('vl-page-shown');
    this.container.scrollTop = 0;
    this._queue(n);
    this._pump();
  }

  // ---- drawing ---------------------------------------------------------

  _queue(n) {
    const entry = this.pageCache.get(n);
    if (!entry || entry.rendered || this.renderQueue.includes(n)) return;
    this.renderQueue.push(n);
  }

  async _pump() {
    if (this.rendering) return;
    this.rendering = true;
    try {
      while (this.renderQueue.length) {
        // A canvas swapped in reaches the screen before the next page's
        // drawing takes the main thread (a drawing yields only between its
        // slices, and a frame that waits for it shows nothing new).
        if (await this._drawPage(this.renderQueue.shift()) && this.renderQueue.length) await afterNextFrame(this.win);
      }
    } finally {
      this.rendering = false;
    }
    this._runTextLayers();
  }

  async _drawPage(n) {
    const entry = this.pageCache.get(n);
    if (this._destroyed || !entry || entry.rendered) return;
    // Queued while it was near, and scrolled past since: drawn now, it would
    // stay, as no sweep comes until the current page changes again.
    if (this._isFar(n)) return;
    const gen = this._renderGen;
    const pdfDoc = this.state.pdfDocument;
    if (!pdfDoc) return;
    let page;
    try { page = await pdfDoc.getPage(n); } catch (error) { console.error(`Render error page ${n}:`, error); return; }
    if (gen !== this._renderGen || this.pageCache.get(n) !== entry) return;
    if (entry.estimated) {
      const vp1 = page.getViewport({ scale: 1, rotation: 0 });
      this._correctSize(entry, vp1.width, vp1.height);
    }
    const scale = this._scale();
    const rotation = this.state.rotation;
    const viewport = page.getViewport({ scale, rotation });
    let dpr = Math.max(this.win.devicePixelRatio || 1, 2);
    const w = Math.floor(viewport.width);
    const h = Math.floor(viewport.height);
    if (w * dpr > MAX_SIDE || h * dpr > MAX_SIDE || w * h * dpr * dpr > MAX_AREA) {
      dpr = Math.min(dpr, MAX_SIDE / w, MAX_SIDE / h, Math.sqrt(MAX_AREA / (w * h)));
    }
    const canvas = this.doc.createElement('canvas');
    canvas.setAttribute('dir', 'ltr');
    canvas.style.direction = 'ltr';
    canvas.width = Math.floor(w * dpr);
    canvas.height = Math.floor(h * dpr);
    canvas.style.width = `${w}px`;
    canvas.style.height = `${h}px`;
    const ctx = canvas.getContext('2d', { alpha: false });
    ctx.direction = 'ltr';
    const task = page.render({ canvasContext: ctx, viewport, transform: dpr !== 1 ? [dpr, 0, 0, dpr, 0, 0] : undefined });
    entry.renderTask = task;
    // A zoom commit that lands on this scale and rotation adopts the drawing
    // (moves its generation on) instead of cancelling it.
    const drawing = { scale, rotation, gen };
    entry.drawing = drawing;
    try {
      await task.promise;
    } catch (error) {
      if (entry.renderTask === task) entry.renderTask = null;
      if (entry.drawing === drawing) entry.drawing = null;
      canvas.width = 0; canvas.height = 0;
      if (error?.name === 'RenderingCancelledException' || drawing.gen !== this._renderGen) return;
      console.error(`Render error page ${n}:`, error);
      return;
    }
    if (entry.renderTask === task) entry.renderTask = null;
    if (entry.drawing === drawing) entry.drawing = null;
    // Scrolled past while it was drawn: the sweep has been, so it is not shown.
    if (drawing.gen !== this._renderGen || this.pageCache.get(n) !== entry || this._isFar(n)) { canvas.width = 0; canvas.height = 0; return; }
    entry.wrapper.style.width = `${w}px`;
    entry.wrapper.style.height = `${h}px`;
    for (const old of entry.wrapper.querySelectorAll('canvas')) { old.width = 0; old.height = 0; old.remove(); }
    entry.wrapper.prepend(canvas);
    if (!this._firstDrawn) {
      this._firstDrawn = true;
      // Read by the start-up benchmark: navigation to the first page on screen.
      globalThis.performance?.mark?.('vl-first-page-drawn');
    }
    entry.canvas = canvas;
    entry.rendered = true;
    entry.renderedScale = scale;
    entry.renderedRotation = rotation;
    entry.crop = null;
    this.call('applyCrop', entry);
    this.call('renderPageAnnots', n);
    entry.textLayerEl?.remove();
    entry.textLayerEl = null;
    this.textQueue.push({ n, entry, canvas, gen: drawing.gen });
    return true;
  }

  // ---- text layers -----------------------------------------------------

  _textJobStale(job) {
    return job.gen !== this._renderGen || this.pageCache.get(job.n) !== job.entry || !job.entry.rendered || job.entry.canvas !== job.canvas;
  }

  async _runTextLayers() {
    if (this.textRunning) return;
    this.textRunning = true;
    try {
      // The canvases just swapped in reach the screen before a layer's
      // spans take the main thread.
      if (this.textQueue.length) await afterNextFrame(this.win);
      // A page waiting for its canvas interrupts text layers between jobs.
      while (this.textQueue.length && !this.rendering && !this.renderQueue.length) {
        const job = this.textQueue.shift();
        if (!this._textJobStale(job)) await this._buildTextLayer(job);
      }
    } finally {
      this.textRunning = false;
    }
  }

  async _buildTextLayer(job) {
    const { n, entry } = job;
    try {
      const page = await this.state.pdfDocument.getPage(n);
      const viewport = page.getViewport({ scale: entry.renderedScale, rotation: entry.renderedRotation });
      const content = orderTextForReading(await page.getTextContent());
      if (this._textJobStale(job)) return;
      entry.textLayerEl?.remove();
      const layer = this.doc.createElement('div');
      layer.className = 'textLayer';
      layer.style.width = `${Math.floor(viewport.width)}px`;
      layer.style.height = `${Math.floor(viewport.height)}px`;
      layer.style.setProperty('--scale-factor', String(viewport.scale));
      if (content.items.length) {
        const builder = new (this.pdfjs().TextLayer)({ textContentSource: content, container: layer, viewport });
        entry.textLayerObj = builder;
        await builder.render();
        if (this._textJobStale(job)) return;
      }
      entry.textLayerEl = layer;
      entry.wrapper.append(layer);
    } catch (error) {
      if (!this._textJobStale(job)) console.warn('TextLayer error for page', n, error);
    }
  }

  // ---- zoom and rotation -------------------------------------------------

  reRenderAll() {
    this.suppressPageTracking(350);
    const anchor = this._viewAnchor();
    for (const entry of this.pageCache.values()) this._sizeWrapper(entry);
    this._restoreViewAnchor(anchor);
    clearTimeout(this._rerenderTimer);
    this._rerenderTimer = null;
    // A fresh layout (the fit applied before the first page is drawn) has
    // nothing to re-draw: its pages are drawn at the new scale when the
    // observer reports them.
    if (!this.rendering && !this.renderQueue.length && ![...this.pageCache.values()].some((e) => e.canvas)) return;
    this._rerenderTimer = setTimeout(() => { this._rerenderTimer = null; this._commitRerender(); }, RERENDER_DEBOUNCE_MS);
  }

  /** The current page and how far into it the top of the view is, as a share of its height. */
  _viewAnchor() {
    const entry = this.pageCache.get(this.state.currentPage);
    const sideways = scrollsSideways(this.layout);
    if (!entry || !(sideways ? this.container.scrollLeft : this.container.scrollTop)) return null;
    const box = entry.wrapper.getBoundingClientRect();
    const view = this.container.getBoundingClientRect();
    if (sideways) return box.width ? { entry, sideways, share: (box.right - view.right) / box.width } : null;
    if (!box.height) return null;
    return { entry, sideways, share: (view.top - box.top) / box.height };
  }

  /** After a relayout the same place of the current page is at the top of the view again. */
  _restoreViewAnchor(anchor) {
    if (!anchor) return;
    const box = anchor.entry.wrapper.getBoundingClientRect();
    const view = this.container.getBoundingClientRect();
    if (anchor.sideways) this.container.scrollLeft += box.right - view.right - anchor.share * box.width;
    else this.container.scrollTop += box.top + anchor.share * box.height - view.top;
  }

  _commitRerender() {
    globalThis.performance?.mark?.('vl-rerender-commit'); // read by the zoom benchmark
    this._renderGen++;
    this.renderQueue = [];
    this.textQueue = [];
    const scale = this._scale();
    for (const [n, entry] of this.pageCache) {
      const drawing = entry.drawing;
      if (drawing && Math.abs(drawing.scale - scale) < 1e-6 && drawing.rotation === this.state.rotation) {
        // Drawn during the debounce at what is now the target: it stays.
        drawing.gen = this._renderGen;
      } else {
        try { entry.renderTask?.cancel(); } catch { /* finished */ }
        entry.renderTask = null;
      }
      if (entry.canvas && Math.abs(entry.renderedScale - scale) < 1e-6 && entry.renderedRotation === this.state.rotation) {
        entry.rendered = true;
        if (!entry.textLayerEl) this.textQueue.push({ n, entry, canvas: entry.canvas, gen: this._renderGen });
      } else {
        entry.rendered = false;
        try { entry.textLayerObj?.cancel(); } catch { /* finished */ }
        entry.textLayerObj = null;
        entry.textLayerEl?.remove();
        entry.textLayerEl = null;
      }
    }
    const view = this.container.getBoundingClientRect();
    const visible = [...this.pageCache.entries()].filter(([, e]) => intersects(e.wrapper.getBoundingClientRect(), view)).map(([n]) => n);
    const nearest = (a, b) => Math.abs(a - this.state.currentPage) - Math.abs(b - this.state.currentPage);
    visible.sort(nearest);
    for (const n of visible) this._queue(n);
    // Then the pages around the view: the observer reports a page only when
    // it crosses the drawing area's edge, so those already inside would wait
    // for a scroll that moves them out and back.
    for (const n of [...this._nearPages].sort(nearest)) this._queue(n);
    this._pump();
  }

  // ---- images of pages ---------------------------------------------------

  getPageCanvas(n) { return this.pageCache.get(n)?.canvas ?? null; }

  getPageImageBlob(n) {
    const canvas = this.getPageCanvas(n);
    if (!canvas) return Promise.reject(new Error('Page not rendered'));
    return new Promise((resolve, reject) => canvas.toBlob((b) => (b ? resolve(b) : reject(new Error('Failed to create blob'))), 'image/png'));
  }

  // ---- tabs: parking and showing again -----------------------------------

  saveTabState() {
    // Read before the column is parked: a parked column takes no room, and
    // the viewer's offsets would already be clamped to nothing.
    const scrollTop = this.container.scrollTop;
    const scrollLeft = this.container.scrollLeft;
    this._renderGen++;
    this.renderQueue = [];
    this.textQueue = [];
    const view = this.container.getBoundingClientRect();
    for (const entry of this.pageCache.values()) {
      try { entry.renderTask?.cancel(); } catch { /* finished */ }
      entry.renderTask = null;
      if (!entry.canvas) { entry.rendered = false; continue; }
      if (!intersects(entry.wrapper.getBoundingClientRect(), view)) this._dropCanvas(entry);
    }
    this.observer?.disconnect();
    this.host?.classList.add('vl-pages-parked');
    const s = this.state;
    const parked = {
      pages: this.host ? { host: this.host, cache: this.pageCache } : null,
      scrollTop, scrollLeft,
      viewBox: { w: this.container.clientWidth, h: this.container.clientHeight },
      pdfDocument: s.pdfDocument, pdfSource: s.pdfSource, pdfMetadata: s.pdfMetadata, _rawMetadata: s._rawMetadata,
      outline: s.outline, outlineNoTextLayer: s.outlineNoTextLayer, totalPages: s.totalPages, currentPage: s.currentPage,
      zoom: s.zoom, baseScale: s.baseScale, fitMode: this.call('getFitMode') ?? null, rotation: s.rotation,
      pdfSizeBytes: s.pdfSizeBytes, currentSlug: s.currentSlug, layout: { ...this.layout },
    };
    this.host = null;
    this.pageCache = new Map();
    this._ready = false;
    return parked;
  }

  async restoreTabState(parked) {
    if (!parked?.pdfDocument) return;
    const gen = this._beginLoad();
    this._reset();
    const s = this.state;
    const extras = parked.pdfDocument._vlExtras;
    Object.assign(s, {
      pdfDocument: parked.pdfDocument, pdfSource: parked.pdfSource, totalPages: parked.totalPages,
      currentPage: parked.currentPage || 1, zoom: parked.zoom || 1, baseScale: parked.baseScale || 1,
      rotation: parked.rotation || 0, pdfSizeBytes: parked.pdfSizeBytes, currentSlug: parked.currentSlug,
      pdfMetadata: extras?.pdfMetadata ?? parked.pdfMetadata, _rawMetadata: extras?._rawMetadata ?? parked._rawMetadata,
      outline: extras?.outline ?? parked.outline, outlineNoTextLayer: extras?.outlineNoTextLayer ?? parked.outlineNoTextLayer,
      outlinePending: Boolean(extras && !extras.done),
    });
    this.call('setFitMode', parked.fitMode);
    setProgress(this.progressBar, 100);
    this.suppressPageTracking(60_000);
    const pages = parked.pages;
    parked.pages = null;
    const usable = pages && pages.host.isConnected;
    this._makeObserver();
    // Parked in another layout: its scroll offsets point elsewhere now.
    const relaid = !sameLayout(parked.layout ?? this.layout, this.layout);
    if (usable) {
      this.pageCache = pages.cache;
      this.host = pages.host;
      this.host.classList.remove('vl-pages-parked');
      if (this.layout.scroll === 'page') this._showSinglePage(s.currentPage);
      this.container.scrollTop = parked.scrollTop;
      this.container.scrollLeft = parked.scrollLeft;
      for (const [n, entry] of this.pageCache) {
        this.observer.observe(entry.wrapper);
        if (entry.rendered && !entry.textLayerEl) this.textQueue.push({ n, entry, canvas: entry.canvas, gen: this._renderGen });
      }
    } else {
      await this._layoutPlaceholders(parked.pdfDocument, gen);
      if (gen !== this._loadGen) { this.suppressPageTracking(1); return; }
    }
    this._ready = true;
    this.restoringTab = true;
    try {
      this.call('onDocumentLoaded');
      this.call('sidebarDocumentLoaded', parked.pdfDocument);
    } finally {
      this.restoringTab = false;
    }
    this._pump();
    this._afterFirstPages(parked.pdfDocument, gen, { onDemand: Boolean(parked.pdfSource?.storageRange) });
    if (usable && !relaid) { this.suppressPageTracking(300); return; }
    if (usable) { this.scrollToPage(s.currentPage); this.suppressPageTracking(300); return; }
    setTimeout(() => {
      if (gen !== this._loadGen) return;
      this.scrollToPage(s.currentPage);
      this.suppressPageTracking(300);
    }, 200);
  }

  dropParkedCanvases(parked) {
    for (const entry of parked?.pages?.cache?.values() ?? []) this._dropCanvas(entry);
  }

  releaseParked(parked) {
    if (!parked?.pages) return;
    this.dropParkedCanvases(parked);
    if (parked.pages.host !== this.host) parked.pages.host.remove();
    parked.pages = null;
  }
}

/** Pixels of `box` inside `view` along the scrolling axis. */
function visibleAlong(box, view, sideways) {
  return sideways
    ? Math.max(0, Math.min(box.right, view.right) - Math.max(box.left, view.left))
    : Math.max(0, Math.min(box.bottom, view.bottom) - Math.max(box.top, view.top));
}

/** Whether `box` shows anywhere inside `view`. */
function intersects(box, view) {
  return box.bottom > view.top && box.top < view.bottom && box.right > view.left && box.left < view.right;
}

async function measurePage(pdfDoc, n) {
  const page = await pdfDoc.getPage(n);
  const vp = page.getViewport({ scale: 1, rotation: 0 });
  return { w: vp.width, h: vp.height };
}

/** The document's extras travel with the document between tabs. */
function extrasOf(pdfDoc) {
  if (!pdfDoc._vlExtras) {
    pdfDoc._vlExtras = { pdfMetadata: {}, _rawMetadata: null, outline: [], outlineNoTextLayer: false, done: false, started: false };
  }
  return pdfDoc._vlExtras;
}
