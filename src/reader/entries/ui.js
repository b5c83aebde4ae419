// /vlereader/js/ui.js: the boot sequence.
import { readerIntent } from '../reader-intent.js';
import { primeIntentSource, takePrimedSource } from '../primed-source.js';
import { resolveTabSource } from '../book-sources.js';
import { intentSource } from '../tab-session.js';
import { READ_FAILED_MESSAGE } from '../reader-views.js';
import { initTooltips } from '../tooltips.js';
import { createToast } from '../reader-toast.js';
import { SaveButton } from '../offline/save-button.js';
import { ReaderShelf } from '../offline/shelf.js';

const INIT_ORDER = ['PdfRenderer', 'Toolbar', 'Sidebar', 'Annotations', 'Tabs', 'Library', 'Features', 'Shelf'];

// Without a tab manager the address's book is resolved and opened directly.
async function openIntent(intent) {
  const state = window.ReaderState;
  const renderer = window.PdfRenderer;
  const named = intentSource(intent);
  state.currentSlug = named?.slug ?? null;
  state.tabBook = named;
  const source = named ? await (takePrimedSource(window, named) ?? resolveTabSource(named, { win: window })) : null;
  if (!source) {
    renderer._beginLoad();
    renderer._reset();
    renderer._showError(READ_FAILED_MESSAGE);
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
  // The book itself is looked up during the wait below.
  primeIntentSource(window, intent, (source) => resolveTabSource(source, { win: window }));
  setTimeout(() => {
    if (typeof window.Tabs?.boot === 'function') { window.Tabs.boot(intent); return; }
    if (intent) {
      document.getElementById('vl-welcome')?.remove();
      openIntent(intent);
    }
  }, 100);
}

// The top bar's save button and the shelf of saved books.
window.vlToast = createToast(document);
const saveButton = new SaveButton({ doc: document, win: window, RL: window.RL, toast: window.vlToast });
window.initOpfsSaveButton = () => saveButton.initOpfsSaveButton();
window.Shelf = new ReaderShelf({
  doc: document,
  win: window,
  RL: window.RL,
  toast: window.vlToast,
  openSaved: (id, title) => window.Tabs?.openSavedBook(id, title),
  refreshSaveButton: () => window.initOpfsSaveButton(),
});

window.vlOpenIntent = openIntent;
if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', boot);
else boot();
