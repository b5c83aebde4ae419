// The fit modes that choose the drawing scale: fit page (the whole page
// visible), fit width (fill the column) and free (zoomed by hand). `zoom` is a
// multiple of the fit-page scale `baseScale`, so both change together.

import { fitWidthFor } from './page-layout.js';

const MIN_BOX = 80;

export function createFitModes({ state, renderer, doc = globalThis.document, win = globalThis.window }) {
  const fit = {
    fitMode: 'page',
    preferredFit: 'page',
    skipNextFit: false,

    _viewBox() {
      const viewer = renderer.container;
      if (!viewer || !viewer.clientWidth || !viewer.clientHeight) return null;
      const style = win.getComputedStyle(viewer);
      const px = (v) => parseFloat(v) || 0;
      return {
        w: Math.max(MIN_BOX, viewer.clientWidth - px(style.paddingLeft) - px(style.paddingRight)),
        h: Math.max(MIN_BOX, viewer.clientHeight - px(style.paddingTop) - px(style.paddingBottom)),
      };
    },

    /** A fold-out plate more than 15 % wider than the 90th percentile does not shrink the book. */
    _fitRefWidth(entry) {
      const own = entry?.baseW ?? 600;
      const widths = [...renderer.pageCache.values()].map((e) => e.baseW).sort((a, b) => a - b);
      if (!widths.length) return own;
      const ceiling = widths[Math.floor((widths.length - 1) * 0.9)] * 1.15;
      let ref = 0;
      for (const w of widths) if (w <= ceiling) ref = w;
      return Math.max(ref, own);
    },

    _turned() { return state.rotation === 90 || state.rotation === 270; },

    _baseFor(box) {
      const entry = renderer.pageCache.get(state.currentPage);
      const turned = fit._turned();
      const W = fit._fitRefWidth(entry);
      const H = entry?.baseH ?? 800;
      const [pageW, pageH] = turned ? [H, W] : [W, H];
      // A spread fits its two pages side by side.
      const rowW = fitWidthFor(pageW, renderer.layout);
      return { base: Math.min(box.h / pageH, box.w / rowW), pageW: rowW };
    },

    _fitWidth(temporary = false) {
      const box = fit._viewBox();
      if (!box) return;
      const { base, pageW } = fit._baseFor(box);
      state.baseScale = base;
      state.setZoom((box.w / pageW) / base);
      if (!temporary) { fit.fitMode = 'width'; fit.preferredFit = 'width'; }
      fit.updateZoomLabel();
      renderer.reRenderAll();
    },

    _fitPage(temporary = false) {
      const box = fit._viewBox();
      if (!box) return;
      state.baseScale = fit._baseFor(box).base;
      state.zoom = 1.0;
      if (!temporary) { fit.fitMode = 'page'; fit.preferredFit = 'page'; }
      fit.updateZoomLabel();
      renderer.reRenderAll();
    },

    _applyFitMode() {
      if (fit.fitMode === 'width') fit._fitWidth();
      else if (fit.fitMode === 'page') {
        const box = fit._viewBox();
        const landscapePhone = box && box.w > box.h && Math.max(win.innerWidth, win.innerHeight) < 1000;
        if (landscapePhone) fit._fitWidth(true);
        else fit._fitPage();
      }
    },

    resetFitForNewDocument() { fit.fitMode = fit.preferredFit; fit.skipNextFit = false; },

    _manualZoom(change) {
      change();
      state.setZoom(state.zoom);
      fit.fitMode = 'free';
      fit.updateZoomLabel();
      renderer.reRenderAll();
    },

    updateZoomLabel() {
      const label = doc.getElementById('zoom-label');
      if (!label) return;
      const entry = renderer.pageCache.get(state.currentPage);
      const box = fit._viewBox();
      const pct = entry && box
        ? Math.round((state.zoom * state.baseScale) / (box.w / fitWidthFor(fit._fitRefWidth(entry), renderer.layout)) * 100)
        : Math.round(state.zoom * 100);
      label.textContent = `${pct}%`;
    },
  };
  return fit;
}
