// Draws the icon placeholders (`<i data-lucide>`) below a root with the icon
// library, for lists that add rows page by page. The library's own pass
// matches every `[data-lucide]` below its root, and the icons it has drawn
// keep that attribute, so each new page redrew every icon of the pages
// before it (eight per book row). Only placeholders are drawn here, and each
// distinct placeholder is drawn by the library once, then copied.
const drawnCopies = new Map();
const MAX_COPIES = 200;

function library() {
  const lucide = globalThis.window && globalThis.window.lucide;
  return lucide && typeof lucide.createIcons === 'function' ? lucide : null;
}

/** The library's drawing of a placeholder like `placeholder`, made once per markup and attributes. */
function drawnCopy(lucide, placeholder, attrs, attrsKey) {
  const key = attrsKey + placeholder.outerHTML;
  let copy = drawnCopies.get(key);
  if (copy === undefined) {
    const holder = placeholder.ownerDocument.createElement('div');
    holder.append(placeholder.cloneNode(false));
    lucide.createIcons({ icons: lucide.icons, root: holder, attrs });
    copy = holder.firstElementChild && holder.firstElementChild.tagName.toLowerCase() === 'svg' ? holder.firstElementChild : null;
    if (drawnCopies.size >= MAX_COPIES) drawnCopies.clear();
    drawnCopies.set(key, copy);
  }
  return copy;
}

/**
 * Replaces every undrawn icon below `root` with its drawing; icons already
 * drawn stay as they are.
 * @param {ParentNode} root
 * @param {Record<string, string|number>} [attrs] attributes every icon gets, as the library takes them
 */
export function drawIconPlaceholders(root, attrs = {}) {
  const lucide = library();
  if (!root || !lucide) return;
  const attrsKey = JSON.stringify(attrs);
  for (const placeholder of root.querySelectorAll('i[data-lucide]')) {
    // An unknown name stays a placeholder; the library said so on its first drawing.
    const copy = drawnCopy(lucide, placeholder, attrs, attrsKey);
    if (copy) placeholder.replaceWith(copy.cloneNode(true));
  }
}
