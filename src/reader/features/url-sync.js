// The page number written back into the address bar. The entry is replaced,
// never pushed; the slug written is the one that resolved the book.

/**
 * @param {{slug?: string|null, volume?: string|null, opfs?: string|null, url?: string|null, slugForm?: 'path'|'query'}|null} book
 * @param {number} page
 * @param {string} pathname the current path
 */
export function featureAddress(book, page, pathname) {
  const readerDoc = pathname.endsWith('/vlereader/index.html') ? pathname : '/vlereader/';
  const enc = encodeURIComponent;
  const n = Number.isInteger(page) && page > 0 ? page : 1;
  if (book?.slug) {
    const volume = book.volume ? String(book.volume) : '';
    if (book.slugForm === 'path') return `/vlereader/${enc(book.slug)}/${n}${volume ? `?volume=${enc(volume)}` : ''}`;
    return `${readerDoc}?slug=${enc(book.slug)}&page=${n}${volume ? `&volume=${enc(volume)}` : ''}`;
  }
  if (book?.opfs) return `${readerDoc}?opfs=${enc(book.opfs)}&page=${n}`;
  if (book?.url) return `${readerDoc}?pdf=${enc(book.url)}&page=${n}`;
  return readerDoc;
}

export function writeFeatureAddress(book, page, win = globalThis.window) {
  try {
    const next = featureAddress(book, page, win.location.pathname);
    if (next !== win.location.pathname + win.location.search) win.history.replaceState(win.history.state, '', next);
  } catch (error) {
    console.warn('vlereader: the address could not be updated:', error);
  }
}
