// The per-book values of one book key: bookmarks, notes, drawn annotations and
// the last page. Reads go through the defensive parsers; writes answer whether
// storage kept the value, so a caller can say so when it did not (storage
// full): a failed write leaves the stored value as it was.
import { BOOK_KEY_PREFIXES, readKey, removeKey, tryWriteKey } from '../reader-storage.js';
import { parseAnnotations, parseBookmarks, parseJson, parseNotes, parsePosition } from './stored-values.js';

export function createBookData(bookKey) {
  const key = (prefix) => prefix + bookKey;
  const writeJson = (prefix, value) => tryWriteKey(key(prefix), JSON.stringify(value));
  return {
    bookKey,
    bookmarks: () => parseBookmarks(parseJson(readKey(key(BOOK_KEY_PREFIXES.bookmarks)))),
    saveBookmarks: (pages) => writeJson(BOOK_KEY_PREFIXES.bookmarks, pages),
    notes: () => parseNotes(parseJson(readKey(key(BOOK_KEY_PREFIXES.notes)))),
    saveNotes: (notes) => writeJson(BOOK_KEY_PREFIXES.notes, notes),
    annotations: () => parseAnnotations(parseJson(readKey(key(BOOK_KEY_PREFIXES.annotations)))),
    /** An empty store removes the key. */
    saveAnnotations(store) {
      if (!Object.keys(store).length) { removeKey(key(BOOK_KEY_PREFIXES.annotations)); return true; }
      return writeJson(BOOK_KEY_PREFIXES.annotations, store);
    },
    position: () => parsePosition(readKey(key(BOOK_KEY_PREFIXES.position))),
    savePosition: (page) => tryWriteKey(key(BOOK_KEY_PREFIXES.position), String(page)),
  };
}
