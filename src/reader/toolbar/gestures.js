// Touch and wheel input of the page column: the arithmetic of swipes, pinches
// and wheel zoom, kept apart from the events so it can be checked alone.

export const SWIPE_MIN_PX = 60;
export const PINCH_COOLDOWN_MS = 500;
const clamp = (v, lo, hi) => Math.min(hi, Math.max(lo, v));

/**
 * A finished one-finger touch: 'previous' (moved right), 'next' (moved left)
 * or null. Right-to-left reading: the next page lies to the left.
 */
export function swipeDirection(dx, dy, { zoom, annotating = false, fingers = 1, sincePinchMs = Infinity }) {
  if (annotating || fingers > 1 || sincePinchMs < PINCH_COOLDOWN_MS || zoom > 1.05) return null;
  if (Math.abs(dx) <= SWIPE_MIN_PX || Math.abs(dx) <= 1.5 * Math.abs(dy)) return null;
  return dx > 0 ? 'previous' : 'next';
}

/** The zoom a pinch asks for, from the zoom and finger distance it started with. */
export function pinchZoom(startZoom, startDistance, distance) {
  return clamp(startZoom * distance / Math.max(1, startDistance), 0.5, 10);
}

/** The scroll offset that keeps a point (offset from the viewer's edge) in place across a zoom change. */
export function keepPointFixed(scroll, pointOffset, ratio) {
  return (scroll + pointOffset) * ratio - pointOffset;
}

/**
 * Ctrl/⌘ + wheel zoom. The accumulator holds the ideal zoom at full
 * precision, so a trackpad's stream of small deltas keeps adding up until it
 * crosses a rounding step instead of rounding to nothing each time.
 */
export function createWheelZoom() {
  let accumulator = null;
  let lastApplied = null;
  return {
    /**
     * @param {{deltaY: number, deltaMode: number}} event
     * @returns {number|null} the zoom to apply, or null
     */
    target(event, currentZoom) {
      let delta = -event.deltaY;
      if (event.deltaMode === 1) delta *= 24;
      else if (event.deltaMode === 2) delta *= 400;
      if (!Number.isFinite(delta)) return null;
      const factor = clamp(Math.exp(delta * 0.002), 0.7, 1.4);
      if (accumulator === null || lastApplied === null || Math.abs(lastApplied - currentZoom) > 0.001) accumulator = currentZoom;
      accumulator = clamp(accumulator * factor, 0.5, 10);
      const target = Math.round(accumulator * 100) / 100;
      lastApplied = target;
      if (Math.abs(target - currentZoom) < 0.005) return null;
      return target;
    },
  };
}
