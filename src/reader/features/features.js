// Features: what the reader keeps for each book (bookmarks, page notes, the
// resume position and the page in the address bar) and for every book (page
// mode, brightness, contrast, auto-crop). Per-book values live under the book
// key `ReaderState` settles for every shown document; each change is written
// at once (the position 500 ms after the last page change), and a change that
// storage refuses is undone on screen and announced, so nothing shown is
// unsaved and nothing already stored is lost.
import { createBookData } from './book-data.js';
import { toggledBookmarks, drawBookmarkList } from './bookmarks.js';
import { withNote, drawNotesList } from './notes.js';
import { createNoteDialog } from './note-dialog.js';
import { resumeTarget } from './reading-position.js';
import { writeFeatureAddress } from './url-sync.js';
import { applyDisplaySettings, readDisplaySettings, storeDisplaySettings } from './display-settings.js';
import { measureCrop, showCrop } from './auto-crop.js';
import { cleanText, LIMITS, PAGE_MODES, parseFilterLevel } from './stored-values.js';
import { showVlToast } from './toast.js';
import { documentProperties, drawDocumentProperties } from './document-properties.js';
import { parseReaderUrl, queryPage } from '../reader-url.js';
import { createLayoutControls } from './layout-controls.js';
import { createPresentation } from './presentation.js';
import { createPageImages } from './page-images.js';
import { createImmersive } from './immersive.js';

const PHONE_WIDTH = 768;
const POSITION_DELAY_MS = 500;
const RESUME_SCROLL_DELAY_MS = 120;

/**
 * @typedef {{mode: 'slug'|'direct', slug: string|null, volume: string|null, opfs: string|null, url: string|null,
 *   page: number|null, bookKey: string|null, fromTab: boolean, slugForm: 'path'|'query'}} BookContext
 */

