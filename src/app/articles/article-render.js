// Article bodies come from other readers, so they are drawn as DOM from an
// allow-list: known node and mark types become fixed elements, text becomes
// text nodes, and the only attributes set are ones computed here (language,
// direction, font class, a checked link address, a checked font size). No
// stored string is ever parsed as markup.
import { blockLanguage } from './article-language.js';

const MAX_DEPTH = 64;
const SAFE_SCHEMES = new Set(['http:', 'https:', 'mailto:']);
const FONT_SIZE = /^\d+(\.\d+)?(px|rem|em|%)$/;
// Control characters, spaces and the invisible separators a link can hide a scheme behind.
const HIDDEN_IN_LINKS = /[\u0000-\u0020\u007F-\u00A0\u2028\u2029\uFEFF]/g;
const FOOTNOTE_TITLES = { en: 'Footnotes', ur: 'حواشی', ar: 'الهوامش' };

/** The address a link may point at: http(s) or mailto, resolved; "#" for anything else. */
export function checkLinkAddress(value, base = globalThis.location?.href) {
  if (typeof value !== 'string') return '#';
  const cleaned = value.replace(HIDDEN_IN_LINKS, '');
  if (!cleaned) return '#';
  let url;
  try { url = new URL(cleaned, base); } catch { return '#'; }
  return SAFE_SCHEMES.has(url.protocol) ? url.href : '#';
}

const BLOCK_TAGS = { paragraph: 'p', blockquote: 'blockquote', bulletList: 'ul', orderedList: 'ol', listItem: 'li' };
const SIMPLE_MARKS = { bold: 'strong', italic: 'em', underline: 'u', strike: 's' };

function headingLevel(level, fallback = 2) {
  const n = Number.isInteger(level) ? level : fallback;
  return Math.min(3, Math.max(1, n));
}

class ArticleRenderer {
  constructor(doc, base) {
    this.doc = doc;
    this.base = base;
    this.footnotes = []; // { id, number, text }
    this.footnoteById = new Map();
  }

  el(tag, attrs = {}) {
    const element = this.doc.createElement(tag);
    for (const [name, value] of Object.entries(attrs)) element.setAttribute(name, value);
    return element;
  }

  languageAttrs(lang) {
    return blockLanguage(lang);
  }

  // ---- the current format ------------------------------------------------------

  block(node, depth) {
    if (!node || typeof node !== 'object' || depth > MAX_DEPTH) return null;
    const attrs = this.languageAttrs(node.attrs?.lang);
    if (node.type === 'horizontalRule') return this.el('hr');
    let element;
    if (node.type === 'heading') element = this.el(`h${headingLevel(node.attrs?.level)}`, attrs);
    else if (BLOCK_TAGS[node.type]) element = this.el(BLOCK_TAGS[node.type], attrs);
    else return null;
    const children = Array.isArray(node.content) ? node.content : [];
    if (node.type === 'paragraph' || node.type === 'heading') {
      for (const child of children) this.inline(element, child);
    } else {
      for (const child of children) {
        const rendered = this.block(child, depth + 1);
        if (rendered) element.append(rendered);
      }
    }
    return element;
  }

  inline(parent, node) {
    if (!node || node.type !== 'text' || typeof node.text !== 'string') return;
    let out = this.doc.createTextNode(node.text);
    const marks = Array.isArray(node.marks) ? node.marks.slice(0, MAX_DEPTH) : [];
    for (const mark of marks) out = this.wrap(out, mark);
    parent.append(out);
  }

  /** Wraps what is built so far in one mark's element. */
  wrap(inner, mark) {
    if (!mark || typeof mark !== 'object') return inner;
    const attrs = mark.attrs && typeof mark.attrs === 'object' ? mark.attrs : {};
    let element;
    if (SIMPLE_MARKS[mark.type]) {
      element = this.el(SIMPLE_MARKS[mark.type]);
    } else if (mark.type === 'link') {
      element = this.el('a', { href: checkLinkAddress(attrs.href, this.base), target: '_blank', rel: 'noopener noreferrer', class: 'article-link' });
    } else if (mark.type === 'languageMark') {
      element = this.el('span', this.languageAttrs(attrs.lang));
    } else if (mark.type === 'fontSizeMark') {
      const size = typeof attrs.size === 'string' && FONT_SIZE.test(attrs.size) ? attrs.size : '1rem';
      element = this.el('span', { style: `font-size: ${size}` });
    } else if (mark.type === 'footnoteMark') {
      return this.footnote(inner, attrs);
    } else {
      return inner;
    }
    element.append(inner);
    return element;
  }

