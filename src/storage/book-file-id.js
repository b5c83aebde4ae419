// Book ids as the host's book store accepts them. Catalogue ids ("123",
// "123_v2") pass through unchanged. Ids of files the user adds from the device
// (file name + "_" + size) may hold spaces, Arabic letters or anything else a
// file name can; the store refuses those, so they are mapped to "u-" followed by
// the base64url form of their UTF-8 bytes. An id that itself starts with "u-" is
// mapped too, so the mapping stays reversible and listing the directory gives
// back the page's own ids.

const PLAIN_ID = /^[A-Za-z0-9._-]{1,128}$/;
const ENCODED_PREFIX = 'u-';
const MAX_STORE_ID_LENGTH = 128;

function toBase64Url(bytes) {
  let binary = '';
  for (const b of bytes) binary += String.fromCharCode(b);
  return btoa(binary).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
}

function fromBase64Url(text) {
  if (!/^[A-Za-z0-9_-]*$/.test(text)) return null;
  try {
    const binary = atob(text.replace(/-/g, '+').replace(/_/g, '/'));
    return Uint8Array.from(binary, (c) => c.charCodeAt(0));
  } catch {
    return null;
  }
}

/** Whether the store takes this id as it is. */
export function isPlainBookId(id) {
  return PLAIN_ID.test(id) && id !== '.' && id !== '..' && !id.startsWith(ENCODED_PREFIX);
}

/**
 * The store's id for a page id. Throws for an id whose mapped form would pass
 * the store's 128-character limit (a file name of about 90 bytes or more).
 */
export function toStoreId(id) {
  const text = String(id);
  if (isPlainBookId(text)) return text;
  const mapped = ENCODED_PREFIX + toBase64Url(new TextEncoder().encode(text));
  if (mapped.length > MAX_STORE_ID_LENGTH) {
    throw new Error(`book id too long for the book store (${text.length} characters): ${text.slice(0, 40)}…`);
  }
  return mapped;
}

/** The page id for a store id (the inverse of toStoreId). */
export function fromStoreId(storeId) {
  const text = String(storeId);
  if (!text.startsWith(ENCODED_PREFIX)) return text;
  const bytes = fromBase64Url(text.slice(ENCODED_PREFIX.length));
  if (!bytes) return text;
  try {
    const id = new TextDecoder('utf-8', { fatal: true }).decode(bytes);
    // Only a canonical encoding decodes; anything else is some other file.
    return toStoreId(id) === text ? id : text;
  } catch {
    return text;
  }
}
