// `Shelf`: the saved books, listed inside the reader. A row opens its book (or
// its one saved volume) in a tab; the delete button asks in the row itself and
// removes exactly that stored file. Rendered afresh on every opening and
// after every deletion, so it always shows what the store holds.
import { readyStorageManager } from '../book-sources.js';
import { nativeStore } from './save-button.js';

const present = (value) => typeof value === 'string' && value.trim() !== '';

export class ReaderShelf {
  /**
   * @param {{ doc: Document, win: Window, RL: object, toast: (message: string, type?: string) => void,
   *   openSaved: (id: string, title: string) => void, refreshSaveButton: () => void }} deps
   */
  constructor({ doc, win, RL, toast, openSaved, refreshSaveButton }) {
    this.doc = doc;
    this.win = win;
    this.RL = RL;
    this.toast = toast;
    this._openSaved = openSaved;
    this._refreshSaveButton = refreshSaveButton;
    this._renderGeneration = 0;
  }

  _el(id) { return this.doc.getElementById(id); }

  /** The tab manager calls this whenever the book on screen changes. */
  refreshSaveButton() { this._refreshSaveButton(); }

  init() {
    const overlay = this._el('shelf-overlay');
    if (!overlay) return;
    this._el('btn-shelf-close')?.addEventListener('click', () => this.close());
    overlay.addEventListener('click', (event) => { if (event.target === overlay) this.close(); });
    this.doc.addEventListener('keydown', (event) => { if (event.key === 'Escape' && !overlay.hidden) this.close(); });
    this._el('shelf-list')?.addEventListener('click', (event) => this._onClick(event));
  }

  open() {
    const overlay = this._el('shelf-overlay');
    if (!overlay) return;
    overlay.hidden = false;
    this.render();
  }

  close() {
    const overlay = this._el('shelf-overlay');
    if (overlay) overlay.hidden = true;
  }

  /** The rows the store holds: one per book, one per saved volume of a work. */
  async _rows() {
    // Until the manager has started, it cannot say whether it has a native store.
    await readyStorageManager(this.win);
    const native = nativeStore(this.win);
    if (native) {
      // Right after start the index may not yet know a book found on disk.
      await native.reconciliation;
      const books = await native.listOfflineBooks();
      return books.flatMap((book) => {
        const title = present(book.title) ? book.title : String(book.bookId);
        const author = present(book.author) ? book.author : '';
        const volumes = Array.isArray(book.savedVolumeNumbers) ? book.savedVolumeNumbers : [];
        if (!volumes.length) return [{ id: String(book.bookId), title, author }];
        return volumes.map((n) => ({ id: `${book.bookId}_v${n}`, title: this._volumeTitle(title, n), author }));
      });
    }
    const store = this.win.opfsStorage;
    if (!store?.getAllBookMeta) return null;
    const all = (await store.getAllBookMeta()) ?? [];
    return all.filter((meta) => meta && (typeof meta.id === 'string' || typeof meta.id === 'number')).map((meta) => {
      const title = present(meta.title) ? meta.title : String(meta.id);
      const volume = meta.isMultiVolume && meta.volumeNumber != null ? meta.volumeNumber : null;
      return { id: String(meta.id), title: volume === null ? title : this._volumeTitle(title, volume), author: present(meta.author) ? meta.author : '' };
    });
  }

  _volumeTitle(title, n) { return `${title} — ${this.RL.t('volumeLabel')} ${n}`; }

  async render() {
    const list = this._el('shelf-list');
    if (!list) return;
    const generation = ++this._renderGeneration;
    list.replaceChildren(this._line('…'));
    let rows;
    try {
      rows = await this._rows();
    } catch (error) {
      if (generation !== this._renderGeneration) return;
      console.warn('vlereader: offline shelf failed to load:', error?.message ?? error);
      list.replaceChildren(this._line(this.RL.t('offlineError')));
      return;
    }
    if (generation !== this._renderGeneration) return;
    if (rows === null) { list.replaceChildren(this._line(this.RL.t('offlineUnavailable'))); return; }
    if (!rows.length) { list.replaceChildren(this._line(this.RL.t('offlineEmpty'))); return; }
    list.replaceChildren(...rows.map((row) => this._row(row)));
  }

  _line(text) {
    const line = this.doc.createElement('p');
    line.className = 'vl-shelf-status';
    line.textContent = text;
    return line;
  }

  _row({ id, title, author }) {
    const row = this.doc.createElement('div');
    row.className = 'vl-shelf-row';
    row.dataset.id = id;
    row.dataset.title = title;
    const open = this.doc.createElement('button');
    open.type = 'button';
    open.className = 'vl-shelf-open';
    const name = this.doc.createElement('span');
    name.className = 'vl-shelf-name';
    name.textContent = title;
    open.append(name);
    if (author) {
      const by = this.doc.createElement('span');
      by.className = 'vl-shelf-author';
      by.textContent = author;
      open.append(by);
    }
    const remove = this.doc.createElement('button');
    remove.type = 'button';
    remove.className = 'vl-icon-btn vl-shelf-delete';
    remove.title = 'حذف';
    remove.setAttribute('aria-label', 'حذف');
    remove.textContent = '🗑';
    row.append(open, remove);
    return row;
  }

  /** Replaces the row's delete button with the question and its two answers. */
  _askDelete(row) {
    if (row.querySelector('.vl-shelf-confirm')) return;
    const box = this.doc.createElement('div');
    box.className = 'vl-shelf-confirm';
    box.setAttribute('role', 'alertdialog');
    const question = this.doc.createElement('span');
    question.textContent = this.RL.t('offlineConfirmDelete');
    const yes = this.doc.createElement('button');
    yes.type = 'button';
    yes.className = 'vl-text-btn vl-shelf-confirm-yes';
    yes.textContent = 'حذف';
    const no = this.doc.createElement('button');
    no.type = 'button';
    no.className = 'vl-text-btn vl-shelf-confirm-no';
    no.textContent = this.RL.t('cancel');
    box.append(question, yes, no);
    row.querySelector('.vl-shelf-delete').hidden = true;
    row.append(box);
    yes.focus({ preventScroll: true });
  }

  _onClick(event) {
    const row = event.target.closest?.('.vl-shelf-row');
    if (!row) return;
    if (event.target.closest('.vl-shelf-delete')) { this._askDelete(row); return; }
    if (event.target.closest('.vl-shelf-confirm-no')) {
      row.querySelector('.vl-shelf-confirm')?.remove();
      row.querySelector('.vl-shelf-delete').hidden = false;
      return;
    }
    if (event.target.closest('.vl-shelf-confirm-yes')) { this._delete(row.dataset.id); return; }
    if (event.target.closest('.vl-shelf-open')) {
      this._openSaved(row.dataset.id, row.dataset.title);
      this.close();
    }
  }

  async _delete(id) {
    let removed = false;
    try {
      await readyStorageManager(this.win);
      const native = nativeStore(this.win);
      if (native) {
        removed = await native.removeOfflineBook(id);
      } else {
        const store = this.win.opfsStorage;
        removed = Boolean(await store.deletePdf(id));
        await store.deleteBookMeta(id);
      }
      if (!removed) throw new Error('nothing was removed');
    } catch (error) {
      console.warn('vlereader: offline delete failed:', error?.message ?? error);
      this.toast(this.RL.t('offlineError'), 'error');
      this.render();
      return;
    }
    this._refreshSaveButton();
    this.toast(this.RL.t('offlineDeleted'), 'success');
    this.render();
  }
}
