// The top bar's save button (`btn-opfs-save`): saves the book on screen for
// offline reading, into the same store the main page's offline library shows.
//
// It is hidden when there is nothing it could save: a book read from a saved
// copy, a book without an http(s) address, a tab whose book is still being
// resolved, or no store at all. Its saved mark is recomputed for every book
// shown; an answer that arrives after another book came on screen is dropped,
// so a tab switch during a check or a save never marks the wrong book.
import { readyStorageManager } from '../book-sources.js';
import { fetchServerJson } from '../server-json.js';
import { saveIdFor, storedBookId } from './save-id.js';

const SAVED_COLOUR = '#16a34a';
const SAVED_TIP = 'متاح بدون اتصال\nآف لائن دستیاب ہے\nAvailable offline';
const UNSAVED_TIP = 'حفظ للقراءة دون اتصال\nآف لائن پڑھنے کے لیے محفوظ کریں\nSave for offline reading';
const SAVE_ICON = '⤓';
const SAVED_ICON = '✓';

const isHttp = (value) => typeof value === 'string' && /^https?:\/\//i.test(value);
const present = (value) => typeof value === 'string' && value.trim() !== '';

/** The native store when the host has one that downloads by itself, else null. */
export function nativeStore(win) {
  const manager = win.storageManager;
  if (!manager || !['DESKTOP', 'MOBILE'].includes(manager.envType)) return null;
  try { return manager.canSaveFromUrl?.() ? manager : null; } catch { return null; }
}

/** What the button would save for the book on screen, or null when it has nothing to save. */
export function bookOnScreen(win) {
  const state = win.ReaderState;
  const tabs = win.Tabs;
  if (!state?.pdfDocument || tabs?.resolving) return null;
  const source = state.tabBook ?? {};
  if (source.opfs || source.local) return null;
  const url = state.pdfSource;
  if (!isHttp(url)) return null;
  const slug = typeof source.slug === 'string' && source.slug ? source.slug : (state.currentSlug || null);
  const volume = source.volume ?? null;
  const saveId = saveIdFor({ slug, url });
  if (!saveId) return null;
  return { url, slug, volume, saveId, storedId: storedBookId(saveId, volume), tabTitle: tabs?.shownTab?.title ?? null };
}

export class SaveButton {
  /**
   * @param {{ doc: Document, win: Window, RL: object, toast: (message: string, type?: string) => void,
   *   fetchJson?: typeof fetchServerJson }} deps
   */
  constructor({ doc, win, RL, toast, fetchJson = fetchServerJson }) {
    this.doc = doc;
    this.win = win;
    this.RL = RL;
    this.toast = toast;
    this._fetchJson = fetchJson;
    this._bound = false;
    this._saving = null; // the stored id of the save in flight
  }

  get button() { return this.doc.getElementById('btn-opfs-save'); }

  /** Re-run whenever the book on screen changes. */
  async initOpfsSaveButton() {
    const button = this.button;
    if (!button) return;
    if (!this._bound) {
      this._bound = true;
      button.addEventListener('click', () => this._onClick());
    }
    if (this.win.storageManager) await readyStorageManager(this.win).catch(() => null);
    const book = bookOnScreen(this.win);
    const native = nativeStore(this.win);
    if (!book || (!native && !this.win.opfsStorage)) {
      button.hidden = true;
      return;
    }
    button.hidden = false;
    if (this._saving === book.storedId) { this._showSaving(true); return; }
    this._showSaving(false);
    button.disabled = false;
    this._mark(false);
    const saved = await this._isSaved(book, native);
    if (bookOnScreen(this.win)?.storedId !== book.storedId || this._saving === book.storedId) return;
    this._mark(saved);
  }

  async _isSaved(book, native) {
    try {
      if (native) {
        if (!native.isReady) await (this.win.initStorageManager?.() ?? native.init?.());
        if (await native.hasBook(book.storedId)) return true;
        return Boolean(book.slug && native.findOfflineBookBySlug(book.slug, book.volume));
      }
      const all = (await this.win.opfsStorage.getAllBookMeta?.()) ?? [];
      return all.some((meta) => meta && (meta.id === book.storedId || meta.slug === book.saveId));
    } catch (error) {
      console.warn('vlereader: could not tell whether the book is saved:', error?.message ?? error);
      return false;
    }
  }

