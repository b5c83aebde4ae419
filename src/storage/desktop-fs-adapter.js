// The persistent tier of the desktop build: book files in the host's book
// directory. Streamed downloads, whole-file reads, deletion and the reader's
// range source go through the book-store commands; saving a blob already in
// memory, listing and clearing go through the host's file-system facility,
// which the host confines to that directory.
import * as hostBridge from '../shared/host-bridge.js';
import { fromStoreId, toStoreId } from './book-file-id.js';
import { StorageAdapter, errorText, toBytes, toPdfBlob } from './storage-adapter.js';

export const BOOK_DIR = 'safhar-books';
export const PIECE_BYTES = 8 * 1024 * 1024;

// What interrupted writes leave behind: partial downloads and the temporary
// files of whole-file writes (the host adds ".tmp-" and 12 hex digits).
const LEFTOVER = /\.pdf\.part$|\.tmp-[0-9a-f]{12}$/;

const MISSING_FILE = /no such file|not found|cannot find|os error 2(?!\d)/i;

export class DesktopFSAdapter extends StorageAdapter {
  /**
   * @param {{ bridge?: object, fetch?: typeof fetch }} [options] the host
   *   bridge module (tests pass a stand-in) and the fetch used for downloads.
   */
  constructor({ bridge = hostBridge, fetch: fetchFn } = {}) {
    super();
    this.bridge = bridge;
    this.fetch = fetchFn || ((...args) => globalThis.fetch(...args));
    this.ready = false;
    this.baseDir = null;
  }

  get fs() { return this.bridge.fs; }

  _canInvoke() { return this.ready && this.bridge.hasInvoke(); }

  _bookPath(id) { return `${BOOK_DIR}/${toStoreId(id)}.pdf`; }

  async init() {
    const fs = this.fs;
    const canWrite = fs && (typeof fs.writeFile === 'function' || typeof fs.writeBinaryFile === 'function');
    if (!canWrite) {
      console.warn('DesktopFSAdapter: the file-system facility offers no file write');
      return false;
    }
    const base = (fs.BaseDirectory || this.bridge.BaseDirectory || {}).AppData;
    if (!base) {
      console.warn('DesktopFSAdapter: the file-system facility names no app-data base directory; refusing to guess a path');
      return false;
    }
    this.baseDir = base;
    try { await fs.mkdir(BOOK_DIR, { baseDir: base, recursive: true }); } catch { /* listed below */ }
    try {
      await fs.readDir(BOOK_DIR, { baseDir: base });
    } catch (err) {
      console.error('DesktopFSAdapter: book directory unusable:', errorText(err));
      return false;
    }
    this.ready = true;
    return true;
  }

  /**
   * Saves a file already in memory. Up to one piece it is one whole-file
   * write; anything larger (a device PDF, a cached book) goes through the
   * book store's pieces like a download, since the host takes no single body
   * above 64 MiB, and only one piece is ever copied out of the blob at a time.
   */
  async save(id, data) {
    if (!this.ready) return false;
    try {
      const blob = await toPdfBlob(data);
      if (!blob) return false;
      if (blob.size > PIECE_BYTES && this.bridge.hasInvoke()) return await this._saveInPieces(id, blob);
      const bytes = new Uint8Array(await blob.arrayBuffer());
      const write = this.fs.writeFile || this.fs.writeBinaryFile;
      await write.call(this.fs, this._bookPath(id), bytes, { baseDir: this.baseDir });
      return true;
    } catch (err) {
      console.error('DesktopFSAdapter: save failed:', errorText(err));
      return false;
    }
  }

  async _saveInPieces(id, blob) {
    const storeId = toStoreId(id);
    try {
      let committed = 0;
      while (committed < blob.size) {
        const piece = new Uint8Array(await blob.slice(committed, committed + PIECE_BYTES).arrayBuffer());
        committed = Number(await this.bridge.invoke('book_write_part', piece, {
          headers: { 'x-book-id': storeId, 'x-book-offset': String(committed) },
        }));
      }
      await this.bridge.invoke('book_commit_part', { id: storeId });
      return true;
    } catch (err) {
      try { await this.bridge.invoke('book_discard_part', { id: storeId }); } catch { /* reported below */ }
      throw err;
    }
  }

