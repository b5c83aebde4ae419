// `Library`: the public library inside the reader. A modal that lists books
// (30 at a time, searchable), authors and categories; an author or category
// narrows the books; a book opens in a new tab. Every list is drawn from
// text nodes, so server text never becomes markup.
//
// Answers race: a newer search or filter supersedes the request in flight
// (it is aborted, and its answer would be dropped by the generation check
// anyway), so an older answer is never drawn over a newer one. Only "load
// more" is dropped while a books request runs, since it extends what is shown.
import { fetchServerJson } from '../server-json.js';
import { authorRowName, categoryRowName, workAuthor, workCategory, workTitle } from './library-names.js';

export const PAGE = 30;
const SEARCH_DEBOUNCE_MS = 300;
const NO_RESULTS = 'لا نتائج · No results';
const BOOKS_FAILED = 'تعذّر التحميل · Load failed';
const LIST_FAILED = 'تعذّر التحميل';

export class ReaderLibrary {
  /**
   * @param {{ doc: Document, RL: object, openBook: (slug: string, title: string) => void,
   *   fetchJson?: typeof fetchServerJson, debounceMs?: number }} deps
   */
  constructor({ doc, RL, openBook, fetchJson = fetchServerJson, debounceMs = SEARCH_DEBOUNCE_MS }) {
    this.doc = doc;
    this.RL = RL;
    this._openBookInTab = openBook;
    this._fetchJson = fetchJson;
    this._debounceMs = debounceMs;
    this.mode = 'books';
    this.q = '';
    this.offset = 0;
    this.total = 0;
    this.loading = false;
    this.filter = null;
    this._generation = 0;
    this._controller = null;
    this._searchTimer = null;
    this._loadedOnce = false;
  }

  _el(id) { return this.doc.getElementById(id); }

  init() {
    const overlay = this._el('library-overlay');
    if (!overlay) return;
    this._el('btn-lib-close')?.addEventListener('click', () => this.close());
    overlay.addEventListener('click', (event) => { if (event.target === overlay) this.close(); });
    overlay.addEventListener('keydown', (event) => { if (event.key === 'Escape') this.close(); });
    this._el('vl-lib-search-input')?.addEventListener('input', (event) => this._scheduleSearch(event.target.value));
    for (const chip of overlay.querySelectorAll('[data-mode]')) {
      chip.addEventListener('click', () => this.setMode(chip.dataset.mode));
    }
    this._el('btn-lib-more')?.addEventListener('click', () => this._loadBooks(false));
    this._el('vl-lib-list')?.addEventListener('click', (event) => this._onRowClick(event));
  }

  get isOpen() { return !this._el('library-overlay')?.hidden; }

  open() {
    const overlay = this._el('library-overlay');
    if (!overlay) return;
    overlay.hidden = false;
    if (!this._loadedOnce) {
      this._loadedOnce = true;
      this._loadBooks(true);
    }
    this._el('vl-lib-search-input')?.focus({ preventScroll: true });
  }

  close() {
    const overlay = this._el('library-overlay');
    if (overlay) overlay.hidden = true;
  }

  setMode(mode) {
    if (!['books', 'authors', 'categories'].includes(mode)) return;
    clearTimeout(this._searchTimer);
    this.filter = null;
    this.q = '';
    const input = this._el('vl-lib-search-input');
    if (input) input.value = '';
    this._markChip(mode);
    this._showCrumb(null);
    this.mode = mode;
    if (mode === 'books') this._loadBooks(true);
    else this._loadNamedList(mode);
  }

  openBook(slug, title) {
    if (!slug) return;
    this._openBookInTab(slug, title);
    this.close();
  }

  // ---- searching and filtering ------------------------------------------------

  _scheduleSearch(text) {
    clearTimeout(this._searchTimer);
    this._searchTimer = setTimeout(() => {
      this.q = String(text).trim();
      this.mode = 'books';
      this.filter = null;
      this._markChip('books');
      this._showCrumb(null);
      this._loadBooks(true);
    }, this._debounceMs);
  }

  _applyFilter(filter) {
    this.filter = filter;
    this.mode = 'books';
    this._showCrumb(filter.label);
    this._loadBooks(true);
  }

  _markChip(mode) {
    for (const chip of this.doc.querySelectorAll('#library-overlay [data-mode]')) {
      const active = chip.dataset.mode === mode;
      chip.classList.toggle('active', active);
      chip.setAttribute('aria-pressed', String(active));
    }
  }

  _showCrumb(label) {
    const crumb = this._el('vl-lib-crumb');
    if (!crumb) return;
    crumb.hidden = !label;
    crumb.textContent = label ?? '';
  }

  // ---- loading ----------------------------------------------------------------

  /** A new list supersedes whatever is in flight. */
  _beginReplacement() {
    this._controller?.abort();
    this._controller = new AbortController();
    return { generation: ++this._generation, signal: this._controller.signal };
  }

  _booksPath() {
    let path = `/api/works?limit=${PAGE}&offset=${this.offset}`;
    if (this.q) path += `&q=${encodeURIComponent(this.q)}`;
    if (this.filter?.type === 'author') path += `&author=${encodeURIComponent(this.filter.id)}`;
    if (this.filter?.type === 'cat') path += `&cat=${encodeURIComponent(this.filter.id)}`;
    return path;
  }

