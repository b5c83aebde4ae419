// Reading the lines of a book's pages for contents extraction: which pages
// are sampled, and how a page's text items become lines of text.
import { foldPresentationForms } from './toc-text.js';

const SAMPLE_HEAD = 15;
const SAMPLE_TAIL = 15;
const ARABIC_SCRIPT = /[\u0600-\u06FF\u0750-\u077F\u08A0-\u08FF\uFB50-\uFDFF\uFE70-\uFEFE]/;

/** Pages 1…15 and the last 15, each once: every page of a book up to 30 pages. */
export function samplePages(pageCount) {
  const pages = [];
  for (let p = 1; p <= Math.min(SAMPLE_HEAD, pageCount); p++) pages.push(p);
  for (let p = Math.max(SAMPLE_HEAD + 1, pageCount - SAMPLE_TAIL + 1); p <= pageCount; p++) pages.push(p);
  return pages;
}

/**
 * A page's text items grouped into lines by their baseline (4-unit buckets,
 * top to bottom). Within a line the stream order is kept, except that every
 * run of items holding Arabic script is reversed: producers that paint
 * right-to-left glyphs in visual order would otherwise give reversed titles.
 * @param {Array<{str?: string, transform?: number[]}>} items
 * @returns {string[]}
 */
export function groupIntoLines(items) {
  const buckets = new Map();
  for (const item of items) {
    if (typeof item?.str !== 'string' || !item.str.trim()) continue;
    const y = Number(item.transform?.[5]);
    if (!Number.isFinite(y)) continue;
    const bucket = Math.round(y / 4) * 4;
    if (!buckets.has(bucket)) buckets.set(bucket, []);
    buckets.get(bucket).push(item.str);
  }
  const lines = [];
  for (const bucket of [...buckets.keys()].sort((a, b) => b - a)) {
    const text = reverseArabicRuns(buckets.get(bucket)).join(' ').replace(/\s+/g, ' ').trim();
    if (text) lines.push(foldPresentationForms(text));
  }
  return lines;
}

// Punctuation alone (a colon, a bracket, a dash) between two Arabic items
// belongs to the right-to-left run around it, as the bidirectional algorithm
// places it: "باب اول: مقدمہ" painted in visual order would otherwise read
// "مقدمہ : باب اول". Digits, Latin and dot leaders at a run's edge stay put.
const PUNCTUATION_ONLY = /^[^\p{L}\p{N}]+$/u;

function reverseArabicRuns(strings) {
  const out = [];
  let run = [];
  for (let i = 0; i < strings.length; i++) {
    const s = strings[i];
    if (ARABIC_SCRIPT.test(s)) { run.push(s); continue; }
    if (run.length && PUNCTUATION_ONLY.test(s)) {
      let j = i;
      while (j < strings.length && !ARABIC_SCRIPT.test(strings[j]) && PUNCTUATION_ONLY.test(strings[j])) j++;
      if (j < strings.length && ARABIC_SCRIPT.test(strings[j])) {
        run.push(...strings.slice(i, j));
        i = j - 1;
        continue;
      }
    }
    out.push(...run.reverse(), s);
    run = [];
  }
  out.push(...run.reverse());
  return out;
}

/**
 * The lines of the sampled pages as {text, page}, in page order. A page
 * whose text cannot be read is skipped.
 */
export async function readSampledLines(doc) {
  const lines = [];
  for (const pageNumber of samplePages(doc.numPages)) {
    let items;
    try {
      const page = await doc.getPage(pageNumber);
      items = (await page.getTextContent()).items;
    } catch {
      continue;
    }
    for (const text of groupIntoLines(items ?? [])) lines.push({ text, page: pageNumber });
  }
  return lines;
}
