// What the reader was asked to open, read from its address.
import { parseReaderUrl, queryPage } from './reader-url.js';

export function readerIntent(location = globalThis.location) {
  const query = new URLSearchParams(location.search);
  const parsed = parseReaderUrl(location);
  if (parsed?.slug) {
    return { slug: parsed.slug, volume: query.get('volume') ?? query.get('v') ?? null, page: parsed.page ?? 0, title: query.get('title') ?? null, mode: parsed.mode };
  }
  const saved = query.get('opfs') ?? query.get('local');
  if (saved) return { opfs: saved, page: queryPage(query) };
  const url = query.get('pdf') ?? query.get('file');
  if (url) return { url, page: queryPage(query) };
  return null;
}