export function createFeatures({ state, renderer, call, RL, doc = globalThis.document, win = globalThis.window }) {
  const el = (id) => doc.getElementById(id);
  const isPhone = () => (win.innerWidth ?? 1024) <= PHONE_WIDTH;
  const toast = (message) => showVlToast(message, { doc });
  const storageFull = () => toast(RL.t('storageFull'));
  /** @type {BookContext|null} */
  let context = null;
  let data = createBookData('default');
  let bookmarks = [];
  let notes = [];
  let positionTimer = null;
  let pathFormSlug = null;
  let settings = readDisplaySettings();

  const features = {
    init() {
      const parsed = parseReaderUrl(win.location);
      if (parsed?.mode === 'path') pathFormSlug = parsed.slug;
      features.slugFromAddress = parsed?.slug ?? null;
      el('btn-add-bookmark')?.addEventListener('click', () => features.toggleBookmark());
      el('btn-add-note')?.addEventListener('click', () => features.openNoteDialog(null));
      features.noteDialog.bind();
      for (const button of doc.querySelectorAll('.vl-mode-btn')) {
        button.addEventListener('click', () => features.setDisplay({ mode: button.dataset.mode }));
      }
      el('bright-slider')?.addEventListener('input', (event) => features.setDisplay({ brightness: Number(event.target.value) }));
      el('contrast-slider')?.addEventListener('input', (event) => features.setDisplay({ contrast: Number(event.target.value) }));
      el('autocrop-toggle')?.addEventListener('change', (event) => features.setDisplay({ autoCrop: event.target.checked }));
      features.layout.bind();
      features.presentation.bind();
      features.pageImages.bind();
      features.immersive.bind(renderer.container ?? el('viewer-container'));
      features._drawDisplay();
      features.renderBookmarks();
      features.renderNotes();
    },

    /** The active tab's book, from the tab manager before the book loads. @param {Partial<BookContext>} next */
    setBook(next) {
      const slug = next?.slug ?? null;
      context = {
        mode: slug ? 'slug' : 'direct',
        slug,
        volume: next?.volume ?? null,
        opfs: next?.opfs ?? null,
        url: next?.url ?? null,
        page: Number.isInteger(next?.page) && next.page > 1 ? next.page : null,
        bookKey: next?.bookKey ?? null,
        fromTab: Boolean(next?.fromTab),
        slugForm: slug && slug === pathFormSlug ? 'path' : 'query',
      };
    },

    get context() { return context; },

    /** Every shown document: the book key is settled by then. */
    onDocumentLoaded() {
      clearTimeout(positionTimer);
      positionTimer = null;
      features.noteDialog.close();
      features.pageImages.cancelCrop();
      data = createBookData(state.bookKey);
      bookmarks = data.bookmarks();
      notes = data.notes();
      features.renderBookmarks();
      features.renderNotes();
      features._refreshButtons();
      if (!renderer.restoringTab) features._restorePosition();
      features._syncUrlPage();
      features.showChrome(true);
    },

    // ---- immersive reading -------------------------------------------------------

    showChrome(autoHide) { features.immersive.showChrome(autoHide); },
    hideChrome() { features.immersive.hideChrome(); },
    toggleChrome() { features.immersive.toggleChrome(); },

    _restorePosition() {
      const fromTab = Boolean(context?.fromTab);
      const addressPage = fromTab ? 0 : queryPage(new URLSearchParams(win.location.search));
      const target = resumeTarget({ contextPage: context?.page ?? null, addressPage, storedPage: data.position(), totalPages: state.totalPages });
      if (!target) return;
      // A tab seeks its own page; a page from storage is reached here.
      if (!(fromTab && target.page === context?.page)) {
        const pdfDoc = state.pdfDocument;
        state.setPage(target.page);
        call('updatePageUI');
        renderer.suppressPageTracking(RESUME_SCROLL_DELAY_MS + 300);
        setTimeout(() => { if (state.pdfDocument === pdfDoc) renderer.scrollToPage(state.currentPage); }, RESUME_SCROLL_DELAY_MS);
      }
      toast('استئناف القراءة من صفحة ' + target.page);
    },

    onPageChange() {
      features._refreshButtons();
      if (!state.pdfDocument || !state.totalPages) return;
      const pdfDoc = state.pdfDocument;
      const bookData = data;
      clearTimeout(positionTimer);
      positionTimer = setTimeout(() => {
        positionTimer = null;
        if (state.pdfDocument !== pdfDoc || data !== bookData) return;
        bookData.savePosition(state.currentPage);
        features._syncUrlPage();
      }, POSITION_DELAY_MS);
    },

    _syncUrlPage() {
      const book = context ?? { slug: state.currentSlug };
      writeFeatureAddress(state.pdfDocument ? book : null, state.currentPage, win);
    },

    // ---- bookmarks ---------------------------------------------------------

    toggleBookmark() {
      if (!state.pdfDocument) return;
      // The page most on screen, even when not yet reported as current.
      const page = renderer._mostVisiblePage?.() || state.currentPage;
      if (page !== state.currentPage) { state.setPage(page); call('updatePageUI'); }
      const had = bookmarks.includes(page);
      const next = toggledBookmarks(bookmarks, page);
      if (!data.saveBookmarks(next)) { storageFull(); return; }
      bookmarks = next;
      features.renderBookmarks();
      features._refreshButtons();
      toast(had ? 'أُزيلت العلامة' : 'أُضيفت علامة للصفحة ' + page);
    },

    _deleteBookmark(page) {
      const next = bookmarks.filter((p) => p !== page);
      if (!data.saveBookmarks(next)) { storageFull(); return; }
      bookmarks = next;
      features.renderBookmarks();
      features._refreshButtons();
    },

    renderBookmarks() {
      const container = el('bookmark-container');
      if (container) drawBookmarkList(container, bookmarks, { RL, onGo: (page) => features._jumpTo(page), onDelete: (page) => features._deleteBookmark(page) });
    },

    // ---- notes ---------------------------------------------------------------

    noteDialog: null,

    /** A new note on the page most on screen, or the listed note `noteId`. */
    openNoteDialog(noteId) {
      if (!state.pdfDocument) return;
      const note = noteId ? notes.find((n) => n.id === noteId) : null;
      if (noteId && !note) return;
      const page = note?.p ?? (renderer._mostVisiblePage?.() || state.currentPage);
      features.noteDialog.open({ id: note?.id ?? null, page, text: note?.s ?? '' });
    },

    closeNoteDialog() { features.noteDialog.close(); },

    _saveNote({ id, page, text }) {
      const clean = cleanText(text, LIMITS.noteChars);
      if (!clean) { toast(RL.t('noteEmpty')); return false; }
      const next = withNote(notes, { id, page, text: clean });
      // Storage full: the dialog stays open with the text, the stored notes as they were.
      if (!data.saveNotes(next)) { storageFull(); return false; }
      notes = next;
      features.renderNotes();
      features._refreshButtons();
      toast(RL.t('noteSaved'));
      return true;
    },

    deleteNote(id) {
      const next = notes.filter((n) => n.id !== id);
      if (next.length === notes.length) return;
      if (!data.saveNotes(next)) { storageFull(); return; }
      notes = next;
      if (features.noteDialog.editing?.id === id) features.noteDialog.close();
      features.renderNotes();
      features._refreshButtons();
      toast(RL.t('noteDeleted'));
    },

    renderNotes() {
      const container = el('notes-container');
      if (!container) return;
      drawNotesList(container, notes, {
        RL, onGo: (page) => features._jumpTo(page), onEdit: (id) => features.openNoteDialog(id), onDelete: (id) => features.deleteNote(id),
      });
    },

    _jumpTo(page) {
      call('goToPage', page);
      if (isPhone()) state.closeSidebar();
    },

    _refreshButtons() {
      const page = state.currentPage;
      const marked = Boolean(state.pdfDocument) && bookmarks.includes(page);
      const bookmarkButton = el('btn-add-bookmark');
      if (bookmarkButton) {
        bookmarkButton.classList.toggle('active', marked);
        const label = RL.t(marked ? 'removeBookmark' : 'addBookmark');
        const text = bookmarkButton.querySelector('.vl-btn-label') ?? bookmarkButton;
        text.textContent = label;
        bookmarkButton.setAttribute('aria-pressed', String(marked));
      }
      el('btn-add-note')?.classList.toggle('active', Boolean(state.pdfDocument) && notes.some((n) => n.p === page));
    },

    // ---- display ---------------------------------------------------------------

    /** Changes and stores one or more display settings; bad values are ignored. */
    setDisplay(change) {
      const next = { ...settings };
      if (PAGE_MODES.includes(change.mode)) next.mode = change.mode;
      if ('brightness' in change) next.brightness = parseFilterLevel(String(change.brightness));
      if ('contrast' in change) next.contrast = parseFilterLevel(String(change.contrast));
      if ('autoCrop' in change) next.autoCrop = Boolean(change.autoCrop);
      const cropChanged = next.autoCrop !== settings.autoCrop;
      settings = next;
      storeDisplaySettings(settings);
      features._drawDisplay();
      if (cropChanged) for (const entry of renderer.pageCache?.values?.() ?? []) features.applyCrop(entry);
    },

    get displaySettings() { return { ...settings }; },

    _drawDisplay() {
      applyDisplaySettings(settings, { viewer: renderer.container ?? el('viewer-container'), state });
      for (const button of doc.querySelectorAll('.vl-mode-btn')) {
        const on = button.dataset.mode === settings.mode;
        button.classList.toggle('active', on);
        button.setAttribute('aria-pressed', String(on));
      }
      const bright = el('bright-slider');
      if (bright) bright.value = String(settings.brightness);
      const contrast = el('contrast-slider');
      if (contrast) contrast.value = String(settings.contrast);
      const crop = el('autocrop-toggle');
      if (crop) crop.checked = settings.autoCrop;
    },

    /** The info section's document properties (called whenever the info section is drawn again). */
    renderDocumentProperties() {
      const list = el('vl-info');
      if (!list) return;
      const values = state.pdfDocument
        ? documentProperties({ info: state.pdfMetadata, source: state.pdfSource, book: context, lang: RL.lang, toDate: (raw) => win.pdfjsLib?.PDFDateString?.toDateObject?.(raw) })
        : {};
      drawDocumentProperties(list, values, RL);
    },

    /** After each draw (the renderer has cleared `entry.crop`), on a toggle, and when a cropped page is resized. */
    applyCrop(entry) {
      if (!entry) return;
      if (!settings.autoCrop || !entry.canvas) { showCrop(entry, null); return; }
      if (entry.crop == null) {
        try { entry.crop = measureCrop(entry.canvas, doc) ?? false; } catch (error) { console.warn('vlereader: auto-crop failed:', error); entry.crop = false; }
      }
      showCrop(entry, entry.crop || null);
    },
  };

  features.layout = createLayoutControls({ renderer, doc });
  features.presentation = createPresentation({ state, renderer, toolbar: () => win.Toolbar, layout: features.layout, call, doc, win });
  features.pageImages = createPageImages({ state, renderer, RL, toast, call, doc, win });
  features.immersive = createImmersive({ state, call, busy: () => features.presentation.active || features.pageImages.cropping, doc, win });
  features.noteDialog = createNoteDialog({
    doc, RL,
    onSave: (edit) => features._saveNote(edit),
    onDelete: (id) => features.deleteNote(id),
  });
  return features;
}
