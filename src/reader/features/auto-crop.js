// Auto-crop of scan margins: a drawn canvas is analysed through a copy at
// most 200 px wide (one per drawn canvas; the rectangle stays on the page
// entry until the next draw), and the page is shown scaled so its ink fills
// the column's width. The canvas is placed and sized to show the ink; the
// layers over it (text, drawings) take the same place through one transform
// set on the wrapper, so text selection and annotations stay on their words.
const SAMPLE_WIDTH = 200;
const INK_DIFFERENCE = 26;
const PAD = 0.012;

const luminance = (d, i) => 0.299 * d[i] + 0.587 * d[i + 1] + 0.114 * d[i + 2];

/**
 * The ink rectangle in fractions of the page, or null for no crop.
 * @param {Uint8ClampedArray} data RGBA pixels of the sample, `aw` × `ah`
 */
export function cropRectFromPixels(data, aw, ah) {
  if (aw < 6 || ah < 6) return null;
  const at = (x, y) => luminance(data, (y * aw + x) * 4);
  const corners = [at(2, 2), at(aw - 3, 2), at(2, ah - 3), at(aw - 3, ah - 3)].sort((a, b) => a - b);
  const background = corners[2];
  let minX = aw; let minY = ah; let maxX = -1; let maxY = -1;
  for (let y = 0; y < ah; y++) {
    for (let x = 0; x < aw; x++) {
      if (Math.abs(at(x, y) - background) <= INK_DIFFERENCE) continue;
      if (x < minX) minX = x;
      if (x > maxX) maxX = x;
      if (y < minY) minY = y;
      if (y > maxY) maxY = y;
    }
  }
  if (maxX < 0) return null;
  const clamp = (v) => Math.min(1, Math.max(0, v));
  const rect = {
    left: clamp(minX / aw - PAD), top: clamp(minY / ah - PAD),
    right: clamp((maxX + 1) / aw + PAD), bottom: clamp((maxY + 1) / ah + PAD),
  };
  const w = rect.right - rect.left;
  const h = rect.bottom - rect.top;
  if (w < 0.2 || h < 0.2 || (w > 0.97 && h > 0.97)) return null;
  return rect;
}

let sampleCanvas = null;

/** Analyses a drawn canvas through its small copy. */
export function measureCrop(canvas, doc = canvas.ownerDocument) {
  if (!canvas?.width || !canvas.height) return null;
  const aw = Math.min(SAMPLE_WIDTH, canvas.width);
  const ah = Math.max(1, Math.round(canvas.height * aw / canvas.width));
  sampleCanvas ??= doc.createElement('canvas');
  sampleCanvas.width = aw;
  sampleCanvas.height = ah;
  const ctx = sampleCanvas.getContext('2d', { willReadFrequently: true });
  ctx.drawImage(canvas, 0, 0, aw, ah);
  const rect = cropRectFromPixels(ctx.getImageData(0, 0, aw, ah).data, aw, ah);
  sampleCanvas.width = 0; // the copy's memory goes at once
  sampleCanvas.height = 0;
  return rect;
}

/** Shows the entry's page cropped to `rect`, or whole again without one. */
export function showCrop(entry, rect) {
  const { wrapper, canvas } = entry;
  if (!wrapper) return;
  const cropped = wrapper.classList.contains('vl-cropped');
  // The page's own size: kept on the wrapper while cropped, since the canvas is then drawn larger.
  const wc = (cropped && !rect ? parseFloat(wrapper.style.getPropertyValue('--vl-page-w')) : parseFloat(canvas?.style.width)) || 0;
  const hc = (cropped && !rect ? parseFloat(wrapper.style.getPropertyValue('--vl-page-h')) : parseFloat(canvas?.style.height)) || 0;
  if (!rect || !canvas || !wc || !hc) {
    if (!cropped) return;
    wrapper.classList.remove('vl-cropped');
    for (const name of ['--vl-crop', '--vl-page-w', '--vl-page-h']) wrapper.style.removeProperty(name);
    if (canvas) {
      for (const name of ['left', 'top']) canvas.style.removeProperty(name);
      if (wc && hc) { canvas.style.width = `${wc}px`; canvas.style.height = `${hc}px`; }
    }
    if (wc && hc) { wrapper.style.width = `${wc}px`; wrapper.style.height = `${hc}px`; }
    return;
  }
  const s = 1 / (rect.right - rect.left);
  wrapper.classList.add('vl-cropped');
  // The layers over the canvas (text, drawings) follow it through one
  // transform: scale(S) then translate(−left × Wc, −top × Hc).
  wrapper.style.setProperty('--vl-crop', `scale(${s.toFixed(4)}) translate(${(-rect.left * wc).toFixed(2)}px, ${(-rect.top * hc).toFixed(2)}px)`);
  wrapper.style.setProperty('--vl-page-w', `${wc}px`);
  wrapper.style.setProperty('--vl-page-h', `${hc}px`);
  // The canvas takes the same place through its box, not a transform: a
  // transformed canvas gets a compositing layer of its own, which made every
  // cropped page cost Chromium's software compositor a second raster.
  canvas.style.width = `${(wc * s).toFixed(2)}px`;
  canvas.style.height = `${(hc * s).toFixed(2)}px`;
  canvas.style.left = `${(-rect.left * wc * s).toFixed(2)}px`;
  canvas.style.top = `${(-rect.top * hc * s).toFixed(2)}px`;
  wrapper.style.width = `${wc}px`;
  wrapper.style.height = `${((rect.bottom - rect.top) * hc * s).toFixed(2)}px`;
}
