// /vlereader/js/ui.js: the boot sequence.
import { readerIntent } from '../reader-intent.js';
import { resolveBookSource } from '../book-sources.js';
import { initTooltips } from '../tooltips.js';

const INIT_ORDER = ['PdfRenderer', 'Toolbar', 'Sidebar', 'Annotations', 'Tabs', 'Library', 'Features', 'Shelf'];

async function openIntent(intent) {
  const state = window.ReaderState;
  const renderer = window.PdfRenderer;
  state.currentSlug = intent.slug ?? null;
  state.tabBook = intent.opfs ? { opfs: intent.opfs } : intent.url ? { url: intent.url } : { slug: intent.slug };
  let source;
  try {
    if (intent.opfs) await window.initStorageManager?.();
    source = await resolveBookSource(intent);
  } catch (error) {
    console.error('vlereader: the book could not be resolved:', error);
    renderer._beginLoad();
    renderer._reset();
    renderer._showError(error?.message || 'Failed to load PDF');
    return;
  }
  await renderer.loadPdf(source);
  if (intent.page > 1 && renderer.isDocumentReady()) {
    state.setPage(intent.page);
    window.Toolbar?.updatePageUI?.(); // the counter follows the page asked for, not page 1
    renderer.suppressPageTracking(300);
    setTimeout(() => renderer.scrollToPage(state.currentPage), 80);
  }
}

function boot() {
  history.scrollRestoration = 'manual';
  // The saved-book index is read while the boot waits, not when a saved book
  // is asked for.
  window.initStorageManager?.().catch?.(() => {});
  for (const name of INIT_ORDER) {
    try { window[name]?.init?.(); } catch (error) { console.error(`vlereader: ${name}.init failed:`, error); }
  }
  window.RL.apply(window.ReaderState);
  initTooltips({ RL: window.RL });
  const intent = readerIntent();
  setTimeout(() => {
    if (typeof window.Tabs?.boot === 'function') { window.Tabs.boot(intent); return; }
    if (intent) {
      document.getElementById('vl-welcome')?.remove();
      openIntent(intent);
    }
  }, 100);
}

window.vlOpenIntent = openIntent;
if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', boot);
else boot();
