// ReaderState: the reader's one shared state object. The renderer, toolbar,
// sidebar and features read and write it; it keeps only plain values and the
// document on screen.
import { READER_KEYS, readKey, writeKey } from './reader-storage.js';
import { deriveBookKey, migrateBookKey } from './book-key.js';

const round2 = (z) => Math.round(z * 100) / 100;

/** The book's other identity on this device, from the saved-book index when it is ready. */
function savedIdentity(tabBook, win) {
  try {
    const manager = win?.storageManager;
    if (!tabBook || !manager?.isReady) return null;
    if (tabBook.opfs) return { slug: manager.index?.lookup?.(tabBook.opfs)?.slug ?? null };
    if (tabBook.slug) return { id: manager.findOfflineBookBySlug?.(tabBook.slug, tabBook.volume ?? null) ?? null };
  } catch { /* no index: nothing to carry over */ }
  return null;
}

export function createReaderState({ doc = globalThis.document, win = globalThis.window } = {}) {
  const root = () => doc?.documentElement;
  const state = {
    pdfDocument: null,
    totalPages: 0,
    currentPage: 1,
    pdfSource: null,
    pdfMetadata: null,
    _rawMetadata: null,
    outline: [],
    outlineNoTextLayer: false,
    outlinePending: false,
    pdfSizeBytes: null,
    currentSlug: null,
    bookKey: 'default',
    baseScale: 1.0,
    zoom: 1.0,
    rotation: 0,
    theme: readKey(READER_KEYS.theme) === 'dark' ? 'dark' : 'light',
    sidebarOpen: readKey(READER_KEYS.sidebar) !== 'false',
    MIN_ZOOM: 0.5,
    MAX_ZOOM: 10.0,
    ZOOM_STEP: 0.25,
    /** The active tab's book, set by the tab manager before its book loads. */
    tabBook: null,

    setDocument(pdfDoc, source) {
      this.pdfDocument = pdfDoc;
      this.totalPages = pdfDoc?.numPages ?? 0;
      this.currentPage = 1;
      this.pdfSource = source;
      this.baseScale = 1.0;
      this.zoom = 1.0;
      this.rotation = 0;
    },
    setPage(n) {
      if (Number.isInteger(n) && n >= 1 && n <= this.totalPages) this.currentPage = n;
    },
    setZoom(z) {
      const value = round2(Number(z));
      if (!Number.isFinite(value)) return;
      this.zoom = Math.min(this.MAX_ZOOM, Math.max(this.MIN_ZOOM, value));
    },
    zoomIn() { this.setZoom(this.zoom + this.ZOOM_STEP); },
    zoomOut() { this.setZoom(this.zoom - this.ZOOM_STEP); },
    rotateCW() { this.rotation = (this.rotation + 90) % 360; },
    rotateCCW() { this.rotation = (this.rotation - 90 + 360) % 360; },
    applyTheme() { root()?.setAttribute('data-theme', this.theme); },
    toggleTheme() {
      this.theme = this.theme === 'dark' ? 'light' : 'dark';
      writeKey(READER_KEYS.theme, this.theme);
      this.applyTheme();
    },
    _setSidebar(open) {
      this.sidebarOpen = open;
      doc?.getElementById('vl-sidebar')?.classList.toggle('closed', !open);
      const narrow = (win?.innerWidth ?? 1024) <= 768;
      doc?.getElementById('vl-sidebar-backdrop')?.classList.toggle('visible', open && narrow);
    },
    toggleSidebar() {
      this._setSidebar(!this.sidebarOpen);
      writeKey(READER_KEYS.sidebar, this.sidebarOpen ? 'true' : 'false');
    },
    openSidebar() { this._setSidebar(true); },
    closeSidebar() { this._setSidebar(false); },
    deriveBookKey() {
      return deriveBookKey({ currentSlug: this.currentSlug, tabBook: this.tabBook, location: win?.location, pdfSource: this.pdfSource });
    },
    setBookKey(key) { this.bookKey = key || 'default'; },
    migrateBookKey() {
      return migrateBookKey(this.bookKey, {
        currentSlug: this.currentSlug, tabBook: this.tabBook, location: win?.location, pdfSource: this.pdfSource, savedBook: savedIdentity(this.tabBook, win),
      });
    },
  };
  return state;
}
