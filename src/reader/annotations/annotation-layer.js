// The two layers every drawn page gets for its annotations: an SVG layer
// (highlights and pen strokes, vector graphics in a 1000 × 1000 view box
// stretched over the page) and a text layer above it (pinned texts, put in
// as text). Both cover the page; the style sheet lets them take the pointer
// only while a tool is chosen.
import { svgRotation, toDisplay } from './geometry.js';

const SVG_NS = 'http://www.w3.org/2000/svg';
const VIEW = 1000;
const SVG_LAYER = ':scope > svg.vl-annot-svg';
const TEXT_LAYER = ':scope > .vl-annot-textlayer';

/** The page's layers, made the first time they are asked for. */
export function ensureLayers(wrapper) {
  const doc = wrapper.ownerDocument;
  let svg = wrapper.querySelector(SVG_LAYER);
  let text = wrapper.querySelector(TEXT_LAYER);
  if (!svg) {
    svg = doc.createElementNS(SVG_NS, 'svg');
    svg.setAttribute('class', 'vl-annot-svg');
    svg.setAttribute('viewBox', `0 0 ${VIEW} ${VIEW}`);
    svg.setAttribute('preserveAspectRatio', 'none');
    svg.setAttribute('dir', 'ltr');
    wrapper.append(svg);
  }
  if (!text) {
    text = doc.createElement('div');
    text.className = 'vl-annot-textlayer';
    text.dir = 'ltr';
    wrapper.append(text);
  }
  // After the text layer pdf.js adds later, so annotations stay on top.
  return { svg, text };
}

/** One item as an SVG element in page-box units (the group turns it with the page). */
export function svgItem(doc, item) {
  if (item.t === 'hl') {
    const rect = doc.createElementNS(SVG_NS, 'rect');
    rect.setAttribute('x', String(item.x * VIEW));
    rect.setAttribute('y', String(item.y * VIEW));
    rect.setAttribute('width', String(item.w * VIEW));
    rect.setAttribute('height', String(item.h * VIEW));
    rect.setAttribute('fill', item.c);
    rect.setAttribute('fill-opacity', '0.32');
    return rect;
  }
  if (item.t === 'pen') {
    const line = doc.createElementNS(SVG_NS, 'polyline');
    line.setAttribute('points', item.pts.map(([x, y]) => `${(x * VIEW).toFixed(1)},${(y * VIEW).toFixed(1)}`).join(' '));
    line.setAttribute('fill', 'none');
    line.setAttribute('stroke', item.c);
    line.setAttribute('stroke-width', '5');
    line.setAttribute('stroke-linecap', 'round');
    line.setAttribute('stroke-linejoin', 'round');
    line.setAttribute('vector-effect', 'non-scaling-stroke');
    return line;
  }
  return null;
}

/**
 * Takes a page's layers away (its drawing was freed far from the view): a
 * long scroll would otherwise leave two layers on every page it passed, each
 * laid out again at every zoom. Drawn again with the page.
 */
export function removeLayers(wrapper) {
  for (const layer of wrapper.querySelectorAll(`${SVG_LAYER}, ${TEXT_LAYER}`)) layer.remove();
}

/** Empties both layers and draws the page's items in order. */
export function drawItems(wrapper, items, rotation) {
  const { svg, text } = ensureLayers(wrapper);
  const doc = wrapper.ownerDocument;
  const group = doc.createElementNS(SVG_NS, 'g');
  const turn = svgRotation(rotation);
  if (turn) group.setAttribute('transform', turn);
  const notes = [];
  for (const item of items) {
    if (item.t === 'text') {
      const [dx, dy] = toDisplay([item.x, item.y], rotation);
      const note = doc.createElement('div');
      note.className = 'vl-annot-note';
      note.style.left = `${(dx * 100).toFixed(3)}%`;
      note.style.top = `${(dy * 100).toFixed(3)}%`;
      note.style.color = item.c;
      note.textContent = item.s;
      notes.push(note);
    } else {
      const shape = svgItem(doc, item);
      if (shape) group.append(shape);
    }
  }
  svg.replaceChildren(group);
  text.replaceChildren(...notes);
  return { svg, group };
}
