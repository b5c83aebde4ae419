// The enlarged cover shown beside a row's thumbnail: one shared floating
// element, placed beside the thumbnail and kept inside the window.
import { generateTitleCover } from './title-cover.js';

const WIDTH = 150;
const HEIGHT = 180;
const GAP_PX = 12;
const EDGE_PX = 8;
const HIDE_DELAY_MS = 150;

let popup = null;
let hideTimer = null;
let shownFor = null;
let fallbacks = [];

/** Right of the thumbnail, else left of it; vertically centred, inside the window. */
export function placePreview(thumbRect, viewport) {
  let left = thumbRect.right + GAP_PX;
  if (left + WIDTH > viewport.width - EDGE_PX) left = thumbRect.left - GAP_PX - WIDTH;
  let top = thumbRect.top + thumbRect.height / 2 - HEIGHT / 2;
  top = Math.min(top, viewport.height - EDGE_PX - HEIGHT);
  top = Math.max(EDGE_PX, top);
  return { top, left };
}

function ensurePopup() {
  if (popup) return popup;
  const doc = globalThis.document;
  popup = doc.createElement('div');
  popup.id = 'thumbnail-popup';
  popup.className = 'thumbnail-popup';
  popup.hidden = true;
  popup.innerHTML = '<i data-lucide="loader-2" class="thumbnail-popup-spinner spin"></i><img alt="">';
  const img = popup.querySelector('img');
  img.addEventListener('load', () => popup.classList.remove('loading'));
  // A cover that fails gives way to the next source, the title cover last.
  img.addEventListener('error', () => {
    const next = fallbacks.shift();
    if (next) img.src = next;
    else popup.classList.remove('loading');
  });
  doc.body.appendChild(popup);
  const lucide = globalThis.window.lucide;
  try { if (lucide) lucide.createIcons({ icons: lucide.icons, root: popup }); } catch { /* decoration */ }
  return popup;
}

/** The row's cover addresses in the order the preview tries them. */
function rowCoverSources(thumb) {
  const img = thumb.querySelector('img');
  if (!img) return [];
  const sources = [img.getAttribute('data-primary-cover'), img.getAttribute('data-server-cover')].filter(Boolean);
  const title = img.getAttribute('data-cover-title') || '';
  const author = img.getAttribute('data-cover-author') || '';
  sources.push(generateTitleCover(title, author));
  return sources;
}

function cancelHide() {
  if (hideTimer) { clearTimeout(hideTimer); hideTimer = null; }
}

export function hideCoverPreview() {
  cancelHide();
  shownFor = null;
  if (popup) popup.hidden = true;
}

export function showCoverPreview(thumb) {
  const sources = rowCoverSources(thumb);
  if (sources.length === 0) return;
  cancelHide();
  const el = ensurePopup();
  const img = el.querySelector('img');
  if (img.getAttribute('src') !== sources[0]) {
    fallbacks = sources.slice(1);
    el.classList.add('loading');
    img.src = sources[0];
  }
  const win = globalThis.window;
  const where = placePreview(thumb.getBoundingClientRect(), { width: win.innerWidth, height: win.innerHeight });
  Object.assign(el.style, { position: 'fixed', width: WIDTH + 'px', height: HEIGHT + 'px', top: where.top + 'px', left: where.left + 'px' });
  el.hidden = false;
  shownFor = thumb;
}

function thumbOf(event) {
  const target = event.target;
  return target && target.closest ? target.closest('.book-row-thumb-icon') : null;
}

let installed = false;

export function installCoverPreview(doc = globalThis.document) {
  if (installed || !doc) return;
  installed = true;
  doc.addEventListener('mouseover', (event) => {
    const thumb = thumbOf(event);
    if (thumb && thumb !== shownFor) showCoverPreview(thumb);
    else if (thumb) cancelHide();
  });
  doc.addEventListener('mouseout', (event) => {
    const thumb = thumbOf(event);
    if (!thumb || thumb.contains(event.relatedTarget)) return;
    cancelHide();
    hideTimer = setTimeout(hideCoverPreview, HIDE_DELAY_MS);
  });
  doc.addEventListener('click', (event) => {
    const thumb = thumbOf(event);
    if (!thumb) { if (shownFor) hideCoverPreview(); return; }
    if (shownFor === thumb && popup && !popup.hidden) hideCoverPreview();
    else showCoverPreview(thumb);
  });
}
