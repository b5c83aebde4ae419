// /vlereader/js/annotations.js: highlights, pen, pinned text and the eraser.
import { createAnnotations } from '../annotations/annotations.js';

window.Annotations = createAnnotations({ state: window.ReaderState, renderer: window.PdfRenderer, RL: window.RL });
