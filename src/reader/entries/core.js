// /vlereader/js/core.js: the URL contract and ReaderState.
import { toEnglishSlug, parseReaderUrl, buildReaderUrl } from '../reader-url.js';
import { createReaderState } from '../reader-state.js';

const ReaderState = createReaderState();
ReaderState.applyTheme();
Object.assign(window, { toEnglishSlug, parseReaderUrl, buildReaderUrl, ReaderState });
