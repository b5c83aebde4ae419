// /vlereader/js/toolbar.js: the top bar, reading bar, view buttons, keyboard,
// touch and wheel input, the fit modes, and what runs once a document is on
// screen.
import { createFitModes } from '../fit-modes.js';
import { createToolbar } from '../toolbar/toolbar.js';
import { callReader } from '../reader-calls.js';

const state = window.ReaderState;
const renderer = window.PdfRenderer;
window.Toolbar = createToolbar({ state, renderer, fit: createFitModes({ state, renderer }), call: callReader, RL: window.RL });
