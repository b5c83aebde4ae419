// Presentation: the book one page at a time, fitted whole on a black screen,
// with the chrome gone. It asks for fullscreen (the window goes fullscreen
// through the web view); refused, it still presents inside the window. The
// arrows, Page Up/Down, Space, Enter and Backspace turn pages and a click
// goes forward; Escape, leaving fullscreen, the exit button and Back (a
// history entry is added on entering) end it and bring back the layout, the
// fit and the zoom the reader had.

const FORWARD_KEYS = new Set([' ', 'Enter']);
const BACKWARD_KEYS = new Set(['Backspace']);

export function createPresentation({ state, renderer, toolbar, layout, call, doc = globalThis.document, win = globalThis.window }) {
  /** @type {null|{fitMode: string, preferredFit: string, zoom: number, baseScale: number, pushed: boolean, fullscreen: boolean}} */
  let active = null;
  const fullscreenElement = () => doc.fullscreenElement ?? doc.webkitFullscreenElement ?? null;

  const presentation = {
    get active() { return Boolean(active); },

    bind() {
      doc.getElementById('set-presentation')?.addEventListener('click', () => presentation.enter());
      doc.getElementById('vl-present-exit')?.addEventListener('click', (event) => { event.stopPropagation(); presentation.leave(); });
      const onFullscreenChange = () => {
        if (!active) return;
        if (fullscreenElement()) active.fullscreen = true;
        else if (active.fullscreen) presentation.leave();
      };
      doc.addEventListener('fullscreenchange', onFullscreenChange);
      doc.addEventListener('webkitfullscreenchange', onFullscreenChange);
      win.addEventListener('popstate', () => {
        if (!active) return;
        active.pushed = false; // Back already took the entry away
        presentation.leave();
      });
      doc.addEventListener('keydown', (event) => presentation._onKey(event));
      renderer.container?.addEventListener('click', (event) => {
        if (!active || event.button !== 0) return;
        if (String(win.getSelection?.() ?? '').trim()) return; // selecting text, not turning
        presentation._turn(1);
      });
    },

    enter() {
      if (active || !state.pdfDocument) return false;
      const t = toolbar();
      active = {
        fitMode: t?.fitMode ?? 'page', preferredFit: t?.preferredFit ?? 'page',
        zoom: state.zoom, baseScale: state.baseScale, pushed: false, fullscreen: false,
      };
      call('setAnnotationTool', 'none');
      call('closeNoteDialog');
      doc.body.classList.add('vl-presenting');
      if (t) t.fitMode = 'page';
      renderer.setLayout({ scroll: 'page', spread: 'none' });
      try {
        win.history.pushState({ ...(win.history.state ?? {}), vlPresentation: true }, '', win.location.href);
        active.pushed = true;
      } catch { /* no history entry: Back leaves the reader as usual */ }
      const root = doc.documentElement;
      const request = root.requestFullscreen ?? root.webkitRequestFullscreen;
      try {
        const result = request?.call(root);
        result?.catch?.((error) => console.warn('vlereader: fullscreen was refused, presenting in the window:', error));
      } catch (error) {
        console.warn('vlereader: fullscreen was refused, presenting in the window:', error);
      }
      renderer.container?.focus?.({ preventScroll: true });
      return true;
    },

    leave() {
      if (!active) return false;
      const was = active;
      active = null;
      doc.body.classList.remove('vl-presenting');
      if (fullscreenElement()) (doc.exitFullscreen ?? doc.webkitExitFullscreen)?.call(doc)?.catch?.(() => {});
      const t = toolbar();
      if (t) { t.fitMode = was.fitMode; t.preferredFit = was.preferredFit; }
      if (was.fitMode === 'free') { state.baseScale = was.baseScale; state.setZoom(was.zoom); }
      renderer.setLayout(layout.chosen);
      if (was.fitMode === 'free') { t?.updateZoomLabel?.(); renderer.reRenderAll(); renderer.scrollToPage(state.currentPage); }
      if (was.pushed && win.history.state?.vlPresentation) win.history.back();
      return true;
    },

    toggle() { return active ? presentation.leave() : presentation.enter(); },

    _turn(step) {
      if (!state.totalPages) return;
      call('goToPage', state.currentPage + step);
    },

    /** Keys the page keys do not already turn (the arrows and Page Up/Down go through the toolbar). */
    _onKey(event) {
      if (!active || event.ctrlKey || event.metaKey || event.altKey) return;
      if (event.key === 'Escape') { event.preventDefault(); presentation.leave(); return; }
      const forward = FORWARD_KEYS.has(event.key) && !event.shiftKey;
      const backward = BACKWARD_KEYS.has(event.key) || (event.key === ' ' && event.shiftKey);
      if (!forward && !backward) return;
      event.preventDefault();
      presentation._turn(forward ? 1 : -1);
    },
  };
  return presentation;
}
