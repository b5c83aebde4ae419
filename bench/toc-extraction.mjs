#!/usr/bin/env node
// Contents extracted from the page text of books without an outline:
//
//   node bench/toc-extraction.mjs [--repeat 5]
//
// - quality: every demo book printed with an index (and no outline) is read
//   by pdf.js and TocExtractor, here in node; the extracted (title, page)
//   pairs are compared with the contents the demo generator printed
//   (var/demo/printed-lines.json), titles compared without white space:
//   precision, recall and time per book (targets: both ≥ 0.9);
// - the extraction never holds back drawing: in Chromium through the host's
//   browser mode, navigation to page 1 drawn for such a book with the
//   extractor and with it removed from the page (ratio, target ≈ 1), and when
//   the contents arrive after page 1.
// Needs the built host and the demo library (bin/build, bin/demo-library).
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import * as pdfjs from 'pdfjs-dist/legacy/build/pdf.mjs';
import { createTocExtractor } from '../src/reader/toc/toc-extractor.js';
import { startStack } from '../tests/e2e/harness.mjs';
import { ROOT } from '../tests/support/paths.mjs';
import { numberOption, percentile } from './bench-support.mjs';

const REPEAT = numberOption('repeat', 5);
const DEMO = join(ROOT, 'var/demo');
const PDFJS = join(ROOT, 'node_modules/pdfjs-dist');

// Titles are compared without white space: lines are items joined by single
// spaces, so "باب اول: مقدمہ" is read as "باب اول : مقدمہ".
const squash = (s) => s.replace(/\s+/g, '');
const pairsOf = (nodes) => nodes.flatMap((n) => [`${squash(n.title)}\u0000${n.dest[0] + 1}`, ...pairsOf(n.items)]);

async function quality() {
  const printed = JSON.parse(readFileSync(join(DEMO, 'printed-lines.json'), 'utf8'));
  const books = Object.entries(printed).filter(([, book]) => book.contents);
  if (!books.length) throw new Error('no demo book with a printed index: rebuild the demo library (bin/demo-library)');
  let extracted = 0;
  let expected = 0;
  let matched = 0;
  const times = [];
  const misses = [];
  for (const [key, book] of books) {
    const data = new Uint8Array(readFileSync(join(DEMO, 'files', key)));
    const doc = await pdfjs.getDocument({ data, cMapUrl: `${PDFJS}/cmaps/`, cMapPacked: true, standardFontDataUrl: `${PDFJS}/standard_fonts/` }).promise;
    if ((await doc.getOutline())?.length) throw new Error(`${key} has an outline`);
    const started = performance.now();
    const got = pairsOf(await createTocExtractor().extractToc(doc));
    times.push(performance.now() - started);
    await doc.destroy();
    const want = new Set(book.contents.map((c) => `${squash(c.title)}\u0000${c.page}`));
    const hits = got.filter((pair) => want.has(pair)).length;
    extracted += got.length;
    expected += want.size;
    matched += hits;
    if (hits < want.size || hits < got.length) misses.push(`${key}: got ${got.map((p) => p.replace('\u0000', ' → ')).join(' | ')}`);
  }
  console.log(`${books.length} books with a printed index: precision ${(matched / extracted).toFixed(3)} (${matched}/${extracted}), `
    + `recall ${(matched / expected).toFixed(3)} (${matched}/${expected}) — targets ≥ 0.9`);
  console.log(`extraction per book: median ${percentile(times, 50).toFixed(1)} ms, slowest ${Math.max(...times).toFixed(1)} ms`);
  for (const miss of misses) console.log(`  differs: ${miss}`);
}

async function firstPage(stack, withExtractor) {
  const context = stack.context;
  const page = await context.newPage();
  if (!withExtractor) await page.addInitScript(() => Object.defineProperty(window, 'TocExtractor', { get: () => undefined, set() {}, configurable: false }));
  const answer = await (await fetch(`${stack.serverUrl}/api/works/al-itqan/pdf`)).json();
  const url = `${stack.appUrl}/vlereader/?pdf=${encodeURIComponent(answer.url || answer.proxy_url)}`;
  const runs = [];
  const contents = [];
  for (let i = 0; i < REPEAT; i++) {
    await page.goto(url);
    await page.waitForFunction(() => performance.getEntriesByName('vl-first-page-drawn').length && ReaderState.outlinePending === false, null, { timeout: 60000 });
    const { drawn, outline } = await page.evaluate(() => ({ drawn: performance.getEntriesByName('vl-first-page-drawn')[0].startTime, outline: ReaderState.outline.length }));
    runs.push(drawn);
    contents.push(outline);
  }
  await page.close();
  return { ms: percentile(runs, 50), contents: Math.max(...contents) };
}

async function delay() {
  const stack = await startStack({ demo: true });
  try {
    // Alternate so that both see the same load of the machine.
    const without = [];
    const withIt = [];
    for (let i = 0; i < 2; i++) {
      without.push(await firstPage(stack, false));
      withIt.push(await firstPage(stack, true));
    }
    const median = (xs) => percentile(xs.map((x) => x.ms), 50);
    console.log(`first page drawn (al-itqan, no outline): without the extractor ${median(without).toFixed(1)} ms, `
      + `with it ${median(withIt).toFixed(1)} ms, ratio ${(median(withIt) / median(without)).toFixed(2)} (target ≈ 1); `
      + `contents entries: ${withIt[0].contents} with, ${without[0].contents} without`);
  } finally {
    await stack.stop();
  }
}

await quality();
if (!process.argv.includes('--quality-only')) await delay();
