// Tabs: the books open in the reader. Each tab names its book by a source
// (public-library slug with an optional volume, saved-book id, or direct
// http(s) address) and keeps its page; the list is kept for the browsing
// session in `vl_tabs_v1`. A tab left while its document was ready keeps the
// parsed document and its parked page column (`_cache`), so switching back
// costs neither a download nor a parse.
//
// Two identities are tracked apart: the active tab (chosen by the reader) and
// the tab on screen (`_viewTabId`, whose document the renderer shows), so a
// tab activated but not yet resolved never receives the previous book's
// cache. Asynchronous steps compare a load token instead of taking locks.
import {
  DRAWN_TABS, MAX_TABS, TAB_SESSION_KEY, fallbackTitle, findTabForIntent, intentSource,
  parseTabSession, serializeTabSession, trimTabs,
} from './tab-session.js';
import { READ_FAILED_MESSAGE, showLoadingView } from './reader-views.js';
import { drawTabStrip, placeTabMenu } from './tab-strip.js';
import { writeAddress } from './reader-address.js';

const RESTORE_PAGE_DELAY_MS = 150;
const ADDRESS_DELAY_MS = 500;

/**
 * @typedef {{id: string, title: string, page: number, source: object, slug: string|null,
 *   _cache: object|null, status: 'restored'|'loading'|'ready'|'failed'}} Tab
 */

export class ReaderTabs {
  /**
   * @param {{state: object, renderer: object, resolve: (source: object) => Promise<any>,
   *   doc?: Document, win?: Window, call?: (owner: string, method: string, ...args: any[]) => any,
   *   leave?: () => void, now?: () => number}} deps
   */
  constructor({ state, renderer, resolve, doc = globalThis.document, win = globalThis.window, call, leave, now = () => Date.now() }) {
    this.state = state;
    this.renderer = renderer;
    this.resolve = resolve;
    this.doc = doc;
    this.win = win;
    this.now = now;
    this.call = call ?? ((owner, method, ...args) => win[owner]?.[method]?.(...args));
    this.leave = leave ?? (() => (win.history.length > 1 ? win.history.back() : win.location.assign('/')));
    /** @type {Tab[]} */
    this.list = [];
    this.seq = 0;
    this.activeId = null;
    this._viewTabId = null;
    this._pendingId = null;
    this._loadToken = 0;
    this._ended = false;
    this._booted = false;
    this._addressTimer = null;
    this.MAX_TABS = MAX_TABS;
    this.DRAWN_TABS = DRAWN_TABS;
  }

  // ---- set-up ------------------------------------------------------------

  init() {
    this._restore();
    const addButton = this.doc.getElementById('btn-tab-add');
    const menu = this.doc.getElementById('tab-add-menu');
    if (addButton && menu) {
      addButton.addEventListener('click', (event) => {
        event.stopPropagation();
        this._toggleMenu(!menu.classList.contains('open'));
      });
      this.doc.addEventListener('click', (event) => {
        if (menu.classList.contains('open') && !menu.contains(event.target)) this._toggleMenu(false);
      });
      menu.addEventListener('click', (event) => {
        const item = event.target.closest?.('[data-action]');
        if (!item) return;
        this._toggleMenu(false);
        this._menuAction(item.dataset.action);
      });
    }
    this.doc.getElementById('btn-tabs-close-all')?.addEventListener('click', () => this.closeAll());
    // Back from the library restores this page from the cache: the record may
    // have been rewritten by the queue meanwhile, but the tabs in memory win.
    this.win.addEventListener('pageshow', (event) => {
      if (event.persisted && this.list.length && !this._ended) this._persist();
    });
    this._draw();
  }

  _toggleMenu(open) {
    const menu = this.doc.getElementById('tab-add-menu');
    const button = this.doc.getElementById('btn-tab-add');
    menu.classList.toggle('open', open);
    menu.hidden = !open;
    button.setAttribute('aria-expanded', String(open));
    if (open) placeTabMenu(menu, button, this.win);
  }

  /** The library browser and the shelf when the reader has them, else the main page's screens. */
  _menuAction(action) {
    if (action === 'open-library') {
      if (typeof this.win.Library?.open === 'function') this.win.Library.open();
      else this.win.location.assign('/?route=%2Flibrary');
    } else if (action === 'open-offline') {
      if (typeof this.win.Shelf?.open === 'function') this.win.Shelf.open();
      else this.win.location.assign('/?route=%2Foffline');
    }
  }

  _restore() {
    let text = null;
    try { text = this.win.sessionStorage.getItem(TAB_SESSION_KEY); } catch { /* unavailable: no tabs */ }
    const { record, problem } = parseTabSession(text);
    if (problem === 'unreadable' || problem === 'no-tabs') console.warn('Tabs: the stored tab session is unreadable and was ignored');
    this.list = record.tabs.map((t) => ({ ...t, slug: t.source.slug ?? null, _cache: null, status: 'restored' }));
    this.seq = record.seq;
    this.activeId = record.activeId;
  }

