// Drawn annotations are stored in fractions 0…1 of the unrotated page box,
// origin top-left, so they hold at any zoom; these functions turn them to and
// from what the reader sees when the page is shown rotated.

/** A point of the page box as seen on a page rotated by `rotation` degrees clockwise. */
export function toDisplay([x, y], rotation) {
  switch (rotation) {
    case 90: return [1 - y, x];
    case 180: return [1 - x, 1 - y];
    case 270: return [y, 1 - x];
    default: return [x, y];
  }
}

/** The page-box point under a point of the shown (rotated) page. */
export function fromDisplay([dx, dy], rotation) {
  switch (rotation) {
    case 90: return [dy, 1 - dx];
    case 180: return [1 - dx, 1 - dy];
    case 270: return [1 - dy, dx];
    default: return [dx, dy];
  }
}

/** The same mapping as an SVG transform in the layer's 1000 × 1000 view box. */
export function svgRotation(rotation) {
  switch (rotation) {
    case 90: return 'matrix(0 1 -1 0 1000 0)';
    case 180: return 'matrix(-1 0 0 -1 1000 1000)';
    case 270: return 'matrix(0 -1 1 0 0 1000)';
    default: return '';
  }
}

export const clamp01 = (v) => Math.min(1, Math.max(0, v));

/** A highlight spanning two points: top-left corner and size. */
export function spanRect([x0, y0], [x1, y1]) {
  return { x: Math.min(x0, x1), y: Math.min(y0, y1), w: Math.abs(x1 - x0), h: Math.abs(y1 - y0) };
}

/** Whether a finished item is worth keeping: a highlight above 0.01 both ways, a stroke of two points or more. */
export function isKeepable(item) {
  if (item.t === 'hl') return item.w > 0.01 && item.h > 0.01;
  if (item.t === 'pen') return item.pts.length > 1;
  return true;
}

const R = 0.03;

/** The index of the last drawn item under the point (page-box fractions), or -1. */
export function hitIndex(items, [px, py]) {
  for (let i = items.length - 1; i >= 0; i--) {
    const item = items[i];
    if (item.t === 'hl') {
      if (px >= item.x - R && px <= item.x + item.w + R && py >= item.y - R && py <= item.y + item.h + R) return i;
    } else if (item.t === 'text') {
      if (Math.abs(px - item.x) <= 0.08 && Math.abs(py - item.y) <= 0.05) return i;
    } else if (item.t === 'pen') {
      if (item.pts.some(([x, y]) => Math.abs(px - x) <= R && Math.abs(py - y) <= R)) return i;
    }
  }
  return -1;
}
