// The address bar follows the active tab, so a reload shows the book being
// read and not the one the reader was first opened with. The entry is
// replaced, never pushed.

/** The reader address of a tab's source at a page. */
export function tabAddress(source, page, pathname = '/vlereader/') {
  const doc = pathname.endsWith('/vlereader/index.html') ? pathname : '/vlereader/';
  const enc = encodeURIComponent;
  const at = Number.isInteger(page) && page > 0 ? `&page=${page}` : '';
  if (source?.slug) return `${doc}?slug=${enc(source.slug)}${at}${source.volume ? `&volume=${enc(source.volume)}` : ''}`;
  if (source?.opfs) return `${doc}?opfs=${enc(source.opfs)}${at}`;
  if (source?.url) return `${doc}?pdf=${enc(source.url)}${at}`;
  return doc;
}

export function writeAddress(source, page, win = globalThis.window) {
  try {
    const next = tabAddress(source, page, win.location.pathname);
    if (next !== win.location.pathname + win.location.search) win.history.replaceState(win.history.state, '', next);
  } catch (error) {
    console.warn('vlereader: the address could not be updated:', error);
  }
}
