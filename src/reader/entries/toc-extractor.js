// /vlereader/js/toc-extractor.js: contents built from the page text of a PDF
// without an outline, callable by anyone as TocExtractor.extractToc(doc).
import { createTocExtractor } from '../toc/toc-extractor.js';

window.TocExtractor = createTocExtractor();
