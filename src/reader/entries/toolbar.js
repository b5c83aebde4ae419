// /vlereader/js/toolbar.js: the fit modes, zoom and rotation buttons, the
// page counter, and what happens once a document is on screen.
import { createFitModes } from '../fit-modes.js';

const state = window.ReaderState;
const renderer = window.PdfRenderer;
const fit = createFitModes({ state, renderer });
let resizeTimer = null;

// The fit state lives on the one object, so reads of Toolbar.fitMode see its changes.
const Toolbar = Object.assign(fit, {
  getFitMode: () => fit.fitMode,
  setFitMode: (mode) => { fit.fitMode = mode || fit.preferredFit; },

  init() {
    const on = (id, handler) => document.getElementById(id)?.addEventListener('click', handler);
    on('vl-zoom-in', () => fit._manualZoom(() => state.zoomIn()));
    on('vl-zoom-out', () => fit._manualZoom(() => state.zoomOut()));
    on('set-fit-width', () => fit._fitWidth());
    on('set-fit-page', () => fit._fitPage());
    on('set-rotate', () => { state.rotateCW(); fit._applyFitMode(); if (fit.fitMode === 'free') renderer.reRenderAll(); });
    on('vl-sidebar-toggle', () => state.toggleSidebar());
    state._setSidebar(state.sidebarOpen);
    window.addEventListener('resize', () => {
      clearTimeout(resizeTimer);
      resizeTimer = setTimeout(() => { if (state.pdfDocument) fit._applyFitMode(); }, 220);
    });
  },

  /** The book key is settled before any per-book value is read. */
  onDocumentLoaded() {
    state.setBookKey(state.deriveBookKey());
    state.migrateBookKey();
    window.Tabs?.onDocumentLoaded?.();
    Toolbar.updatePageUI();
    Toolbar.updateInfoTab();
    if (renderer.restoringTab && fit.skipNextFit) return;
    // Fitted before the first page is drawn, so that page is drawn once, at
    // its final scale. 60 ms later the fit is applied again only if the view
    // box changed meanwhile (the window or the sidebar settling).
    const box = fit._viewBox();
    if (box) fit._applyFitMode();
    Toolbar.fitPending = true;
    setTimeout(() => {
      Toolbar.fitPending = false;
      const now = fit._viewBox();
      if (!box || !now || Math.abs(now.w - box.w) >= 1 || Math.abs(now.h - box.h) >= 1) fit._applyFitMode();
    }, 60);
  },

  /** The sizes the fit reads became known after the first pages were drawn. */
  onPageSizesMeasured() { fit._applyFitMode(); },

  updatePageUI() {
    const num = document.getElementById('vl-page-num');
    const total = document.getElementById('vl-page-total');
    // No document (a tab still opening): no page numbers of the book shown before.
    if (num) num.textContent = state.totalPages ? String(state.currentPage) : '–';
    if (total) total.textContent = state.totalPages ? String(state.totalPages) : '–';
    fit.updateZoomLabel();
    window.Tabs?.onPageChange?.();
  },

  updateInfoTab() {
    const title = document.getElementById('vl-doc-title');
    const docTitle = state.pdfMetadata?.Title;
    // Metadata is text from the file: never markup.
    if (!title) return;
    const tabTitle = window.Tabs?.activeTitle?.();
    title.textContent = typeof docTitle === 'string' && docTitle.trim() ? docTitle : tabTitle || (window.RL?.t('appTitle') ?? '');
  },

  onOutlineReady() { window.RL?.apply(state); },
});

window.Toolbar = Toolbar;