  /** The marked text followed by its number, linked to the note below the article. */
  footnote(inner, attrs) {
    const known = typeof attrs.id === 'string' && attrs.id ? this.footnoteById.get(attrs.id) : null;
    let note = known;
    if (!note) {
      const number = this.footnotes.length + 1;
      note = { number, text: typeof attrs.text === 'string' ? attrs.text : '' };
      this.footnotes.push(note);
      if (typeof attrs.id === 'string' && attrs.id) this.footnoteById.set(attrs.id, note);
    }
    const group = this.doc.createDocumentFragment();
    const sup = this.el('sup', { class: 'footnote-marker', id: `fn-ref-${note.number}` });
    const link = this.el('a', { href: `#fn-${note.number}`, title: note.text });
    link.textContent = `[${note.number}]`;
    sup.append(link);
    group.append(inner, sup);
    return group;
  }

  footnotesSection(lang) {
    const attrs = this.languageAttrs(lang);
    const section = this.el('section', { class: `footnotes-section ${attrs.class}`, dir: attrs.dir, lang: attrs.lang });
    const title = this.el('h4', { class: 'footnotes-section-title' });
    title.textContent = FOOTNOTE_TITLES[attrs.lang];
    const list = this.el('ol', { class: 'footnotes-list' });
    for (const note of this.footnotes) {
      const item = this.el('li', { class: 'footnotes-list-item', id: `fn-${note.number}` });
      const text = this.el('span', { class: 'footnote-text' });
      text.textContent = note.text;
      const back = this.el('a', { class: 'footnote-backref', href: `#fn-ref-${note.number}`, title: 'Back to text' });
      back.textContent = ' ↩';
      item.append(text, back);
      list.append(item);
    }
    section.append(title, list);
    return section;
  }

  // ---- the older block format --------------------------------------------------

  olderBlock(block) {
    if (!block || typeof block !== 'object') return null;
    const data = block.data && typeof block.data === 'object' ? block.data : {};
    const attrs = this.languageAttrs(data.lang);
    const text = (value) => (typeof value === 'string' ? value : '');
    const withText = (tag, value, extra = attrs) => { const e = this.el(tag, extra); e.textContent = text(value); return e; };
    switch (block.type) {
      case 'header': return withText(`h${headingLevel(data.level)}`, data.text);
      case 'paragraph': return withText('p', data.text);
      case 'quote': {
        const quote = this.el('blockquote', attrs);
        quote.append(withText('p', data.text, {}));
        if (text(data.caption)) quote.append(withText('footer', data.caption, {}));
        return quote;
      }
      case 'list': {
        const list = this.el(data.style === 'ordered' ? 'ol' : 'ul', attrs);
        for (const item of Array.isArray(data.items) ? data.items : []) list.append(withText('li', item, {}));
        return list;
      }
      case 'delimiter': return this.el('hr');
      default: return null;
    }
  }
}

function parse(body) {
  if (body && typeof body === 'object') return { doc: body };
  if (typeof body !== 'string' || body === '') return { empty: true };
  try { return { doc: JSON.parse(body) }; } catch { return { raw: body }; }
}

/**
 * The stored article drawn as a fragment: its blocks, then its footnotes.
 * @param {string|object} body the stored document (JSON text or object)
 * @param {{ doc?: Document, base?: string }} [options]
 */
export function renderArticleBody(body, { doc = globalThis.document, base = globalThis.location?.href } = {}) {
  const out = doc.createDocumentFragment();
  const parsed = parse(body);
  if (parsed.empty) return out;
  const renderer = new ArticleRenderer(doc, base);
  if (parsed.raw !== undefined || !parsed.doc || typeof parsed.doc !== 'object') {
    const p = renderer.el('p', { dir: 'rtl', lang: 'ar', class: 'font-naskh' });
    p.textContent = parsed.raw ?? String(body);
    out.append(p);
    return out;
  }
  const stored = parsed.doc;
  if (stored.type === 'doc') {
    for (const node of Array.isArray(stored.content) ? stored.content : []) {
      const rendered = renderer.block(node, 0);
      if (rendered) out.append(rendered);
    }
    if (renderer.footnotes.length) out.append(renderer.footnotesSection(stored.attrs?.lang));
  } else if (Array.isArray(stored.blocks)) {
    for (const block of stored.blocks) {
      const rendered = renderer.olderBlock(block);
      if (rendered) out.append(rendered);
    }
  }
  return out;
}