  _persist() {
    if (this._ended) return;
    try {
      this.win.sessionStorage.setItem(TAB_SESSION_KEY, serializeTabSession({ seq: this.seq, activeId: this.activeId, tabs: this.list }));
    } catch { /* full or unavailable: the session is not kept */ }
  }

  _endSession() {
    this._ended = true;
    try { this.win.sessionStorage.removeItem(TAB_SESSION_KEY); } catch { /* unavailable */ }
  }

  _draw() {
    const strip = this.doc.getElementById('vl-tabs');
    if (strip) {
      drawTabStrip(strip, this.list, this.activeId, {
        activate: (id) => this.activate(id),
        close: (id) => this.close(id),
        move: (id, index) => this.move(id, index),
      });
    }
    this.doc.body?.classList.toggle('vl-has-tabs', this.list.length > 0);
    const active = this._tab(this.activeId);
    const title = this.doc.getElementById('display-title');
    if (title && active?.title) { title.textContent = active.title; title.title = active.title; }
  }

  activeTitle() { return this._tab(this.activeId)?.title ?? ''; }

  _tab(id) { return id == null ? null : this.list.find((t) => t.id === id) ?? null; }

  /** The tab whose book is on screen, or null (none yet, or its book is still resolving). */
  get shownTab() { return this._pendingId !== null ? null : this._tab(this._viewTabId); }

  /** Whether a tab's book is being resolved or opened. */
  get resolving() { return this._pendingId !== null; }

  // ---- boot and activation -------------------------------------------------

  /** Once, from the boot sequence. @returns {boolean} whether there is a book to show */
  boot(intent) {
    if (this._booted) return Boolean(this._tab(this.activeId));
    this._booted = true;
    let tab = null;
    const source = intentSource(intent);
    if (intent && !source) console.warn('Tabs: the address names nothing the reader may open; showing the open tabs');
    if (source) {
      const found = findTabForIntent(this.list, intent);
      if (found && found.id === this.activeId && found.id === this._viewTabId && this.state.pdfDocument) {
        if (intent.page > 1) this._goToPage(found, intent.page);
        return true;
      }
      this._cacheOnScreen();
      if (found) {
        tab = found;
        if (intent.page > 1) tab.page = intent.page;
        if (intent.title) tab.title = String(intent.title);
      } else {
        tab = {
          id: `t${++this.seq}`, title: intent.title ? String(intent.title) : this._fallbackTitle(intent), source,
          page: intent.page > 1 ? intent.page : 1, slug: source.slug ?? null, _cache: null, status: 'restored',
        };
        this.list.push(tab);
        this._trim();
      }
      this.activeId = tab.id;
      this._evict();
    }
    tab ??= this._tab(this.activeId) ?? this.list[this.list.length - 1] ?? null;
    if (!tab) {
      this._draw();
      this._persist();
      return false;
    }
    this.activeId = tab.id;
    this.doc.getElementById('vl-welcome')?.remove();
    this._draw();
    this._persist();
    // A document opened before the boot (from bytes, with no address) became
    // a tab of its own and is on screen: opening that tab again would lose it,
    // since bytes cannot be resolved.
    const alreadyShown = !source && tab.id === this._viewTabId && this.state.pdfDocument;
    if (!alreadyShown) this._load(tab);
    return true;
  }

  _fallbackTitle(intent) {
    const manager = this.win.storageManager;
    const savedTitle = intent.opfs && manager?.isReady ? manager.index?.lookup?.(intent.opfs)?.title : null;
    return fallbackTitle(intent, { documentTitle: this.doc.title, savedTitle });
  }

  /** Opens a book of the public library in a tab (the library browser's entry). */
  openLibraryBook(slug, title, volume = null) {
    return this._openIntent({ slug, volume, page: 0, title });
  }

  /** Opens a saved book in a tab (the offline shelf's entry). */
  openSavedBook(bookId, title) {
    return this._openIntent({ opfs: bookId, page: 0, title });
  }

  _openIntent(intent) {
    const source = intentSource(intent);
    if (!source) return false;
    const found = findTabForIntent(this.list, intent);
    if (found) { this.activate(found.id); return true; }
    this._cacheOnScreen();
    const title = intent.title ? String(intent.title) : this._fallbackTitle(intent);
    const tab = { id: `t${++this.seq}`, title, source, page: 1, slug: source.slug ?? null, _cache: null, status: 'restored' };
    this.list.push(tab);
    this._trim();
    this.activeId = tab.id;
    this._evict();
    this.doc.getElementById('vl-welcome')?.remove();
    this._draw();
    this._persist();
    this._load(tab);
    return true;
  }

