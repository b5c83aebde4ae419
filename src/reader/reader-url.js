// The reader URL contract: how the main page names a book for the reader and
// how the reader reads its address back. The desktop build has no server for
// arbitrary paths, so it always writes the query form.
import { transliterateSlug } from '../shared/slug.js';
import { BUILD_PLATFORM } from '../shared/build-constants.js';

/** The reader's side of the slug: transliteration only (no id prefix). */
export const toEnglishSlug = transliterateSlug;

export const READER_DOC = BUILD_PLATFORM === 'mobile' ? '/vlereader/index.html' : '/vlereader/';
const SHELL_BUILD = BUILD_PLATFORM !== 'web';
const PATH_FORM = /^\/vlereader\/([^/]+)(?:\/(?:page\/)?(\d+))?\/?$/;

/**
 * The book named by a reader address, or null.
 * @param {{pathname: string, search: string}} location
 * @returns {{slug: string, page: number|null, mode: 'path'|'query'}|null}
 */
export function parseReaderUrl(location = globalThis.location) {
  try {
    const match = PATH_FORM.exec(location.pathname);
    if (match && match[1] !== 'index.html') {
      return { slug: decodeURIComponent(match[1]), page: match[2] ? Number(match[2]) : null, mode: 'path' };
    }
    const query = new URLSearchParams(location.search);
    const slug = query.get('slug');
    if (slug) return { slug, page: queryPage(query, null), mode: 'query' };
    return null;
  } catch {
    return null;
  }
}

/** The integer `page` parameter, or `fallback` when absent or not a number. */
export function queryPage(query, fallback = 0) {
  const n = parseInt(query.get('page') ?? '', 10);
  return Number.isFinite(n) ? n : fallback;
}

/**
 * A reader address for a book of the public library.
 * @param {string} slug
 * @param {{page?: number, volume?: number|string, absolute?: boolean, title?: string}} [options]
 */
export function buildReaderUrl(slug, { page, volume, absolute = true, title } = {}, { origin = globalThis.location?.origin ?? '', shell = SHELL_BUILD } = {}) {
  const prefix = absolute ? origin : '';
  const given = (v) => v !== undefined && v !== null && v !== '';
  if (shell) {
    let url = `${prefix}${READER_DOC}?slug=${encodeURIComponent(slug)}`;
    if (given(page)) url += `&page=${encodeURIComponent(page)}`;
    if (given(volume)) url += `&volume=${encodeURIComponent(volume)}`;
    if (given(title)) url += `&title=${encodeURIComponent(title)}`;
    return url;
  }
  let url = `${prefix}/vlereader/${encodeURIComponent(slug)}`;
  if (given(page)) url += `/${encodeURIComponent(page)}`;
  if (given(volume)) url += `?volume=${encodeURIComponent(volume)}`;
  return url;
}

/** A saved book's reader address. */
export function savedBookReaderUrl(bookId) {
  return `${READER_DOC}?opfs=${encodeURIComponent(bookId)}`;
}