  async get(id) {
    if (!this._canInvoke()) return null;
    try {
      const bytes = toBytes(await this.bridge.invoke('book_read', { id: toStoreId(id) }));
      return new Blob([bytes], { type: 'application/pdf' });
    } catch (err) {
      const text = errorText(err);
      if (!MISSING_FILE.test(text)) console.error(`DesktopFSAdapter: read failed for ${id}:`, text);
      return null;
    }
  }

  async remove(id) {
    if (!this._canInvoke()) return false;
    try {
      return Boolean(await this.bridge.invoke('book_delete', { id: toStoreId(id) }));
    } catch (err) {
      console.error(`DesktopFSAdapter: delete failed for ${id}:`, errorText(err));
      return false;
    }
  }

  async exists(id) {
    if (!this._canInvoke()) return false;
    try {
      return Boolean(await this.bridge.invoke('book_exists', { id: toStoreId(id) }));
    } catch (err) {
      console.error(`DesktopFSAdapter: exists failed for ${id}:`, errorText(err));
      return false;
    }
  }

  /** Page ids of the saved books; a listing failure propagates. */
  async listFiles() {
    const names = await this._listNames();
    return names.map((storeId) => fromStoreId(storeId));
  }

  async _listNames() {
    const entries = await this.fs.readDir(BOOK_DIR, { baseDir: this.baseDir });
    const names = [];
    for (const entry of entries || []) {
      const name = typeof entry === 'string' ? entry : entry && entry.name;
      if (typeof name === 'string' && name.endsWith('.pdf')) names.push(name.slice(0, -4));
    }
    return names;
  }

  async recoverMetadata() { return null; }

  /**
   * Files and bytes of the book directory as the host sees them. Sizes are
   * asked once per file name (a saved book is never rewritten in place) and
   * a few at a time, on the host's background pool.
   */
  async diskUsage() {
    const names = await this._listNames();
    const known = this._sizes || (this._sizes = new Map());
    for (const name of known.keys()) if (!names.includes(name)) known.delete(name);
    const missing = names.filter((name) => !known.has(name));
    const BATCH = 16;
    for (let i = 0; i < missing.length; i += BATCH) {
      await Promise.all(missing.slice(i, i + BATCH).map(async (name) => {
        try {
          const size = await this.bridge.invoke('book_size', { id: name });
          known.set(name, Number(size) || 0);
        } catch {
          // A file gone between the listing and the question counts as nothing.
        }
      }));
    }
    let bytes = 0;
    for (const name of names) bytes += known.get(name) || 0;
    return { files: names.length, bytes };
  }

  async clearAll() {
    if (!this.ready || typeof this.fs.remove !== 'function') return false;
    try {
      const entries = await this.fs.readDir(BOOK_DIR, { baseDir: this.baseDir });
      const names = (entries || []).map((e) => (typeof e === 'string' ? e : e && e.name))
        .filter((name) => typeof name === 'string' && (name.endsWith('.pdf') || LEFTOVER.test(name)));
      for (const name of names) {
        try { await this.fs.remove(`${BOOK_DIR}/${name}`, { baseDir: this.baseDir }); } catch { /* next */ }
      }
      return true;
    } catch (err) {
      console.error('DesktopFSAdapter: clearAll failed:', errorText(err));
      return false;
    }
  }

  canSaveFromUrl() { return this._canInvoke(); }

  /**
   * Streams a download into the book store in pieces of 8 MiB, strictly one
   * after another, so neither side ever holds the whole book. Answers the
   * saved size, or 0 after discarding the partial file.
   */
  async saveFromUrl(id, url, onProgress, { signal } = {}) {
    if (!this._canInvoke()) return 0;
    const fetchedByHost = await this._downloadInHost(id, url, onProgress, signal);
    if (fetchedByHost !== null) return fetchedByHost;
    return this._streamThroughPage(id, url, onProgress, signal);
  }