  async _loadBooks(reset) {
    if (!reset && this.loading) return;
    let request;
    if (reset) {
      request = this._beginReplacement();
      this.offset = 0;
      this._showStatus('…');
      this._showMore(false);
    } else {
      request = { generation: this._generation, signal: this._controller?.signal };
    }
    this.loading = true;
    try {
      const body = await this._fetchJson(this._booksPath(), { signal: request.signal });
      if (request.generation !== this._generation) return;
      const works = Array.isArray(body.works) ? body.works.filter((w) => w && typeof w === 'object') : [];
      const total = Number(body.total);
      this.total = Number.isFinite(total) && total >= 0 ? total : this.offset + works.length;
      if (reset && !works.length) {
        this._showStatus(NO_RESULTS);
      } else {
        this._drawRows(works.map((work) => this._bookRow(work)), reset);
      }
      this.offset += works.length;
      this._showMore(works.length > 0 && this.offset < this.total);
    } catch (error) {
      if (request.generation !== this._generation) return;
      if (reset) this._showStatus(BOOKS_FAILED);
      console.warn('vlereader: library books failed to load:', error?.message ?? error);
    } finally {
      if (request.generation === this._generation) this.loading = false;
    }
  }

  async _loadNamedList(mode) {
    const request = this._beginReplacement();
    this.loading = false;
    this._showStatus('…');
    this._showMore(false);
    const path = mode === 'authors' ? '/api/authors?limit=300' : '/api/categories?limit=300';
    try {
      const body = await this._fetchJson(path, { signal: request.signal });
      if (request.generation !== this._generation) return;
      const items = (Array.isArray(body[mode]) ? body[mode] : [])
        .filter((item) => item && typeof item === 'object' && Number(item.book_count) > 0);
      if (!items.length) { this._showStatus('—'); return; }
      this._drawRows(items.map((item) => (mode === 'authors' ? this._authorRow(item) : this._categoryRow(item))), true);
    } catch (error) {
      if (request.generation !== this._generation) return;
      this._showStatus(LIST_FAILED);
      console.warn(`vlereader: library ${mode} failed to load:`, error?.message ?? error);
    }
  }

  // ---- drawing ----------------------------------------------------------------

  _showStatus(text) {
    const list = this._el('vl-lib-list');
    if (!list) return;
    const line = this.doc.createElement('p');
    line.className = 'vl-lib-status';
    line.textContent = text;
    list.replaceChildren(line);
  }

  _showMore(shown) {
    const more = this._el('vl-lib-more');
    if (more) more.hidden = !shown;
  }

  _drawRows(rows, replace) {
    const list = this._el('vl-lib-list');
    if (!list) return;
    if (replace) list.replaceChildren(...rows);
    else list.append(...rows);
  }

  _row(kind, lines, extra) {
    const row = this.doc.createElement('button');
    row.type = 'button';
    row.className = `vl-lib-row vl-lib-${kind}`;
    const text = this.doc.createElement('span');
    text.className = 'vl-lib-text';
    lines.forEach((line, i) => {
      if (!line && i > 0) return;
      const span = this.doc.createElement('span');
      span.className = i === 0 ? 'vl-lib-name' : 'vl-lib-sub';
      span.textContent = line;
      text.append(span);
    });
    row.append(text);
    if (extra) {
      const aside = this.doc.createElement('span');
      aside.className = 'vl-lib-aside';
      aside.textContent = extra;
      aside.setAttribute('aria-hidden', extra === '↗' ? 'true' : 'false');
      row.append(aside);
    }
    return row;
  }

  _bookRow(work) {
    const lang = this.RL.lang;
    const title = workTitle(work, lang);
    const sub = [workAuthor(work, lang), workCategory(work, lang)].filter(Boolean).join(' · ');
    const row = this._row('book', [title, sub], '↗');
    row.dataset.slug = typeof work.slug === 'string' ? work.slug : '';
    row.dataset.title = title;
    return row;
  }

  _authorRow(author) {
    const lang = this.RL.lang;
    const name = authorRowName(author, lang);
    const row = this._row('author', [name, typeof author.century_label === 'string' ? author.century_label : ''], String(Number(author.book_count)));
    row.dataset.filterType = 'author';
    row.dataset.filterId = String(author.author_id ?? '');
    row.dataset.label = name;
    return row;
  }

  _categoryRow(category) {
    const name = categoryRowName(category, this.RL.lang);
    const row = this._row('category', [name], String(Number(category.book_count)));
    row.dataset.filterType = 'cat';
    row.dataset.filterId = String(category.category_id ?? '');
    row.dataset.label = name;
    return row;
  }

  _onRowClick(event) {
    const row = event.target.closest?.('.vl-lib-row');
    if (!row) return;
    if (row.dataset.slug !== undefined) { this.openBook(row.dataset.slug, row.dataset.title); return; }
    if (row.dataset.filterType && row.dataset.filterId) {
      this._applyFilter({ type: row.dataset.filterType, id: row.dataset.filterId, label: row.dataset.label });
    }
  }
}