  activate(id) {
    const tab = this._tab(id);
    if (!tab) return;
    if (id === this.activeId && (this._viewTabId === id || this._pendingId === id)) return;
    this._cacheOnScreen();
    this.activeId = id;
    this._evict();
    this._draw();
    this._persist();
    this._load(tab);
  }

  /** Parks the document on screen in its tab, when it is the active tab's and laid out. */
  _cacheOnScreen() {
    const tab = this._tab(this._viewTabId);
    if (tab && tab.id === this.activeId && this.state.pdfDocument && this.renderer.isDocumentReady()) {
      tab.page = this.state.currentPage;
      tab._cache = this.renderer.saveTabState();
      tab._cache.cachedAt = this.now();
    }
    this._viewTabId = null;
    // A tab left while still opening loads again when it comes back.
    const pending = this._tab(this._pendingId);
    if (pending?.status === 'loading') pending.status = 'restored';
    this._pendingId = null;
  }

  /** Every warm tab keeps its document; only the newest four keep their canvases. */
  _evict() {
    const warm = this.list
      .filter((t) => t.id !== this.activeId && t._cache?.pdfDocument)
      .sort((a, b) => b._cache.cachedAt - a._cache.cachedAt);
    warm.slice(DRAWN_TABS).forEach((t) => this.renderer.dropParkedCanvases(t._cache));
  }

  _trim() {
    const { kept, dropped } = trimTabs(this.list, this.activeId);
    this.list = kept;
    dropped.forEach((t) => this._release(t));
  }

  /** Frees a tab's parked column and document. */
  _release(tab) {
    const cache = tab._cache;
    tab._cache = null;
    if (!cache) return;
    this.renderer.releaseParked(cache);
    // Only the tab on screen has no cache, so this document is no one's.
    if (cache.pdfDocument) {
      Promise.resolve().then(() => cache.pdfDocument.destroy())
        .catch((error) => console.warn('Tabs: could not release a document:', error));
    }
  }

  async _load(tab) {
    const token = ++this._loadToken;
    this._pendingId = tab.id;
    tab.status = 'loading';
    this._draw();
    // Per-book keys and the address follow the tab before its book loads.
    this.state.tabBook = { ...tab.source };
    this.call('Features', 'setBook', { ...tab.source, page: tab.page, fromTab: true });
    if (tab._cache?.pdfDocument) {
      await this.renderer.restoreTabState(tab._cache);
      return;
    }
    this.state.currentSlug = tab.slug ?? null;
    this.call('Shelf', 'refreshSaveButton');
    this.renderer._beginLoad();
    this.renderer._reset();
    if (this.renderer.container) showLoadingView(this.renderer.container);
    this.call('Toolbar', 'updatePageUI');
    const source = await this.resolve(tab.source);
    if (token !== this._loadToken || this.activeId !== tab.id) return;
    if (!source) {
      this.renderer._beginLoad();
      this.renderer._reset();
      this.renderer._showError(READ_FAILED_MESSAGE);
      this.call('Toolbar', 'updatePageUI');
      this._failed(tab);
      return;
    }
    await this.renderer.loadPdf(source);
    if (token !== this._loadToken || this.activeId !== tab.id) return;
    if (this._pendingId === tab.id && !this.renderer.isDocumentReady()) this._failed(tab);
  }

  _failed(tab) {
    tab.status = 'failed';
    if (this._pendingId === tab.id) this._pendingId = null;
    this._draw();
  }

  /** The renderer's range reads failed mid-book: the tab on screen shows the error. */
  onReadFailed() {
    const tab = this._tab(this._viewTabId) ?? this._tab(this._pendingId);
    if (tab) this._failed(tab);
  }

  _goToPage(tab, page) {
    tab.page = page;
    this.state.setPage(page);
    this.renderer.suppressPageTracking(300);
    this.renderer.scrollToPage(this.state.currentPage);
    this.call('Toolbar', 'updatePageUI');
  }

  // ---- what the renderer and toolbar report ----------------------------------

