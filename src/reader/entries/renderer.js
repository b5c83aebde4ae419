// /vlereader/js/renderer.js: the page renderer. It reaches the reader's other
// objects by their global names, each only when that part of the reader is
// present.
import { PdfRenderer } from '../pdf-renderer.js';
import { callReader } from '../reader-calls.js';

window.PdfRenderer = new PdfRenderer({ state: window.ReaderState, call: callReader });
