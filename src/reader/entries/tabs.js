// /vlereader/js/tabs.js: the reader's tabs and book resolution.
import { ReaderTabs } from '../tabs.js';
import { findSavedBookIdBySlug, resolveStorageBookUrl, resolveTabSource } from '../book-sources.js';
import { takePrimedSource } from '../primed-source.js';

const win = window;

win.resolveStorageBookUrl = (bookId) => resolveStorageBookUrl(bookId, win);
win.findSavedBookIdBySlug = (slug, volume) => findSavedBookIdBySlug(slug, volume, win);

/** Opens a saved book without a tab (the reader without its tab manager). */
win.loadStorageBook = async (bookId) => {
  const source = await resolveStorageBookUrl(bookId, win);
  if (source) return win.PdfRenderer.loadPdf(source);
  win.PdfRenderer._beginLoad();
  win.PdfRenderer._reset();
  win.PdfRenderer._showError('الكتاب غير متوفر في الذاكرة المحلية · Book not found in local storage');
  return undefined;
};

win.Tabs = new ReaderTabs({
  state: win.ReaderState,
  renderer: win.PdfRenderer,
  resolve: (source) => takePrimedSource(win, source) ?? resolveTabSource(source, { win }),
  call: (owner, method, ...args) => {
    const target = win[owner];
    if (typeof target?.[method] !== 'function') return undefined;
    try { return target[method](...args); } catch (error) { console.error(`vlereader: ${owner}.${method} failed:`, error); return undefined; }
  },
});
