// Annotations: highlights, pen strokes and pinned texts drawn on the pages of
// the book on screen, with an eraser. The whole store of a book lives under
// `vl_annot_<bookKey>` and is written at once after every change; a change
// storage refuses is taken back and announced, so what is drawn is what is
// kept. Items are fractions of the page box, drawn as vector graphics, so a
// zoom or a rotation never recomputes them.
import { createBookData } from '../features/book-data.js';
import { ANNOTATION_COLORS, DEFAULT_COLOR, LIMITS, cleanText } from '../features/stored-values.js';
import { showVlToast } from '../features/toast.js';
import { clamp01, fromDisplay, hitIndex, isKeepable, spanRect } from './geometry.js';
import { drawItems, ensureLayers, removeLayers, svgItem } from './annotation-layer.js';

export const TOOLS = ['none', 'hl', 'pen', 'text', 'eraser'];
const TOOL_BUTTONS = { 'set-annot-highlight': 'hl', 'set-annot-pen': 'pen', 'set-annot-text': 'text', 'set-annot-eraser': 'eraser' };
const FALLBACK_NAMES = { hl: 'تظليل · Highlight', pen: 'قلم · Pen', text: 'نص · Text', eraser: 'ممحاة · Eraser' };
const PHONE_WIDTH = 768;

