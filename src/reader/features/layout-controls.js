// The settings pane's scroll and spread buttons: one choice each, stored for
// every book and handed to the renderer. Spreads pair pages in the one-column
// mode only, so their buttons are off in the other scroll modes.
import { normalLayout, readStoredLayout, spreadsApply, storeLayout } from '../page-layout.js';

export function createLayoutControls({ renderer, doc = globalThis.document }) {
  let chosen = readStoredLayout();

  const controls = {
    bind() {
      for (const button of doc.querySelectorAll('.vl-scroll-btn')) {
        button.addEventListener('click', () => controls.choose({ scroll: button.dataset.scroll }));
      }
      for (const button of doc.querySelectorAll('.vl-spread-btn')) {
        button.addEventListener('click', () => controls.choose({ spread: button.dataset.spread }));
      }
      controls.draw();
    },

    /** The reader's stored choice (the presentation shows pages its own way meanwhile). */
    get chosen() { return { ...chosen }; },

    /** @param {{scroll?: string, spread?: string}} change; unknown values are ignored. */
    choose(change) {
      const next = normalLayout({ ...chosen, ...change });
      if (next.scroll === 'page') next.scroll = chosen.scroll;
      chosen = next;
      storeLayout(chosen);
      controls.draw();
      if (renderer.layout?.scroll !== 'page') renderer.setLayout(chosen);
    },

    draw() {
      const mark = (button, on) => {
        button.classList.toggle('active', on);
        button.setAttribute('aria-pressed', String(on));
      };
      for (const button of doc.querySelectorAll('.vl-scroll-btn')) mark(button, button.dataset.scroll === chosen.scroll);
      const paired = spreadsApply({ scroll: chosen.scroll, spread: 'odd' });
      for (const button of doc.querySelectorAll('.vl-spread-btn')) {
        mark(button, button.dataset.spread === chosen.spread);
        button.disabled = !paired;
      }
    },
  };
  return controls;
}
