// Pure helpers of the page images: the file name a download suggests and the
// pixels a chosen rectangle covers.

const MAX_TITLE_CHARS = 80;

/**
 * "<title> - <page>.png" (or "… - <page> crop.png", or "<title>.pdf"): the
 * title comes from the file or the catalogue, so anything a file system or a
 * shell would read as a path, a control or a hidden name is taken out.
 */
export function imageFileName(title, page, ext = 'png', suffix = '') {
  let base = String(title ?? '')
    .replace(/[\u0000-\u001f\u007f\u200e\u200f\u202a-\u202e\u2066-\u2069]/g, '')
    .replace(/[\\/:*?"<>|]+/g, ' ')
    .replace(/\s+/g, ' ')
    .trim()
    .replace(/^[.\s-]+/, '')
    .slice(0, MAX_TITLE_CHARS)
    .trim();
  if (!base) base = 'safhar';
  const pagePart = Number.isInteger(page) && page > 0 ? ` - ${page}${suffix ? ` ${suffix}` : ''}` : '';
  return `${base}${pagePart}.${ext}`;
}

/**
 * A rectangle in fractions of the canvas as pixels of its backing store,
 * inside it and at least one pixel each way; null when there is nothing.
 * @param {{x: number, y: number, w: number, h: number}} rect
 * @param {{width: number, height: number}} canvas
 */
export function cropPixels(rect, canvas) {
  const ok = (v) => Number.isFinite(v);
  if (!rect || ![rect.x, rect.y, rect.w, rect.h].every(ok) || !(canvas?.width > 0) || !(canvas?.height > 0)) return null;
  const x = Math.max(0, Math.min(canvas.width - 1, Math.floor(rect.x * canvas.width)));
  const y = Math.max(0, Math.min(canvas.height - 1, Math.floor(rect.y * canvas.height)));
  const right = Math.max(x + 1, Math.min(canvas.width, Math.ceil((rect.x + rect.w) * canvas.width - 1e-6)));
  const bottom = Math.max(y + 1, Math.min(canvas.height, Math.ceil((rect.y + rect.h) * canvas.height - 1e-6)));
  if (rect.w <= 0 || rect.h <= 0) return null;
  return { x, y, w: right - x, h: bottom - y };
}