  _mark(saved) {
    const button = this.button;
    button.classList.toggle('cached', saved);
    button.textContent = saved ? SAVED_ICON : SAVE_ICON;
    button.style.color = saved ? SAVED_COLOUR : '';
    button.setAttribute('data-tip', saved ? SAVED_TIP : UNSAVED_TIP);
    button.setAttribute('aria-label', this.RL.tipLine(button));
  }

  _showSaving(saving, percent = null) {
    const button = this.button;
    button.disabled = saving;
    button.classList.toggle('saving', saving);
    button.setAttribute('aria-busy', String(saving));
    if (saving && percent !== null) button.dataset.progress = `${percent}%`;
    else delete button.dataset.progress;
  }

  async _onClick() {
    const button = this.button;
    if (!button || button.disabled || button.classList.contains('cached')) return;
    const book = bookOnScreen(this.win);
    if (!book) { this.toast(this.RL.t('offlineNoSource'), 'error'); return; }
    if (this.win.navigator?.onLine === false) { this.toast(this.RL.t('offlineNeedsNetwork'), 'error'); return; }
    this._saving = book.storedId;
    this._showSaving(true);
    this.toast(this.RL.t('offlineSaving'), 'info');
    const stillShown = () => bookOnScreen(this.win)?.storedId === book.storedId;
    try {
      const native = nativeStore(this.win);
      if (native) await this._saveNative(native, book, stillShown);
      else await this._saveOpfs(book);
      this._saving = null;
      if (stillShown()) { this._showSaving(false); this._mark(true); }
      this.toast(this.RL.t('offlineSaved'), 'success');
    } catch (error) {
      this._saving = null;
      if (stillShown()) { this._showSaving(false); this._mark(false); }
      this.toast(`${this.RL.t('offlineError')}: ${error?.message ?? error}`, 'error');
    }
  }

  async _metadata(book) {
    const info = this.win.ReaderState?.pdfMetadata ?? {};
    let work = {};
    if (book.slug) {
      try {
        const body = await this._fetchJson(`/api/works/${encodeURIComponent(book.slug)}`, { withToken: false });
        work = body.work && typeof body.work === 'object' ? body.work : body;
      } catch (error) {
        console.warn('vlereader: book details unavailable, saving with PDF metadata:', error?.message ?? error);
      }
    }
    const pick = (...values) => values.find(present) ?? '';
    const volume = book.volume === null || book.volume === undefined || book.volume === '' ? null : Number(book.volume);
    const deathYear = [work.author_death_hijri, work.death_year_hijri].find((v) => v !== null && v !== undefined && v !== '');
    return {
      title: pick(work.title_arabic, work.title, book.tabTitle, info.Title),
      author: pick(work.author_name, info.Author),
      category: pick(work.category_name),
      slug: book.slug ?? undefined,
      coverUrl: pick(work.thumbnail_url, work.cover_url) || undefined,
      language: pick(work.language) || 'arabic',
      deathYear: deathYear ?? null,
      volumes: 1,
      isMultiVolume: volume !== null,
      ...(volume !== null ? { volumeNumber: volume, groupId: book.saveId } : {}),
    };
  }

  async _saveNative(native, book, stillShown) {
    const metadata = await this._metadata(book);
    const size = await native.saveForOfflineViewFromUrl(book.storedId, book.url, metadata, (received, total) => {
      if (total > 0 && stillShown()) this._showSaving(true, Math.min(100, Math.floor((received / total) * 100)));
    });
    if (!size) throw new Error('download failed');
  }

  /** The website build: the bytes first, the entry last, so a partial save never shows as saved. */
  async _saveOpfs(book) {
    const store = this.win.opfsStorage;
    const response = await this.win.fetch(book.url);
    if (!response.ok) throw new Error(`HTTP ${response.status}`);
    const blob = await response.blob();
    if (!blob.size) throw new Error('empty file');
    await store.savePdf(book.storedId, blob);
    const metadata = await this._metadata(book);
    await store.saveBookMeta(book.storedId, { id: book.storedId, ...metadata, size: blob.size, savedAt: Date.now() });
  }
}
