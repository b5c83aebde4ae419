// Outline destinations to 1-based page numbers. Destinations come from the
// file (or from whoever calls renderOutline), so every shape is checked and
// every failure is an answer: null.

const isPageRef = (v) => v && typeof v === 'object' && Number.isInteger(v.num) && Number.isInteger(v.gen);

/**
 * @param {{getDestination?: Function, getPageIndex?: Function}} doc
 * @param {unknown} dest a named destination, or an explicit array whose first
 *   element is a page reference or a zero-based page index
 * @returns {Promise<number|null>}
 */
export async function resolveDestinationPage(doc, dest) {
  try {
    let explicit = dest;
    if (typeof dest === 'string') explicit = await doc.getDestination(dest);
    if (!Array.isArray(explicit)) return null;
    const [target] = explicit;
    if (Number.isInteger(target) && target >= 0) return target + 1;
    if (isPageRef(target)) return (await doc.getPageIndex(target)) + 1;
    return null;
  } catch {
    return null;
  }
}

/** The page of a destination that needs no call into the document, else undefined. */
export function immediateDestinationPage(dest) {
  if (Array.isArray(dest) && Number.isInteger(dest[0]) && dest[0] >= 0) return dest[0] + 1;
  if (!Array.isArray(dest) || !isPageRef(dest[0])) return typeof dest === 'string' ? undefined : null;
  return undefined;
}
