// The contents tree of the sidebar. An outline may come from a hostile file:
// titles are text (never markup), a node met twice (a cycle) is drawn once,
// nesting stops at MAX_DEPTH, a long outline is built in slices between
// tasks, and at most MAX_ENTRIES are drawn (the rest are counted in a last
// line): laying out 100,000 entries takes tens of seconds in either engine.
import { immediateDestinationPage, resolveDestinationPage } from './destinations.js';

const MAX_DEPTH = 64;
const SLICE = 1500;
export const MAX_ENTRIES = 10000;

/**
 * Draws `outline` into `container` and returns a handle: `entries` ({link,
 * page}) as their pages become known, `done` (a promise), `cancel()`.
 * @param {{doc: Document, pdfDoc: object, onPick: (link: HTMLElement, dest: unknown) => void, onResolved?: () => void, schedule?: (fn: () => void) => void}} env
 */
export function drawOutlineTree(container, outline, { doc, pdfDoc, onPick, onResolved = () => {}, schedule = (fn) => setTimeout(fn, 0) }) {
  // The tree is built detached and put in place once complete: laying out a
  // tree that grows slice by slice would cost the whole tree every slice.
  const root = doc.createElement('div');
  root.className = 'treeWithDeepNesting';
  const entries = [];
  const seen = new Set();
  const work = [{ nodes: outline, parent: root, depth: 0, index: 0 }];
  let cancelled = false;
  const resolving = [];

  const drawNode = (node, parent, depth) => {
    const item = doc.createElement('div');
    item.className = 'treeItem';
    const children = depth + 1 < MAX_DEPTH && Array.isArray(node.items) ? node.items.filter((c) => c && typeof c === 'object' && !seen.has(c)) : [];
    const toggler = doc.createElement('div');
    if (children.length) {
      toggler.className = 'treeItemToggler';
      if (typeof node.count === 'number' && node.count < 0) toggler.classList.add('treeItemsHidden');
      toggler.addEventListener('click', () => toggler.classList.toggle('treeItemsHidden'));
    } else {
      toggler.className = 'treeItemTogglerSpacer';
    }
    const link = doc.createElement('a');
    link.className = 'treeItemLink';
    link.href = '#';
    const title = typeof node.title === 'string' ? node.title : String(node.title ?? '');
    link.textContent = title;
    link.title = title;
    const entry = { link, page: null };
    entries.push(entry);
    const known = immediateDestinationPage(node.dest);
    if (known !== undefined) setPage(entry, known);
    else resolving.push(resolveDestinationPage(pdfDoc, node.dest).then((page) => { if (!cancelled) { setPage(entry, page); onResolved(); } }));
    link.addEventListener('click', (event) => { event.preventDefault(); onPick(link, node.dest); });
    item.append(toggler, link);
    parent.append(item);
    if (children.length) {
      const list = doc.createElement('div');
      list.className = 'treeItems';
      item.append(list);
      work.push({ nodes: children, parent: list, depth: depth + 1, index: 0 });
    }
  };

  const done = new Promise((resolve) => {
    const slice = () => {
      if (cancelled) { resolve(); return; }
      let budget = SLICE;
      while (work.length && budget > 0 && entries.length < MAX_ENTRIES) {
        const frame = work[work.length - 1];
        if (!Array.isArray(frame.nodes) || frame.index >= frame.nodes.length) { work.pop(); continue; }
        const node = frame.nodes[frame.index++];
        if (!node || typeof node !== 'object' || seen.has(node)) continue;
        seen.add(node);
        drawNode(node, frame.parent, frame.depth);
        budget--;
      }
      if (work.length && entries.length < MAX_ENTRIES) { schedule(slice); return; }
      if (work.length) root.append(omittedLine(doc, work));
      container.replaceChildren(root);
      Promise.all(resolving).then(() => resolve());
    };
    slice();
  });

  return { entries, done, cancel() { cancelled = true; } };
}

// The entries left undrawn, counted without following cycles or depth.
function omittedLine(doc, work) {
  let left = 0;
  for (const frame of work) left += Math.max(0, (Array.isArray(frame.nodes) ? frame.nodes.length : 0) - frame.index);
  const line = doc.createElement('div');
  line.className = 'treeItemsOmitted';
  line.textContent = `… +${left.toLocaleString('en')}`;
  return line;
}

function setPage(entry, page) {
  entry.page = Number.isInteger(page) && page > 0 ? page : null;
  if (entry.page) entry.link.dataset.page = String(entry.page);
}

/**
 * Marks the entry with the largest page not after `page` as selected and
 * opens every collapsed branch above it.
 */
export function highlightOutlineEntry(entries, page) {
  let best = null;
  for (const entry of entries) {
    if (entry.page && entry.page <= page && (!best || entry.page > best.page)) best = entry;
  }
  for (const entry of entries) if (entry !== best) entry.link.classList.remove('selected');
  if (!best) return null;
  best.link.classList.add('selected');
  for (let el = best.link.parentElement; el; el = el.parentElement) {
    if (el.classList?.contains('treeItems')) el.previousElementSibling?.previousElementSibling?.classList.remove('treeItemsHidden');
    if (el.classList?.contains('treeWithDeepNesting')) break;
  }
  return best.link;
}
