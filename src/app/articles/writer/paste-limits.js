// Pasted HTML nested deeper than any article needs is flattened before the
// editor parses it: the browser's HTML parser alone takes seconds on a few
// hundred kilobytes of deeply nested elements. One pass over the string drops
// the tags below the depth limit and keeps their text; shallower markup is
// left exactly as it was.
const MAX_DEPTH = 48;
const VOID_ELEMENTS = new Set(['area', 'base', 'br', 'col', 'embed', 'hr', 'img', 'input', 'link', 'meta', 'source', 'track', 'wbr']);
const TAG = /<(\/?)([a-zA-Z][a-zA-Z0-9-]*)\b[^>]*>/g;

/** `html` with the tags nested deeper than `maxDepth` removed (their text stays). */
export function limitPastedHtml(html, maxDepth = MAX_DEPTH) {
  if (typeof html !== 'string') return '';
  const names = [];
  const kept = [];
  return html.replace(TAG, (tag, closing, rawName) => {
    const name = rawName.toLowerCase();
    if (VOID_ELEMENTS.has(name) || tag.endsWith('/>')) return names.length >= maxDepth ? '' : tag;
    if (closing) {
      const at = names.lastIndexOf(name);
      if (at === -1) return tag;
      const keep = kept[at];
      names.length = at;
      kept.length = at;
      return keep ? tag : '';
    }
    const keep = names.length < maxDepth;
    names.push(name);
    kept.push(keep);
    return keep ? tag : '';
  });
}
