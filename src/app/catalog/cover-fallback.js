// The cover chain of rows and cards: primary cover, then the server's cover,
// then the generated title cover, never looping.
import { generateTitleCover } from './title-cover.js';

/** The next address for an image that failed to load, or null when none remains. */
export function nextCoverSource(failed, primary, server) {
  if (failed.startsWith('data:')) return null;
  if (primary && server && failed !== server) return server;
  return 'title';
}

export function onCoverError(event) {
  const img = event.target;
  if (!img || img.tagName !== 'IMG' || !img.hasAttribute('data-cover-title')) return;
  const failed = img.getAttribute('src') || '';
  const next = nextCoverSource(failed, img.getAttribute('data-primary-cover') || '', img.getAttribute('data-server-cover') || '');
  if (!next) return;
  img.src = next === 'title'
    ? generateTitleCover(img.getAttribute('data-cover-title') || '', img.getAttribute('data-cover-author') || '')
    : next;
}

let installed = false;

/** Image errors do not bubble: one capturing listener serves every list. */
export function installCoverFallback(doc = globalThis.document) {
  if (installed || !doc) return;
  installed = true;
  doc.addEventListener('error', onCoverError, true);
}