export function createAnnotations({ state, renderer, RL, doc = globalThis.document, win = globalThis.window }) {
  const el = (id) => doc.getElementById(id);
  const toast = (message) => showVlToast(message, { doc });
  let data = createBookData('default');
  let drag = null;

  const annotations = {
    bookKey: 'default',
    tool: 'none',
    color: DEFAULT_COLOR,
    /** Page number (as text) → items, in drawing order. */
    data: {},

    init() {
      for (const [id, tool] of Object.entries(TOOL_BUTTONS)) {
        el(id)?.addEventListener('click', () => {
          annotations.setTool(tool);
          if ((win.innerWidth ?? 1024) <= PHONE_WIDTH) state.closeSidebar();
        });
      }
      el('set-annot-clear')?.addEventListener('click', () => annotations.clearPage());
      el('btn-annot-done')?.addEventListener('click', () => annotations.setTool('none'));
      for (const button of doc.querySelectorAll('.vl-annot-color')) {
        button.addEventListener('click', () => annotations._setColor(button.dataset.color));
      }
      annotations._setColor(DEFAULT_COLOR);
      const viewer = renderer.container ?? el('viewer-container');
      viewer?.addEventListener('pointerdown', (event) => annotations._onPointerDown(event));
    },

    /** The shown book's store; the tool goes back to none. */
    onDocumentLoaded() {
      annotations.bookKey = state.bookKey;
      data = createBookData(state.bookKey);
      annotations.data = data.annotations();
      annotations.setTool('none');
      // A restored tab's pages are drawn already.
      for (const [n, entry] of renderer.pageCache ?? []) if (entry.canvas) annotations.renderPageAnnots(n, entry);
    },

    isToolActive: () => annotations.tool !== 'none',

    setTool(tool) {
      annotations.tool = TOOLS.includes(tool) ? tool : 'none';
      const on = annotations.tool !== 'none';
      doc.body.classList.toggle('vl-annot-on', on);
      const bar = el('vl-annot-bar');
      if (bar) {
        bar.classList.toggle('show', on);
        bar.setAttribute('aria-hidden', String(!on));
        const name = el('vl-annot-name');
        if (name && on) {
          const label = RL?.annName?.(annotations.tool);
          name.textContent = label && label !== annotations.tool ? label : FALLBACK_NAMES[annotations.tool];
        }
        const colours = bar.querySelector('.vl-annot-colors');
        if (colours) colours.hidden = annotations.tool === 'eraser';
      }
      for (const [id, t] of Object.entries(TOOL_BUTTONS)) el(id)?.classList.toggle('active', t === annotations.tool);
    },

    _setColor(colour) {
      if (!ANNOTATION_COLORS.includes(colour)) return;
      annotations.color = colour;
      for (const button of doc.querySelectorAll('.vl-annot-color')) button.classList.toggle('active', button.dataset.color === colour);
    },

    /** Draws page n's items (after each canvas draw and after every change). */
    renderPageAnnots(n, entry = renderer.pageCache?.get(n)) {
      if (!entry?.wrapper) return;
      drawItems(entry.wrapper, annotations.data[String(n)] ?? [], state.rotation);
    },

    /** A page whose drawing was freed keeps no layers; a drag on it ends. */
    dropPageAnnots(entry) {
      if (!entry?.wrapper) return;
      if (drag?.wrapper === entry.wrapper) drag = null;
      removeLayers(entry.wrapper);
    },

    clearPage() {
      const page = state.currentPage;
      const key = String(page);
      if (!annotations.data[key]?.length) return;
      const before = annotations.data[key];
      delete annotations.data[key];
      if (!annotations._save()) { annotations.data[key] = before; return; }
      annotations.renderPageAnnots(page);
      toast('حُذفت تعليقات الصفحة ' + page);
    },

    /** Writes the whole store; false (and a toast) when storage refused it. */
    _save() {
      if (data.saveAnnotations(annotations.data)) return true;
      toast(RL.t('storageFull'));
      return false;
    },

    /** Adds an item to a page and keeps it, or takes it back when storage is full. */
    _add(page, item) {
      const key = String(page);
      const items = annotations.data[key] ?? [];
      if (items.length >= LIMITS.itemsPerPage) { toast(RL.t('storageFull')); return; }
      annotations.data[key] = [...items, item];
      if (!annotations._save()) {
        if (items.length) annotations.data[key] = items; else delete annotations.data[key];
      }
      annotations.renderPageAnnots(page);
    },

    _erase(page, point) {
      const key = String(page);
      const items = annotations.data[key] ?? [];
      const index = hitIndex(items, point);
      if (index < 0) return;
      const next = items.filter((_, i) => i !== index);
      if (next.length) annotations.data[key] = next; else delete annotations.data[key];
      if (!annotations._save()) annotations.data[key] = items;
      annotations.renderPageAnnots(page);
    },

    // ---- pointer input on a page ---------------------------------------------

    /** The page under the event and the point on it in page-box fractions. */
    _locate(event, svg) {
      const box = svg.getBoundingClientRect();
      if (!box.width || !box.height) return null;
      const display = [clamp01((event.clientX - box.left) / box.width), clamp01((event.clientY - box.top) / box.height)];
      return fromDisplay(display, state.rotation);
    },

    _onPointerDown(event) {
      if (annotations.tool === 'none' || event.button > 0) return;
      const wrapper = event.target.closest?.('.vl-page-wrap');
      const page = Number(wrapper?.dataset.page);
      if (!wrapper || !page || !renderer.pageCache?.get(page)?.canvas) return;
      const { svg } = ensureLayers(wrapper);
      const point = annotations._locate(event, svg);
      if (!point) return;
      event.preventDefault();
      if (annotations.tool === 'eraser') { annotations._erase(page, point); return; }
      if (annotations.tool === 'text') {
        const answer = win.prompt(`${RL.t('noteText')}:`);
        const s = cleanText(answer, LIMITS.textChars);
        if (s) annotations._add(page, { t: 'text', c: annotations.color, x: point[0], y: point[1], s });
        return;
      }
      const item = annotations.tool === 'hl'
        ? { t: 'hl', c: annotations.color, x: point[0], y: point[1], w: 0, h: 0 }
        : { t: 'pen', c: annotations.color, pts: [point] };
      const group = svg.querySelector('g') ?? svg;
      drag = { page, wrapper, svg, item, start: point, shape: null, pointerId: event.pointerId, group };
      annotations._drawDragShape();
      try { svg.setPointerCapture(event.pointerId); } catch { /* the pointer is gone */ }
      const move = (e) => { if (e.pointerId === drag?.pointerId) annotations._onPointerMove(e); };
      const end = (e) => {
        if (e.pointerId !== drag?.pointerId) return;
        svg.removeEventListener('pointermove', move);
        svg.removeEventListener('pointerup', end);
        svg.removeEventListener('pointercancel', end);
        annotations._onPointerUp(e.type === 'pointercancel');
      };
      svg.addEventListener('pointermove', move);
      svg.addEventListener('pointerup', end);
      svg.addEventListener('pointercancel', end);
    },

    _onPointerMove(event) {
      const point = annotations._locate(event, drag.svg);
      if (!point) return;
      if (drag.item.t === 'hl') Object.assign(drag.item, spanRect(drag.start, point));
      else drag.item.pts.push(point);
      annotations._drawDragShape();
    },

    _drawDragShape() {
      const shape = svgItem(drag.svg.ownerDocument, drag.item);
      if (drag.shape) drag.shape.replaceWith(shape); else drag.group.append(shape);
      drag.shape = shape;
    },

    _onPointerUp(cancelled) {
      const { page, item, shape } = drag;
      drag = null;
      shape?.remove();
      if (!cancelled && isKeepable(item)) annotations._add(page, item);
    },
  };
  return annotations;
}
