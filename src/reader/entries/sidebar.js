// /vlereader/js/sidebar.js: the sidebar with its panes, the contents tree and
// the thumbnails.
import { createSidebar } from '../sidebar/sidebar.js';
import { callReader } from '../reader-calls.js';

window.Sidebar = createSidebar({ state: window.ReaderState, renderer: window.PdfRenderer, call: callReader, RL: window.RL });