  /** After every load or restore of a document. */
  onDocumentLoaded() {
    const tab = this._tab(this._pendingId);
    if (tab) {
      this._pendingId = null;
      this._viewTabId = tab.id;
      // The document now lives on screen; the tab holds it again when left.
      tab._cache = null;
      tab.status = 'ready';
      this._titleFromMetadata(tab);
      const target = tab.page;
      if (target > 1 && !this.renderer.restoringTab) {
        // Until the saved page is reached, the fresh layout's page 1 is not the reader's.
        tab.seeking = true;
        this.renderer.suppressPageTracking(RESTORE_PAGE_DELAY_MS + 300);
        setTimeout(() => {
          tab.seeking = false;
          if (this.activeId === tab.id && this._viewTabId === tab.id) this._goToPage(tab, target);
        }, RESTORE_PAGE_DELAY_MS);
      }
    } else {
      // A document opened without a tab: it becomes one.
      const source = this.state.currentSlug ? { slug: this.state.currentSlug }
        : { url: typeof this.state.pdfSource === 'string' ? this.state.pdfSource : '' };
      const title = this._metadataTitle() ?? this.state.currentSlug ?? source.url;
      this._viewTabId = null;
      const created = { id: `t${++this.seq}`, title, source, page: this.state.currentPage, slug: source.slug ?? null, _cache: null, status: 'ready' };
      this.list.push(created);
      this.activeId = created.id;
      this._viewTabId = created.id;
      this._trim();
    }
    this.call('Shelf', 'refreshSaveButton');
    this._draw();
    this._persist();
    this._syncAddress(0);
  }

  onMetadata() {
    const tab = this._tab(this._viewTabId);
    if (tab && this._titleFromMetadata(tab)) {
      this._draw();
      this._persist();
    }
  }

  onPageChange() {
    const tab = this._tab(this._viewTabId);
    if (!tab || tab.seeking || tab.id !== this.activeId || tab.page === this.state.currentPage) return;
    tab.page = this.state.currentPage;
    this._persist();
    this._syncAddress(ADDRESS_DELAY_MS);
  }

  _metadataTitle() {
    const title = this.state.pdfMetadata?.Title;
    return typeof title === 'string' && title.trim() ? title.trim() : null;
  }

  _titleFromMetadata(tab) {
    const title = this._metadataTitle();
    if (!title || title === tab.title) return false;
    tab.title = title;
    return true;
  }

  _syncAddress(delay) {
    clearTimeout(this._addressTimer);
    this._addressTimer = setTimeout(() => {
      const tab = this._tab(this._viewTabId);
      if (!tab || tab.id !== this.activeId) return;
      if (typeof this.win.Features?._syncUrlPage === 'function') this.win.Features._syncUrlPage();
      else writeAddress(tab.source, tab.page, this.win);
    }, delay);
  }

  // ---- closing and order -----------------------------------------------------

  close(id) {
    const index = this.list.findIndex((t) => t.id === id);
    if (index < 0) return;
    const tab = this.list[index];
    const wasActive = tab.id === this.activeId;
    if (wasActive) {
      this._loadToken++;
      const onScreen = this._viewTabId === tab.id || this._pendingId === tab.id ? this.state.pdfDocument : null;
      this.renderer._beginLoad();
      this.renderer._reset();
      if (onScreen) {
        Promise.resolve().then(() => onScreen.destroy())
          .catch((error) => console.warn('Tabs: could not release the closed book:', error));
      }
      this._release(tab);
      this._viewTabId = null;
      this._pendingId = null;
    } else {
      this._release(tab);
    }
    this.list.splice(index, 1);
    if (!wasActive) {
      this._draw();
      this._persist();
      return;
    }
    const next = this.list[index - 1] ?? this.list[0] ?? null;
    if (!next) {
      this.activeId = null;
      this._draw();
      this._endSession();
      this.leave();
      return;
    }
    this.activeId = next.id;
    this._evict();
    this._draw();
    this._persist();
    this._load(next);
  }

  /** The ✕ button: every tab goes and the session ends. */
  closeAll() {
    this._loadToken++;
    const onScreen = this.state.pdfDocument;
    this.renderer._beginLoad();
    this.renderer._reset();
    for (const tab of this.list) this._release(tab);
    onScreen?.destroy?.()?.catch?.((error) => console.warn('Tabs: could not release the closed book:', error));
    this.list = [];
    this.activeId = null;
    this._viewTabId = null;
    this._pendingId = null;
    this._draw();
    this._endSession();
    this.leave();
  }

  /** Moves a tab to another place in the strip. */
  move(id, index) {
    const from = this.list.findIndex((t) => t.id === id);
    if (from < 0 || !Number.isInteger(index)) return;
    const to = Math.max(0, Math.min(index, this.list.length - 1));
    if (from === to) return;
    const [tab] = this.list.splice(from, 1);
    this.list.splice(to, 0, tab);
    this._draw();
    this._persist();
  }

  // ---- for the tests, the benchmark and the gallery ------------------------

  /** Tabs as plain values: id, title, page, source, status, warm, drawn canvases. */
  snapshot() {
    return this.list.map((t) => ({
      id: t.id, title: t.title, page: t.page, source: { ...t.source }, status: t.status,
      active: t.id === this.activeId, onScreen: t.id === this._viewTabId,
      warm: Boolean(t._cache?.pdfDocument),
      canvases: [...(t._cache?.pages?.cache?.values() ?? [])].filter((e) => e.canvas).length,
    }));
  }
}
