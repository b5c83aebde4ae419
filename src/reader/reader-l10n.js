// RL: the reader's strings in the language the main page chose (`ui_lang`),
// written into the chrome by apply(). The language is chosen once per load.
import { READER_STRINGS } from './reader-strings.js';
import { READER_KEYS, readKey } from './reader-storage.js';

const LANGS = ['ar', 'ur', 'en'];
const ANNOTATION_KEYS = { hl: 'annHighlight', pen: 'annPen', text: 'annText', eraser: 'annEraser' };
const SIDEBAR_TABS = { thumbnails: 'tabPages', outline: 'tabContents', bookmarks: 'tabBookmarks', notes: 'tabNotes', settings: 'tabSettings' };
const BY_ID = {
  'set-h-display': 'secDisplay', 'set-h-zoom': 'secZoom', 'set-h-tools': 'secTools',
  'set-fit-width': 'fitWidth', 'set-fit-page': 'fitPage', 'set-rotate': 'rotate', 'set-fullscreen': 'fullscreen',
  'set-annot-highlight': 'annHighlight', 'set-annot-pen': 'annPen', 'set-annot-text': 'annText',
  'set-annot-eraser': 'annEraser', 'set-annot-clear': 'annClear', 'vl-autocrop-label': 'autocrop',
  'vl-add-note-btn': 'addNote', 'vl-annot-done': 'done', 'vl-lib-title': 'libTitle',
  'vl-shelf-title': 'offlineShelfTitle', 'vl-open-library': 'openLibrary', 'vl-open-offline': 'openOffline',
  'set-h-info': 'secInfo', 'vl-info-title-label': 'infoTitle', 'vl-info-author-label': 'infoAuthor',
  'vl-info-pages-label': 'infoPages', 'vl-info-size-label': 'infoSize',
  'chip-books': 'chipBooks', 'chip-authors': 'chipAuthors', 'chip-categories': 'chipCategories', 'btn-lib-more': 'loadMore',
  'vl-mode-day': 'modeDay', 'vl-mode-sepia': 'modeSepia', 'vl-mode-night': 'modeNight',
  'vl-bright-label': 'brightness', 'vl-contrast-label': 'contrast',
};

export function createRL({ doc = globalThis.document, lang = readKey(READER_KEYS.uiLang) } = {}) {
  const chosen = LANGS.includes(lang) ? lang : 'ar';
  const column = LANGS.indexOf(chosen);
  const RL = {
    lang: chosen,
    /** The string in the chosen language, else Arabic, else the key itself. */
    t(key) {
      const row = READER_STRINGS[key];
      return row?.[column] || row?.[0] || key;
    },
    annName(tool) { return ANNOTATION_KEYS[tool] ? RL.t(ANNOTATION_KEYS[tool]) : tool; },
    /** The chosen language's line of a three-line `data-tip` (Arabic, Urdu, English). */
    tipLine(el) {
      const lines = String(el?.getAttribute?.('data-tip') ?? '').split('\n');
      return (lines[column] ?? '').trim() || (lines[0] ?? '').trim();
    },
    apply(state = globalThis.ReaderState) {
      if (!doc) return;
      const root = doc.documentElement;
      root.setAttribute('lang', chosen);
      root.setAttribute('dir', chosen === 'en' ? 'ltr' : 'rtl');
      const setText = (el, key) => { if (el) el.textContent = RL.t(key); };
      for (const [tab, key] of Object.entries(SIDEBAR_TABS)) setText(doc.querySelector(`[data-tab="${tab}"] .vl-tab-label`) ?? doc.querySelector(`[data-tab="${tab}"]`), key);
      for (const [id, key] of Object.entries(BY_ID)) setText(doc.getElementById(id), key);
      for (const el of doc.querySelectorAll('[data-rl]')) setText(el, el.getAttribute('data-rl'));
      const outlineEmpty = doc.getElementById('vl-outline-empty');
      if (outlineEmpty) setText(outlineEmpty, state?.outlinePending ? 'loadingOutline' : state?.outlineNoTextLayer ? 'emptyOutlineScanned' : 'emptyOutline');
      setText(doc.getElementById('vl-bookmarks-empty'), 'emptyBookmarks');
      setText(doc.getElementById('vl-notes-empty'), 'emptyNotes');
      const search = doc.getElementById('vl-lib-search-input');
      if (search) search.setAttribute('placeholder', RL.t('libSearch'));
      const title = doc.getElementById('display-title');
      if (title && !state?.pdfDocument) title.textContent = RL.t('appTitle');
      for (const line of doc.querySelectorAll('[data-welcome-lang]')) {
        line.hidden = line.getAttribute('data-welcome-lang') !== chosen;
        if (!line.hidden) line.textContent = RL.t('welcomeMain');
      }
    },
  };
  return RL;
}
