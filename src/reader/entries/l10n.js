// /vlereader/js/l10n.js: the reader's strings.
import { createRL } from '../reader-l10n.js';

window.RL = createRL();
window._vlT = (key, fallback) => { const s = window.RL.t(key); return s === key ? fallback : s; };
