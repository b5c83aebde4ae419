// The page as an image: downloaded as a PNG, copied to the clipboard, or a
// rectangle of it chosen by dragging and downloaded; and the whole book's
// file downloaded. Images are the page's drawn canvas (the page itself, not
// the sepia or night filter over it). Every refusal says so: a page not yet
// drawn, a clipboard the engine or the reader refuses, a failed download.
import { cropPixels, imageFileName } from './page-image-names.js';

const MIN_CROP_PX = 8;
const REVOKE_AFTER_MS = 60_000;

export function createPageImages({ state, renderer, RL, toast, call, doc = globalThis.document, win = globalThis.window }) {
  let crop = null; // the selection in progress: {page, layer, bar}

  const bookTitle = () => call('activeTabTitle') || state.pdfMetadata?.Title || 'safhar';
  const shownPage = () => renderer._mostVisiblePage?.() || state.currentPage;

  /** Hands a file to the engine's download; answers whether it was handed over. */
  function saveFile(blob, name) {
    try {
      const url = win.URL.createObjectURL(blob);
      const link = doc.createElement('a');
      link.href = url;
      link.download = name;
      link.hidden = true;
      doc.body.append(link);
      link.click();
      link.remove();
      setTimeout(() => win.URL.revokeObjectURL(url), REVOKE_AFTER_MS);
      toast(RL.t('downloadStarted'));
      return true;
    } catch (error) {
      console.warn('vlereader: the download could not start:', error);
      toast(RL.t('downloadFailed'));
      return false;
    }
  }

  const canvasToBlob = (canvas) => new Promise((resolve, reject) => {
    canvas.toBlob((blob) => (blob ? resolve(blob) : reject(new Error('Failed to create blob'))), 'image/png');
  });

  const images = {
    bind() {
      const on = (id, handler) => doc.getElementById(id)?.addEventListener('click', handler);
      on('set-page-download', () => images.downloadPage());
      on('set-page-copy', () => images.copyPage());
      on('set-page-crop', () => images.startCrop());
      on('set-book-download', () => images.downloadBook());
      doc.addEventListener('keydown', (event) => { if (event.key === 'Escape' && crop) images.cancelCrop(); });
    },

    async downloadPage(n = shownPage()) {
      if (!state.pdfDocument) return false;
      if (!renderer.getPageCanvas(n)) { toast(RL.t('pageNotReady')); return false; }
      let blob;
      try { blob = await renderer.getPageImageBlob(n); } catch (error) {
        console.warn('vlereader: the page image could not be made:', error);
        toast(RL.t('downloadFailed'));
        return false;
      }
      return saveFile(blob, imageFileName(bookTitle(), n));
    },

    /**
     * The clipboard gets the PNG while the click's activation lasts: the item
     * takes the image as a promise, so the write starts at once.
     */
    async copyPage(n = shownPage()) {
      if (!state.pdfDocument) return false;
      if (!renderer.getPageCanvas(n)) { toast(RL.t('pageNotReady')); return false; }
      const clipboard = win.navigator?.clipboard;
      const Item = win.ClipboardItem;
      if (typeof clipboard?.write !== 'function' || typeof Item !== 'function') { toast(RL.t('copyRefused')); return false; }
      try {
        await clipboard.write([new Item({ 'image/png': renderer.getPageImageBlob(n) })]);
      } catch (error) {
        console.warn('vlereader: the clipboard refused the page:', error);
        toast(RL.t('copyRefused'));
        return false;
      }
      toast(RL.t('pageCopied'));
      return true;
    },

    async downloadBook() {
      const pdfDoc = state.pdfDocument;
      if (!pdfDoc) return false;
      let bytes;
      try { bytes = await pdfDoc.getData(); } catch (error) {
        console.warn('vlereader: the book file could not be read:', error);
        toast(RL.t('downloadFailed'));
        return false;
      }
      return saveFile(new win.Blob([bytes], { type: 'application/pdf' }), imageFileName(bookTitle(), null, 'pdf'));
    },

    get cropping() { return Boolean(crop); },

    /** A drag over the page shown chooses the rectangle; the bar downloads it or cancels. */
    startCrop(n = shownPage()) {
      images.cancelCrop();
      const entry = renderer.pageCache?.get(n);
      if (!state.pdfDocument || !entry?.canvas) { toast(RL.t('pageNotReady')); return false; }
      call('setAnnotationTool', 'none');
      if ((win.innerWidth ?? 1024) <= 768) state.closeSidebar?.();
      const layer = doc.createElement('div');
      layer.className = 'vl-crop-layer';
      const box = doc.createElement('div');
      box.className = 'vl-crop-rect';
      box.hidden = true;
      layer.append(box);
      entry.wrapper.append(layer);
      const bar = doc.createElement('div');
      bar.className = 'vl-crop-bar';
      bar.setAttribute('role', 'toolbar');
      const hint = doc.createElement('span');
      hint.className = 'vl-crop-hint';
      hint.textContent = RL.t('cropHint');
      const save = doc.createElement('button');
      save.type = 'button';
      save.className = 'vl-text-btn vl-primary';
      save.id = 'btn-crop-download';
      save.textContent = RL.t('cropDownload');
      save.disabled = true;
      const cancel = doc.createElement('button');
      cancel.type = 'button';
      cancel.className = 'vl-text-btn';
      cancel.id = 'btn-crop-cancel';
      cancel.textContent = RL.t('cancel');
      bar.append(hint, save, cancel);
      doc.body.append(bar);
      crop = { page: n, entry, layer, box, bar, rect: null };
      save.addEventListener('click', () => images.downloadCrop());
      cancel.addEventListener('click', () => images.cancelCrop());
      bindDrag(layer, box, save);
      return true;
    },

    /** Downloads the chosen rectangle of the drawn page; a selection too small is refused and kept. */
    async downloadCrop() {
      if (!crop?.rect) { toast(RL.t('cropTooSmall')); return false; }
      const canvas = crop.entry.canvas;
      if (!canvas) { toast(RL.t('pageNotReady')); images.cancelCrop(); return false; }
      const shown = canvas.getBoundingClientRect();
      const px = cropPixels(crop.rect, { width: canvas.width, height: canvas.height });
      if (!px || crop.rect.w * shown.width < MIN_CROP_PX || crop.rect.h * shown.height < MIN_CROP_PX) {
        toast(RL.t('cropTooSmall'));
        return false;
      }
      const out = doc.createElement('canvas');
      out.width = px.w;
      out.height = px.h;
      out.getContext('2d').drawImage(canvas, px.x, px.y, px.w, px.h, 0, 0, px.w, px.h);
      const page = crop.page;
      let blob;
      try { blob = await canvasToBlob(out); } catch (error) {
        console.warn('vlereader: the cropped image could not be made:', error);
        toast(RL.t('downloadFailed'));
        return false;
      } finally {
        out.width = 0;
        out.height = 0;
      }
      images.cancelCrop();
      return saveFile(blob, imageFileName(bookTitle(), page, 'png', 'crop'));
    },

    cancelCrop() {
      if (!crop) return;
      crop.layer.remove();
      crop.bar.remove();
      crop = null;
    },
  };

  /** The rectangle is kept in fractions of the drawn canvas as shown (auto-crop and rotation included). */
  function bindDrag(layer, box, save) {
    let start = null;
    const at = (event) => {
      const r = crop.entry.canvas?.getBoundingClientRect();
      if (!r?.width || !r.height) return null;
      const clamp = (v) => Math.min(1, Math.max(0, v));
      return { x: clamp((event.clientX - r.left) / r.width), y: clamp((event.clientY - r.top) / r.height), r };
    };
    const draw = (a, b) => {
      const rect = { x: Math.min(a.x, b.x), y: Math.min(a.y, b.y), w: Math.abs(a.x - b.x), h: Math.abs(a.y - b.y) };
      crop.rect = rect;
      const canvasBox = b.r;
      const wrapBox = crop.entry.wrapper.getBoundingClientRect();
      box.hidden = false;
      box.style.left = `${canvasBox.left - wrapBox.left + rect.x * canvasBox.width}px`;
      box.style.top = `${canvasBox.top - wrapBox.top + rect.y * canvasBox.height}px`;
      box.style.width = `${rect.w * canvasBox.width}px`;
      box.style.height = `${rect.h * canvasBox.height}px`;
      save.disabled = rect.w * canvasBox.width < MIN_CROP_PX || rect.h * canvasBox.height < MIN_CROP_PX;
    };
    layer.addEventListener('pointerdown', (event) => {
      if (!crop || event.button !== 0) return;
      start = at(event);
      if (!start) return;
      event.preventDefault();
      layer.setPointerCapture?.(event.pointerId);
    });
    layer.addEventListener('pointermove', (event) => {
      if (!start || !crop) return;
      const now = at(event);
      if (now) draw(start, now);
    });
    const end = (event) => {
      if (!start || !crop) return;
      const now = at(event);
      if (now) draw(start, now);
      start = null;
    };
    layer.addEventListener('pointerup', end);
    layer.addEventListener('pointercancel', () => { start = null; });
  }

  return images;
}
