// Toolbar: the top bar, the reading bar, the settings pane's view buttons,
// keyboard, touch and wheel input, and what happens each time a document is
// shown. The fit modes (fit page, fit width, free) are mixed in from
// fit-modes.js, so `Toolbar.fitMode` is one field.
import { keyAction, isTypingTarget } from './keyboard.js';
import { swipeDirection, pinchZoom, keepPointFixed, createWheelZoom, PINCH_COOLDOWN_MS } from './gestures.js';

const PHONE_WIDTH = 768;

export function createToolbar({ state, renderer, fit, call, RL, doc = globalThis.document, win = globalThis.window }) {
  const el = (id) => doc.getElementById(id);
  const isPhone = () => (win.innerWidth ?? 1024) <= PHONE_WIDTH;
  const wheel = createWheelZoom();
  let resizeTimer = null;
  let contentsOpened = false;
  let paneAtShow = null;

  const toolbar = Object.assign(fit, {
    getFitMode: () => fit.fitMode,
    setFitMode: (mode) => { fit.fitMode = mode || fit.preferredFit; },
    fitPending: false,

    init() {
      const on = (id, handler) => el(id)?.addEventListener('click', handler);
      on('btn-back-library', () => toolbar._backToLibrary());
      on('btn-close-reader', () => toolbar._closeReader());
      on('btn-sidebar-toggle', () => state.toggleSidebar());
      on('btn-zoom-in', () => fit._manualZoom(() => state.zoomIn()));
      on('btn-zoom-out', () => fit._manualZoom(() => state.zoomOut()));
      on('btn-first-page', () => toolbar._goToPage(1));
      on('btn-last-page', () => toolbar._goToPage(state.totalPages));
      on('set-fit-width', () => fit._fitWidth());
      on('set-fit-page', () => fit._fitPage());
      on('set-rotate', () => { state.rotateCW(); fit.updateZoomLabel(); renderer.reRenderAll(); });
      on('set-fullscreen', () => { toolbar._toggleFullscreen(); if (isPhone()) state.closeSidebar(); });
      toolbar._bindPageField();
      doc.addEventListener('keydown', (event) => toolbar._onKey(event));
      toolbar._bindGestures();
      state._setSidebar(state.sidebarOpen);
      win.addEventListener('resize', () => {
        clearTimeout(resizeTimer);
        resizeTimer = setTimeout(() => { if (state.pdfDocument) fit._applyFitMode(); }, 220);
      });
    },

    /** Every opened or restored document passes here; the book key is settled before any per-book value is read. */
    onDocumentLoaded() {
      state.setBookKey(state.deriveBookKey());
      state.migrateBookKey();
      el('vl-welcome')?.remove();
      const navbar = el('vl-navbar');
      if (navbar) navbar.hidden = false;
      toolbar.updatePageUI();
      toolbar.updateInfoTab();
      if (fit.skipNextFit) {
        fit.skipNextFit = false;
      } else {
        // Fitted before the first page is drawn, so that page is drawn once, at
        // its final scale. 60 ms later the fit is applied again only if the view
        // box changed meanwhile (the window or the sidebar settling).
        const box = fit._viewBox();
        if (box) fit._applyFitMode();
        toolbar.fitPending = true;
        setTimeout(() => {
          toolbar.fitPending = false;
          const now = fit._viewBox();
          if (state.pdfDocument && (!box || !now || Math.abs(now.w - box.w) >= 1 || Math.abs(now.h - box.h) >= 1)) fit._applyFitMode();
        }, 60);
      }
      contentsOpened = false;
      paneAtShow = win.Sidebar?.activeTab ?? null;
      toolbar.onOutlineReady();
      call('annotationsLoaded');
      call('tabsLoaded');
      call('featuresLoaded');
    },

    /** The sizes the fit reads became known after the first pages were drawn. */
    onPageSizesMeasured() { fit._applyFitMode(); },

    /** Pages laid out another way (scroll or spread mode): the fit is worked out again for it. */
    onLayoutChanged() { fit._applyFitMode(); },

    /** The contents pane opens by itself once per document, unless the reader chose another pane since it was shown. */
    onOutlineReady() {
      call('renderOutline', state.outline);
      RL.apply(state);
      const pane = win.Sidebar?.activeTab ?? null;
      if (state.outline?.length && !contentsOpened && pane === paneAtShow) {
        contentsOpened = true;
        if (pane !== 'outline') call('activateSidebarTab', 'outline');
      }
    },

    updatePageUI() {
      const input = el('page-input');
      const total = el('page-total');
      // No document (a tab still opening): no page numbers of the book shown before.
      if (input && doc.activeElement !== input) input.value = state.totalPages ? String(state.currentPage) : '';
      if (input) input.max = state.totalPages ? String(state.totalPages) : '';
      if (total) total.textContent = state.totalPages ? String(state.totalPages) : '—';
      fit.updateZoomLabel();
      call('highlightPage', state.currentPage);
      call('featuresPageChange');
      call('tabsPageChange');
    },

    updateInfoTab() {
      const meta = state.pdfMetadata ?? {};
      const text = (v) => (typeof v === 'string' && v.trim() ? v.trim() : '');
      const title = text(call('activeTabTitle')) || text(meta.Title) || RL.t('appTitle');
      toolbar.setDisplayTitle(state.pdfDocument || call('activeTabTitle') ? title : RL.t('appTitle'));
      const set = (id, value) => { const node = el(id); if (node) node.textContent = value || '—'; };
      set('vl-info-title', state.pdfDocument ? title : '');
      set('vl-info-author', text(meta.Author));
      set('vl-info-pages', state.totalPages ? String(state.totalPages) : '');
      set('vl-info-size', formatSize(state.pdfSizeBytes));
      call('documentProperties');
    },

    /** Metadata is text from the file: never markup. */
    setDisplayTitle(title) {
      const node = el('display-title');
      if (!node) return;
      node.textContent = title;
      node.title = title;
    },

    _goToPage(n) {
      if (!state.totalPages) return;
      const page = Math.min(state.totalPages, Math.max(1, Math.round(Number(n)) || 1));
      state.setPage(page);
      toolbar.updatePageUI();
      renderer.scrollToPage(page);
    },

    _backToLibrary() {
      toolbar._leaveFullscreen();
      if (win.history.length > 1) win.history.back();
      else win.location.assign('/');
    },

    _closeReader() {
      toolbar._leaveFullscreen();
      if (win.Tabs) call('closeAllTabs');
      else if (win.history.length > 1) win.history.back();
      else win.location.assign('/');
    },

    _fullscreenElement() { return doc.fullscreenElement ?? doc.webkitFullscreenElement ?? null; },
    _leaveFullscreen() {
      if (!toolbar._fullscreenElement()) return;
      (doc.exitFullscreen ?? doc.webkitExitFullscreen)?.call(doc)?.catch?.(() => {});
    },
    _toggleFullscreen() {
      if (toolbar._fullscreenElement()) { toolbar._leaveFullscreen(); return; }
      const root = doc.documentElement;
      const request = root.requestFullscreen ?? root.webkitRequestFullscreen;
      const result = request?.call(root);
      result?.catch?.((error) => console.warn('vlereader: fullscreen was refused:', error));
    },

    _bindPageField() {
      const input = el('page-input');
      if (!input) return;
      const commit = () => {
        const n = Number(String(input.value).trim());
        if (state.totalPages && String(input.value).trim() !== '' && Number.isFinite(n)) toolbar._goToPage(n);
        else input.value = state.totalPages ? String(state.currentPage) : '';
        if (state.totalPages) input.value = String(state.currentPage);
      };
      input.addEventListener('keydown', (event) => {
        if (event.key !== 'Enter') return;
        event.preventDefault();
        input.blur();
      });
      input.addEventListener('blur', commit);
    },

    _onKey(event) {
      if (!state.pdfDocument || isTypingTarget(event.target)) return;
      const action = keyAction(event);
      if (!action) return;
      switch (action) {
        case 'next': event.preventDefault(); toolbar._goToPage(state.currentPage + 1); break;
        case 'previous': event.preventDefault(); toolbar._goToPage(state.currentPage - 1); break;
        case 'first': event.preventDefault(); toolbar._goToPage(1); break;
        case 'last': event.preventDefault(); toolbar._goToPage(state.totalPages); break;
        case 'zoomIn': event.preventDefault(); fit._manualZoom(() => state.zoomIn()); break;
        case 'zoomOut': event.preventDefault(); fit._manualZoom(() => state.zoomOut()); break;
        case 'fullscreen': event.preventDefault(); toolbar._toggleFullscreen(); break;
        case 'escape': call('closeShelf'); call('closeNoteDialog'); break;
        default: break;
      }
    },

    _bindGestures() {
      const viewer = renderer.container ?? el('viewer-container');
      if (!viewer) return;
      const onWheel = (event) => toolbar._onWheel(event, viewer);
      viewer.addEventListener('wheel', onWheel, { passive: false });
      win.addEventListener('wheel', (event) => { if (viewer.contains(event.target)) return; onWheel(event); }, { passive: false });
      bindTouch(viewer);
    },

    /** Ctrl/⌘ + wheel (and trackpad pinches) over the viewer zoom the pages, never the window. */
    _onWheel(event, viewer) {
      if (!(event.ctrlKey || event.metaKey)) return;
      const box = viewer.getBoundingClientRect();
      const inside = event.clientX >= box.left && event.clientX <= box.right && event.clientY >= box.top && event.clientY <= box.bottom;
      if (!inside) return;
      event.preventDefault();
      if (!state.pdfDocument) return;
      const target = wheel.target(event, state.zoom);
      if (target === null) return;
      const old = state.zoom;
      const px = event.clientX - box.left;
      const py = event.clientY - box.top;
      renderer.suppressPageTracking(300);
      fit._manualZoom(() => state.setZoom(target));
      const ratio = state.zoom / old;
      viewer.scrollLeft = keepPointFixed(viewer.scrollLeft, px, ratio);
      viewer.scrollTop = keepPointFixed(viewer.scrollTop, py, ratio);
    },
  });

  // Touch: swipes turn pages, two fingers zoom (raw events: holding back the
  // browser's own pinch needs a handler that is not passive).
  function bindTouch(viewer) {
    let swipe = null;
    let pinch = null;
    let pinchEndedAt = -Infinity;
    const distance = (t) => Math.max(1, Math.hypot(t[0].clientX - t[1].clientX, t[0].clientY - t[1].clientY));
    const annotating = () => Boolean(call('annotationToolActive'));
    viewer.addEventListener('touchstart', (event) => {
      if (event.touches.length === 1) {
        swipe = { x: event.touches[0].clientX, y: event.touches[0].clientY, fingers: 1 };
      } else if (event.touches.length === 2) {
        if (swipe) swipe.fingers = 2;
        if (annotating()) return;
        const box = viewer.getBoundingClientRect();
        const t = event.touches;
        pinch = { distance: distance(t), zoom: state.zoom, ox: (t[0].clientX + t[1].clientX) / 2 - box.left, oy: (t[0].clientY + t[1].clientY) / 2 - box.top, ratio: 1 };
        viewer.classList.add('vl-pinching');
        viewer.style.setProperty('--vl-pinch-ox', `${pinch.ox + viewer.scrollLeft}px`);
        viewer.style.setProperty('--vl-pinch-oy', `${pinch.oy + viewer.scrollTop}px`);
      }
    }, { passive: true });
    viewer.addEventListener('touchmove', (event) => {
      if (!pinch || event.touches.length !== 2) return;
      event.preventDefault();
      const target = pinchZoom(pinch.zoom, pinch.distance, distance(event.touches));
      pinch.ratio = target / pinch.zoom;
      viewer.style.setProperty('--vl-pinch', String(pinch.ratio));
    }, { passive: false });
    const endPinch = () => {
      const ended = pinch;
      pinch = null;
      viewer.classList.remove('vl-pinching');
      for (const name of ['--vl-pinch', '--vl-pinch-ox', '--vl-pinch-oy']) viewer.style.removeProperty(name);
      pinchEndedAt = performance.now();
      if (!ended || Math.abs(ended.ratio - 1) <= 0.02) return;
      renderer.suppressPageTracking(350);
      fit._manualZoom(() => state.setZoom(ended.zoom * ended.ratio));
      const ratio = state.zoom / ended.zoom;
      viewer.scrollTop = keepPointFixed(viewer.scrollTop, ended.oy, ratio);
      viewer.scrollLeft = keepPointFixed(viewer.scrollLeft, ended.ox, ratio);
    };
    viewer.addEventListener('touchend', (event) => {
      if (pinch) { if (event.touches.length < 2) endPinch(); return; }
      if (!swipe || event.touches.length) return;
      const touch = event.changedTouches[0];
      const direction = swipeDirection(touch.clientX - swipe.x, touch.clientY - swipe.y, {
        zoom: state.zoom, annotating: annotating(), fingers: swipe.fingers, sincePinchMs: performance.now() - pinchEndedAt,
      });
      swipe = null;
      if (direction && state.pdfDocument) toolbar._goToPage(state.currentPage + (direction === 'next' ? 1 : -1));
    });
    viewer.addEventListener('touchcancel', () => { swipe = null; if (pinch) endPinch(); });
  }

  return toolbar;
}

function formatSize(bytes) {
  if (!Number.isFinite(bytes) || bytes <= 0) return '';
  if (bytes < 1024 * 1024) return `${Math.max(1, Math.round(bytes / 1024))} KB`;
  return `${(bytes / (1024 * 1024)).toFixed(1)} MB`;
}
