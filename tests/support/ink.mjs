// Reads the ink of a screenshot: which pixels are dark enough to be drawn
// text, their bounding box and coarse shape, so drawings of the same text by
// two engines can be compared without depending on their anti-aliasing.
import { execFileSync } from 'node:child_process';

/** Decodes a PNG into an 8-bit grey raster with ImageMagick. */
export function greyRaster(png) {
  const [width, height] = execFileSync('identify', ['-format', '%w %h', 'png:-'], { input: png, encoding: 'utf8' })
    .trim().split(' ').map(Number);
  const pixels = execFileSync('convert', ['png:-', '-colorspace', 'Gray', '-depth', '8', 'gray:-'], { input: png, maxBuffer: 1 << 28 });
  return { width, height, pixels };
}

/** The bounding box of the pixels darker than `threshold`, or null when there are none. */
export function inkBox({ width, height, pixels }, threshold = 128) {
  let left = width; let right = -1; let top = height; let bottom = -1;
  for (let y = 0; y < height; y += 1) {
    for (let x = 0; x < width; x += 1) {
      if (pixels[y * width + x] < threshold) {
        if (x < left) left = x;
        if (x > right) right = x;
        if (y < top) top = y;
        if (y > bottom) bottom = y;
      }
    }
  }
  return right < 0 ? null : { left, top, width: right - left + 1, height: bottom - top + 1 };
}

/** The ink inside its box resampled onto a cols × rows grid of booleans. */
export function inkGrid(raster, box, cols = 48, rows = 16, threshold = 128) {
  const grid = new Array(cols * rows).fill(false);
  for (let y = 0; y < box.height; y += 1) {
    for (let x = 0; x < box.width; x += 1) {
      if (raster.pixels[(box.top + y) * raster.width + box.left + x] < threshold) {
        grid[Math.min(rows - 1, Math.floor((y * rows) / box.height)) * cols + Math.min(cols - 1, Math.floor((x * cols) / box.width))] = true;
      }
    }
  }
  return grid;
}

/** Intersection over union of two ink grids: 1 is the same shape. */
export function gridOverlap(a, b) {
  let both = 0; let either = 0;
  for (let i = 0; i < a.length; i += 1) {
    if (a[i] && b[i]) both += 1;
    if (a[i] || b[i]) either += 1;
  }
  return either ? both / either : 1;
}

/** Runs of inked columns separated by at least `minGap` blank columns: 1 for one joined word. */
export function inkColumnRuns({ width, height, pixels }, box, minGap = 3, threshold = 128) {
  let runs = 0; let blank = minGap;
  for (let x = box.left; x < box.left + box.width; x += 1) {
    let inked = false;
    for (let y = box.top; y < box.top + box.height && !inked; y += 1) inked = pixels[y * width + x] < threshold;
    if (inked) {
      if (blank >= minGap) runs += 1;
      blank = 0;
    } else {
      blank += 1;
    }
  }
  return runs;
}
