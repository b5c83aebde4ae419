// Immersive reading: the top bar and the tab strip slide away (body class
// `vl-chrome-hidden`) 4 s after a document is shown or the chrome was last
// pressed, and a clean tap on the page brings them back or sends them away.
// The floating reading bar stays. On a phone a tap also asks for fullscreen
// (only a tap may), and a rotation that drops fullscreen asks for it again.

const AUTO_HIDE_MS = 4000;
const TAP_SLOP_PX = 10;
const TAP_MS = 400;
const ORIENTATION_GRACE_MS = 1200;
const AFTER_ROTATION_MS = 250;
const PHONE_WIDTH = 768;
const CHROME_IDS = ['vl-topbar', 'vl-tabstrip', 'vl-navbar', 'vl-sidebar'];

/** Whether a press and its release make a clean tap (no drag, no long press). */
export function isCleanTap(down, up) {
  return Math.abs(up.x - down.x) <= TAP_SLOP_PX && Math.abs(up.y - down.y) <= TAP_SLOP_PX && up.t - down.t <= TAP_MS;
}

export function createImmersive({ state, call, busy = () => false, doc = globalThis.document, win = globalThis.window }) {
  let timer = null;
  let rotatedAt = -Infinity;
  const isPhone = () => (win.innerWidth ?? 1024) <= PHONE_WIDTH;
  const fullscreenElement = () => doc.fullscreenElement ?? doc.webkitFullscreenElement ?? null;
  const requestFullscreen = () => {
    const root = doc.documentElement;
    try {
      (root.requestFullscreen ?? root.webkitRequestFullscreen)?.call(root)?.catch?.(() => {});
    } catch { /* refused: ignored */ }
  };

  const immersive = {
    get hidden() { return doc.body.classList.contains('vl-chrome-hidden'); },

    showChrome(autoHide) {
      doc.body.classList.remove('vl-chrome-hidden');
      clearTimeout(timer);
      timer = autoHide ? setTimeout(() => { timer = null; immersive.hideChrome(); }, AUTO_HIDE_MS) : null;
    },

    hideChrome() {
      clearTimeout(timer);
      timer = null;
      doc.body.classList.add('vl-chrome-hidden');
      state.closeSidebar?.();
    },

    toggleChrome() {
      if (immersive.hidden) immersive.showChrome(true);
      else immersive.hideChrome();
      if (isPhone()) requestFullscreen();
    },

    /** Whether the chrome's countdown is running (read by the tests). */
    get counting() { return timer !== null; },

    bind(viewer) {
      let down = null;
      viewer?.addEventListener('pointerdown', (event) => {
        down = event.isPrimary === false ? null : { x: event.clientX, y: event.clientY, t: performance.now() };
      });
      viewer?.addEventListener('pointerup', (event) => {
        const start = down;
        down = null;
        if (!start || !isCleanTap(start, { x: event.clientX, y: event.clientY, t: performance.now() })) return;
        if (String(win.getSelection?.() ?? '').trim()) return;
        if (event.target?.closest?.('a')) return;
        if (call('annotationToolActive') || busy()) return;
        immersive.toggleChrome();
      });
      viewer?.addEventListener('pointercancel', () => { down = null; });
      for (const id of CHROME_IDS) {
        doc.getElementById(id)?.addEventListener('pointerdown', () => { if (!immersive.hidden) immersive.showChrome(true); });
      }
      const onFullscreenChange = () => {
        if (fullscreenElement() || !immersive.hidden || busy()) return;
        if (performance.now() - rotatedAt < ORIENTATION_GRACE_MS) requestFullscreen();
        else immersive.showChrome(true);
      };
      doc.addEventListener('fullscreenchange', onFullscreenChange);
      doc.addEventListener('webkitfullscreenchange', onFullscreenChange);
      const onRotation = () => {
        rotatedAt = performance.now();
        if (isPhone()) setTimeout(() => { if (immersive.hidden && !fullscreenElement()) requestFullscreen(); }, AFTER_ROTATION_MS);
      };
      win.screen?.orientation?.addEventListener?.('change', onRotation);
      win.addEventListener('orientationchange', onRotation);
    },
  };
  return immersive;
}
