// Contents for a PDF without an outline, built from its page text: the
// printed index ("فهرس", "محتويات") when the sampled pages have one, else the
// headings that open chapters. Printed page numbers are taken as PDF pages.
import { readSampledLines } from './toc-lines.js';
import {
  normalizeForMatch, isIndexHeading, isMainTopicTitle, startsWithMainTopicWord, startsWithNewBranchWord,
  printedPageNumber, indexEntryTitle,
} from './toc-text.js';

const MIN_TITLE_LENGTH = 3;

/** An outline node pointing at a 1-based page, in pdf.js's explicit-destination form. */
export function tocNode(title, page) {
  return { title, dest: [page - 1, { name: 'XYZ' }, null, null, null], items: [] };
}

/** Stage 1: the entries of a printed index, which runs from its heading to the last line. */
export function contentsFromPrintedIndex(lines) {
  const start = lines.findIndex((line) => isIndexHeading(normalizeForMatch(line.text)));
  if (start < 0) return [];
  const top = [];
  for (const line of lines.slice(start + 1)) {
    const title = indexEntryTitle(line.text);
    if (title.length < MIN_TITLE_LENGTH) continue;
    const printed = printedPageNumber(line.text);
    const node = tocNode(title, printed > 0 ? printed : line.page);
    if (isMainTopicTitle(title) || !top.length) top.push(node);
    else top[top.length - 1].items.push(node);
  }
  return top;
}

/** Stage 2: lines that open a chapter or a section, on the page they were read from. */
export function contentsFromHeadings(lines) {
  const top = [];
  for (const line of lines) {
    const normalized = normalizeForMatch(line.text);
    if (!startsWithMainTopicWord(normalized)) continue;
    const node = tocNode(line.text.trim(), line.page);
    if (startsWithNewBranchWord(normalized) || !top.length) top.push(node);
    else top[top.length - 1].items.push(node);
  }
  return top;
}

/** Contents from lines already read: the printed index, else the headings. */
export function contentsFromLines(lines) {
  const fromIndex = contentsFromPrintedIndex(lines);
  return fromIndex.length ? fromIndex : contentsFromHeadings(lines);
}

// The result carries its own flag as well, so two books extracted at once
// (two tabs) cannot read each other's.
function withFlag(outline, noTextLayer) {
  return Object.defineProperty(outline, 'noTextLayer', { value: noTextLayer });
}

export function createTocExtractor({ readLines = readSampledLines } = {}) {
  const extractor = {
    /** True after an extraction found no text on any sampled page (a scan). */
    noTextLayer: false,

    async extractToc(doc) {
      extractor.noTextLayer = false;
      if (!doc || !(doc.numPages > 0)) return withFlag([], false);
      const lines = await readLines(doc);
      if (!lines.length) {
        extractor.noTextLayer = true;
        return withFlag([], true);
      }
      return withFlag(contentsFromLines(lines), false);
    },
  };
  return extractor;
}
