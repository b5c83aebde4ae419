// Just enough of a document for the article renderer to build into, and an
// HTML serialisation of what it built (text and attribute values escaped), so
// tests compare whole outputs as strings.
const escapeText = (s) => s.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;');
const escapeAttr = (s) => escapeText(s).replace(/"/g, '&quot;');

class Node {
  constructor() { this.children = []; }
  append(...nodes) {
    for (const node of nodes) {
      if (node instanceof Fragment) this.children.push(...node.children);
      else this.children.push(node);
    }
  }
  set textContent(text) { this.children = [new Text(String(text))]; }
  get outerHTML() { return this.children.map((c) => c.outerHTML).join(''); }
}
class Text { constructor(text) { this.text = text; } get outerHTML() { return escapeText(this.text); } }
class Fragment extends Node {}
class Element extends Node {
  constructor(tag) { super(); this.tag = tag; this.attrs = []; }
  setAttribute(name, value) { this.attrs = this.attrs.filter(([n]) => n !== name).concat([[name, String(value)]]); }
  get outerHTML() {
    const attrs = this.attrs.map(([n, v]) => ` ${n}="${escapeAttr(v)}"`).join('');
    const inner = this.children.map((c) => c.outerHTML).join('');
    return this.tag === 'hr' ? `<hr${attrs}>` : `<${this.tag}${attrs}>${inner}</${this.tag}>`;
  }
}

export const miniDocument = {
  createElement: (tag) => new Element(tag),
  createTextNode: (text) => new Text(text),
  createDocumentFragment: () => new Fragment(),
};

export const html = (fragment) => fragment.outerHTML;
