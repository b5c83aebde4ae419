// /vlereader/js/features.js: bookmarks, page notes, the resume position and
// the address bar, page modes and auto-crop; and the reader's toast.
import { createFeatures } from '../features/features.js';
import { showVlToast } from '../features/toast.js';
import { callReader } from '../reader-calls.js';

window.showVlToast = (message) => showVlToast(message);
window.Features = createFeatures({ state: window.ReaderState, renderer: window.PdfRenderer, call: callReader, RL: window.RL });
