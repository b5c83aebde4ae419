// A focused text box loses focus when the page scrolls, so an on-screen
// keyboard does not travel with the scroll.
// Scrolls caused by the page's own redraws right after a keystroke (a list
// refreshing under the search box) must not take the focus from the typist.
const TYPING_GRACE_MS = 1500;

let installed = false;
let lastKeyAt = 0;

export function initBlurOnScroll() {
  if (installed) return;
  installed = true;
  const win = globalThis.window;
  let pending = false;
  globalThis.document.addEventListener('keydown', () => { lastKeyAt = Date.now(); }, true);
  win.addEventListener('scroll', () => {
    if (pending) return;
    pending = true;
    win.requestAnimationFrame(() => {
      pending = false;
      const active = globalThis.document.activeElement;
      if (!active || Date.now() - lastKeyAt < TYPING_GRACE_MS) return;
      const isTextInput = active.tagName === 'TEXTAREA'
        || (active.tagName === 'INPUT' && !['button', 'checkbox', 'radio', 'submit', 'range', 'color', 'file'].includes(active.type));
      if (isTextInput && typeof active.blur === 'function') active.blur();
    });
  }, { passive: true });
}
