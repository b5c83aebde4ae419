// window.pdfReaderUtil: pdf.js in the main page, loaded the first time it is
// needed. Covers for PDFs the user adds from the device, page images, text
// of the first pages, and documents loaded once per book id with progress
// reported as "pdf:loadprogress" events.
import { showToast, tr } from './utils.js';

const PDFJS_MODULE = '/pdfjs/pdf.min.mjs';
const PDFJS_WORKER = '/pdfjs/pdf.worker.min.mjs';
const FONT_OPTIONS = Object.freeze({ cMapUrl: '/pdfjs-cmaps/', cMapPacked: true, standardFontDataUrl: '/pdfjs-standard-fonts/' });
const COVER_CSS_WIDTH = 450;
const COVER_QUALITY = 0.85;
const PAGE_IMAGE_SCALE = 2;

const PASSWORD_PROMPT = 'هذا الملف محمي بكلمة مرور. أدخل كلمة المرور:';
const PASSWORD_RETRY = 'كلمة المرور غير صحيحة، حاول مرة أخرى:';
const LOAD_ERRORS = {
  PasswordException: ['pdf.passwordRequired', 'هذا الملف محمي بكلمة مرور ولا يمكن فتحه بدونها.'],
  InvalidPDFException: ['pdf.invalid', 'ملف PDF غير صالح أو تالف.'],
  MissingPDFException: ['pdf.missing', 'تعذّر تحميل الملف (غير موجود أو مشكلة في الاتصال).'],
};
const LOAD_ERROR_OTHER = ['pdf.openFailed', 'تعذّر فتح الملف. قد يكون تالفًا أو غير مدعوم.'];

/** The default cover: an SVG data URL, 320 × 480. */
export function getDefaultCoverSvg() {
  const svg = '<svg xmlns="http://www.w3.org/2000/svg" width="320" height="480" viewBox="0 0 320 480">'
    + '<defs><linearGradient id="g" x1="0" y1="0" x2="1" y2="1"><stop offset="0" stop-color="#f8f9fa"/><stop offset="1" stop-color="#e9ecef"/></linearGradient></defs>'
    + '<rect width="320" height="480" fill="url(#g)"/>'
    + '<rect x="20" y="20" width="280" height="440" rx="4" fill="none" stroke="#20c997" stroke-width="2"/>'
    + '<text x="160" y="216" text-anchor="middle" dominant-baseline="middle" font-family="Cairo, sans-serif" font-size="20" font-weight="bold" fill="#343a40">المكتبة الرقمية</text>'
    + '<text x="160" y="264" text-anchor="middle" dominant-baseline="middle" font-family="Cairo, sans-serif" font-size="14" fill="#6c757d">كتاب بدون غلاف</text>'
    + '</svg>';
  return 'data:image/svg+xml;utf8,' + encodeURIComponent(svg);
}

/**
 * @param {{win?: Window, importModule?: (url: string) => Promise<object>, toast?: Function}} [deps]
 */