  /**
   * The host fetches the book itself and streams it into the store: uploading
   * it from the page in pieces costs more than the download. Answers the saved
   * size, 0 after a failure (the host discarded the partial file), or null when
   * the host does not fetch from this address (the page then streams it).
   */
  async _downloadInHost(id, url, onProgress, signal) {
    let storeId;
    try { storeId = toStoreId(id); } catch { return null; }
    if (signal && signal.aborted) return 0;
    let settled = false;
    let unlisten = null;
    try {
      if (this.bridge.event && typeof this.bridge.event.listen === 'function') {
        unlisten = await this.bridge.event.listen('book-download-progress', (message) => {
          const p = message && message.payload;
          if (settled || !p || p.id !== storeId || typeof onProgress !== 'function') return;
          try { onProgress(Number(p.received) || 0, Number(p.total) || 0); } catch { /* a progress display never stops a save */ }
        });
      }
    } catch { /* progress is a nicety; the download still runs */ }
    // A cancel can arrive before the host has registered the download: ask again until it has, or has ended.
    const cancel = async () => {
      while (!settled) {
        const stopped = await this.bridge.invoke('book_download_cancel', { id: storeId }).catch(() => false);
        if (stopped || settled) return;
        await new Promise((resolve) => setTimeout(resolve, 50));
      }
    };
    if (signal) signal.addEventListener('abort', cancel, { once: true });
    try {
      return Number(await this.bridge.invoke('book_download', { id: storeId, url }));
    } catch (err) {
      const text = errorText(err);
      if (/^download refused/.test(text)) return null;
      if (!(signal && signal.aborted)) console.error(`DesktopFSAdapter: download failed for ${id}:`, text);
      return 0;
    } finally {
      settled = true;
      if (signal) signal.removeEventListener('abort', cancel);
      if (typeof unlisten === 'function') unlisten();
    }
  }

  async _streamThroughPage(id, url, onProgress, signal) {
    let storeId;
    try {
      storeId = toStoreId(id);
      const response = await this.fetch(url, signal ? { signal } : undefined);
      if (response.status < 200 || response.status > 299) throw new Error(`HTTP ${response.status}`);
      if (!response.body || typeof response.body.getReader !== 'function') throw new Error('response has no body stream');
      const declared = Number(response.headers && response.headers.get && response.headers.get('content-length'));
      const total = Number.isFinite(declared) ? declared : 0;

      let committed = 0;
      let pending = [];
      let pendingBytes = 0;
      const flush = async () => {
        if (pendingBytes === 0) return;
        const piece = new Uint8Array(pendingBytes);
        let at = 0;
        for (const chunk of pending) { piece.set(chunk, at); at += chunk.byteLength; }
        pending = [];
        pendingBytes = 0;
        const answer = await this.bridge.invoke('book_write_part', piece, {
          headers: { 'x-book-id': storeId, 'x-book-offset': String(committed) },
        });
        committed = Number(answer);
      };

      const reader = response.body.getReader();
      for (;;) {
        const { done, value } = await reader.read();
        if (done) break;
        const chunk = toBytes(value);
        pending.push(chunk);
        pendingBytes += chunk.byteLength;
        if (pendingBytes >= PIECE_BYTES) await flush();
        if (typeof onProgress === 'function') {
          try { onProgress(committed + pendingBytes, total); } catch { /* a progress display never stops a save */ }
        }
      }
      await flush();
      if (committed === 0) throw new Error('download produced an empty file');
      return Number(await this.bridge.invoke('book_commit_part', { id: storeId }));
    } catch (err) {
      console.error(`DesktopFSAdapter: download failed for ${id}:`, errorText(err));
      if (storeId) {
        try {
          await this.bridge.invoke('book_discard_part', { id: storeId });
        } catch (discardErr) {
          console.error(`DesktopFSAdapter: partial download for ${id} not removed:`, errorText(discardErr));
        }
      }
      return 0;
    }
  }

  /** {length, read(begin, end)} over a saved book, or null; a size failure propagates. */
  async getRangeSource(id) {
    if (!this._canInvoke()) return null;
    let storeId;
    try { storeId = toStoreId(id); } catch { return null; } // such an id can never have been saved
    const size = await this.bridge.invoke('book_size', { id: storeId });
    if (size == null || Number(size) === 0) return null;
    const bridge = this.bridge;
    return {
      length: Number(size),
      async read(begin, end) {
        return toBytes(await bridge.invoke('book_read_range', { id: storeId, start: begin, end }));
      },
    };
  }
}
