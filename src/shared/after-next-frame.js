// Waiting for the screen to catch up: what was just put in the page is
// painted before the next long piece of work takes the main thread.

/** The longest wait: a hidden window paints no frames, and a covered one may paint late. */
const FRAME_WAIT_LIMIT_MS = 100;

/**
 * Resolves once the next frame has been painted (a task after its animation
 * frame callback), at once in a hidden page, and after at most 100 ms.
 * @param {Window} win
 */
export function afterNextFrame(win = globalThis.window) {
  return new Promise((resolve) => {
    if (win?.document?.hidden || typeof win?.requestAnimationFrame !== 'function') { setTimeout(resolve, 0); return; }
    win.requestAnimationFrame(() => setTimeout(resolve, 0));
    setTimeout(resolve, FRAME_WAIT_LIMIT_MS);
  });
}