export function createPdfReaderUtil({ win = globalThis.window, importModule = (url) => import(url), toast = showToast } = {}) {
  let lib = null;
  let initialised = false;
  /** @type {Map<string, object>} */
  const documents = new Map();
  /** Loads under way, so two callers asking for one book share one load. */
  const loading = new Map();

  async function init() {
    if (initialised) return true;
    try {
      lib = win.pdfjsLib || await importModule(PDFJS_MODULE);
      win.pdfjsLib = lib;
      if (!lib.GlobalWorkerOptions.workerSrc) lib.GlobalWorkerOptions.workerSrc = PDFJS_WORKER;
      initialised = true;
      return true;
    } catch (error) {
      console.error('PDF.js dynamic import failed', error);
      lib = null;
      return false;
    }
  }

  function progress(detail) {
    win.dispatchEvent(new win.CustomEvent('pdf:loadprogress', { detail }));
  }

  async function loadDocument(bookId, source) {
    if (!(await init())) throw new Error('Failed to initialize PDF.js rendering engine.');
    const id = String(bookId);
    if (documents.has(id)) return documents.get(id);
    if (loading.has(id)) return loading.get(id);
    const load = openDocument(id, source);
    loading.set(id, load);
    try { return await load; } finally { loading.delete(id); }
  }

  async function openDocument(id, source) {
    const options = { ...FONT_OPTIONS, disableAutoFetch: true, disableStream: false, rangeChunkSize: 65536 };
    let objectUrl = null;
    if (source instanceof win.Blob) options.url = objectUrl = win.URL.createObjectURL(source);
    else if (source instanceof ArrayBuffer) options.data = new Uint8Array(source);
    else if (typeof source === 'string') options.url = source;
    else if (source && typeof source === 'object') Object.assign(options, source);
    const task = lib.getDocument(options);
    let passwordCancelled = false;
    task.onPassword = (supply, reason) => {
      const wrong = reason === lib.PasswordResponses?.INCORRECT_PASSWORD;
      const answer = win.prompt(wrong ? tr('pdf.passwordRetry', PASSWORD_RETRY) : tr('pdf.passwordPrompt', PASSWORD_PROMPT));
      if (answer === null) {
        // pdf.js would wait for a password for ever: end the open instead.
        passwordCancelled = true;
        task.destroy().catch(() => {});
        return;
      }
      supply(answer);
    };
    task.onProgress = ({ loaded, total }) => {
      const known = Number(total) > 0 ? Number(total) : 0;
      progress({ bookId: id, loaded, total: known, pct: known ? Math.min(100, Math.round((loaded / known) * 100)) : 0 });
    };
    try {
      const doc = await task.promise;
      documents.set(id, doc);
      progress({ bookId: id, pct: 100 });
      return doc;
    } catch (caught) {
      let error = caught;
      if (passwordCancelled) {
        error = new Error('No password given');
        error.name = 'PasswordException';
      }
      console.error(`Error loading PDF document ${id}:`, error);
      const [key, text] = LOAD_ERRORS[error?.name] ?? LOAD_ERROR_OTHER;
      toast(tr(key, text), 'error');
      throw error;
    } finally {
      if (objectUrl) win.URL.revokeObjectURL(objectUrl);
    }
  }

  async function unloadDocument(bookId) {
    const doc = documents.get(String(bookId));
    documents.delete(String(bookId));
    await doc?.destroy();
  }

  async function unloadAll() {
    const all = [...documents.values()];
    documents.clear();
    await Promise.allSettled(all.map((doc) => doc.destroy()));
  }

  /** Opens a File or Blob for a one-off job; the caller destroys it. */
  async function openFile(file) {
    if (!(await init())) throw new Error('Failed to initialize PDF.js rendering engine.');
    const data = new Uint8Array(await file.arrayBuffer());
    return lib.getDocument({ data, ...FONT_OPTIONS }).promise;
  }

  async function drawPage(page, scale, width, height) {
    const viewport = page.getViewport({ scale });
    const canvas = win.document.createElement('canvas');
    canvas.width = Math.floor(width ?? viewport.width);
    canvas.height = Math.floor(height ?? viewport.height);
    const ctx = canvas.getContext('2d', { alpha: false });
    ctx.fillStyle = '#fff';
    ctx.fillRect(0, 0, canvas.width, canvas.height);
    await page.render({ canvasContext: ctx, viewport }).promise;
    return canvas;
  }

  async function extractCoverImage(file) {
    let doc = null;
    try {
      doc = await openFile(file);
      const page = await doc.getPage(1);
      const natural = page.getViewport({ scale: 1 });
      const dpr = win.devicePixelRatio || 2;
      const scale = (COVER_CSS_WIDTH * dpr) / natural.width;
      const canvas = await drawPage(page, scale);
      const url = canvas.toDataURL('image/jpeg', COVER_QUALITY);
      canvas.width = 0;
      canvas.height = 0;
      return url;
    } catch (error) {
      console.error('Error generating cover image from PDF:', error);
      return getDefaultCoverSvg();
    } finally {
      await doc?.destroy().catch(() => {});
    }
  }

  async function extractPageImage(file, pageNumber) {
    let doc = null;
    try {
      doc = await openFile(file);
      if (!Number.isInteger(pageNumber) || pageNumber < 1 || pageNumber > doc.numPages) {
        throw new RangeError(`Page ${pageNumber} is out of bounds (1–${doc.numPages})`);
      }
      return await drawPage(await doc.getPage(pageNumber), PAGE_IMAGE_SCALE);
    } catch (error) {
      console.error(`Error extracting page ${pageNumber} image from PDF:`, error);
      throw error;
    } finally {
      await doc?.destroy().catch(() => {});
    }
  }

  async function extractText(file, pageLimit = 1) {
    let doc = null;
    try {
      doc = await openFile(file);
      let text = '';
      for (let n = 1; n <= Math.min(doc.numPages, pageLimit); n++) {
        const content = await (await doc.getPage(n)).getTextContent();
        const pageText = content.items.map((item) => item.str ?? '').join(' ');
        text += `\n--- الصفحة ${n} ---\n${pageText}`;
      }
      return text.trim();
    } catch (error) {
      console.error('Error extracting text from PDF:', error);
      return '';
    } finally {
      await doc?.destroy().catch(() => {});
    }
  }

  return {
    init, loadDocument, unloadDocument, unloadAll, extractCoverImage, extractPageImage, extractText, getDefaultCoverSvg,
    /** Whether a document is cached under this id. */
    hasDocument: (bookId) => documents.has(String(bookId)),
  };
}
