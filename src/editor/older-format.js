// Articles written before the current editor were stored as a list of blocks
// whose texts hold inline HTML. They open in the writer converted to the
// current document format.

const ELEMENT_NODE = 1;
const TEXT_NODE = 3;

function markOf(element) {
  switch (element.tagName.toLowerCase()) {
    case 'b': case 'strong': return { type: 'bold' };
    case 'i': case 'em': return { type: 'italic' };
    case 'u': return { type: 'underline' };
    case 'a': return { type: 'link', attrs: { href: element.getAttribute('href') || '', target: '_blank' } };
    case 'span': return element.hasAttribute('lang') ? { type: 'languageMark', attrs: { lang: element.getAttribute('lang') } } : null;
    default: return null;
  }
}

function walk(nodes) {
  const out = [];
  for (const node of nodes) {
    if (node.nodeType === TEXT_NODE) {
      // The editor refuses empty text nodes.
      if (node.data) out.push({ type: 'text', text: node.data });
    } else if (node.nodeType === ELEMENT_NODE) {
      const mark = markOf(node);
      for (const child of walk(node.childNodes)) {
        // Inner marks first, then the element's own.
        out.push(mark ? { ...child, marks: [...(child.marks || []), mark] } : child);
      }
    }
  }
  return out;
}

/**
 * The inline nodes of an HTML string, parsed as a document body (inert: a
 * parsed document runs no script and loads nothing).
 * @param {string} html
 * @param {(html: string) => Document} [parse]
 */
export function inlineNodesFromHtml(html, parse = (text) => new DOMParser().parseFromString(text, 'text/html')) {
  if (typeof html !== 'string' || html === '') return [];
  return walk(parse(html).body.childNodes);
}

function clampLevel(level) {
  const n = Number.parseInt(level, 10);
  return Math.min(3, Math.max(2, Number.isFinite(n) ? n : 2));
}

function convertBlock(block, parse) {
  if (!block || typeof block !== 'object') return [];
  const data = block.data && typeof block.data === 'object' ? block.data : {};
  const lang = typeof data.lang === 'string' && data.lang ? data.lang : 'ar';
  const paragraph = (html) => ({ type: 'paragraph', attrs: { lang }, content: inlineNodesFromHtml(html, parse) });
  switch (block.type) {
    case 'paragraph':
      return [paragraph(data.text)];
    case 'header':
      return [{ type: 'heading', attrs: { level: clampLevel(data.level), lang }, content: inlineNodesFromHtml(data.text, parse) }];
    case 'quote': {
      const nodes = [{ type: 'blockquote', attrs: { lang }, content: [paragraph(data.text)] }];
      if (typeof data.caption === 'string' && data.caption) nodes.push(paragraph(`— ${data.caption}`));
      return nodes;
    }
    case 'list': {
      const items = Array.isArray(data.items) ? data.items : [];
      return [{
        type: data.style === 'ordered' ? 'orderedList' : 'bulletList',
        attrs: { lang },
        content: items.map((item) => ({ type: 'listItem', attrs: { lang }, content: [paragraph(item)] })),
      }];
    }
    case 'delimiter':
      return [{ type: 'horizontalRule' }];
    default:
      return [];
  }
}

/** An older-format article as a current document; anything without blocks is an empty one. */
export function convertEditorJsToTiptap(data, parse) {
  if (!data || !Array.isArray(data.blocks)) return { type: 'doc', content: [] };
  return { type: 'doc', content: data.blocks.flatMap((block) => convertBlock(block, parse)) };
}
