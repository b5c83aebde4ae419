// Draws the icon placeholders (`<i data-lucide>`) below a root with the icon
// library, for lists that add rows page by page. The library's own pass
// matches every `[data-lucide]` below its root, and the icons it has drawn
// keep that attribute, so each new page redrew every icon of the pages
// before it (eight per book row). Only placeholders are drawn here, and each
// distinct placeholder is drawn by the library once, then copied; markup
// about to be inserted can carry the drawings already, so the parser builds
// them with the rest instead of one replacement per icon afterwards.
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

// A bare placeholder as the row builders write it; nothing a reader typed
// reaches markup unescaped, so this exact text comes only from them.
const BARE_PLACEHOLDER = /<i data-lucide="([a-z0-9-]+)"><\/i>/g;

/**
 * `html` with every bare placeholder replaced by the library's drawing of it;
 * placeholders it cannot draw stay for drawIconPlaceholders.
 * @param {string} html
 * @param {Record<string, string|number>} [attrs] as for drawIconPlaceholders
 */
export function withIconsDrawn(html, attrs = {}) {
  const lucide = library();
  const doc = globalThis.document;
  if (!lucide || !doc) return html;
  const attrsKey = JSON.stringify(attrs);
  const markup = new Map();
  return html.replace(BARE_PLACEHOLDER, (placeholderHtml) => {
    let drawn = markup.get(placeholderHtml);
    if (drawn === undefined) {
      const template = doc.createElement('template');
      template.innerHTML = placeholderHtml;
      const copy = drawnCopy(lucide, template.content.firstElementChild, attrs, attrsKey);
      drawn = copy ? copy.outerHTML : placeholderHtml;
      markup.set(placeholderHtml, drawn);
    }
    return drawn;
  });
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
