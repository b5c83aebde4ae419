#!/usr/bin/env node
// Author browsing over the device's catalogue and the offline shelf, in
// WebKitGTK (the window's engine) and in Chromium, with no library server
// (its address refuses every connection at once).
//
//   node bench/browse.bench.mjs [--works 200000] [--author-works 500] [--saved 1000] [--repeat 20] [--engine window|browser|both]
//
// The measured parts run in the application's own page without an
// automation client (page-collector.mjs): the page built into dist/shell by
// bin/build, with the application script bundled afresh from the sources,
// and bench/browse-page.js after it. Per engine it fills the page's catalogue
// with synthetic works (one author holding `--author-works` of them), then,
// on a fresh start of the page, prints median and p95 of
//   - opening the Authors tab: the century groups drawn, then the first
//     group's page of authors drawn (target p95 <= 100 ms);
//   - selecting the big author: the first screen of the author's books drawn
//     (target p95 <= 100 ms);
// each against its floor measured in the same document, reading the same
// rows straight from the catalogue store (getWorks of the works shown); and,
// with `--saved` entries in the saved-book index, the offline shelf's first
// screen drawn (target <= 200 ms), against the library's generic list
// drawing the same first-screen records.
import { build } from 'esbuild';
import fs from 'node:fs';
import net from 'node:net';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { numberOption, percentile } from './bench-support.mjs';
import { ENGINES, enginesOption, startCollector } from './page-collector.mjs';

const ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const SHELL = path.join(ROOT, 'dist/shell');
const WORKS = numberOption('works', 200000);
const AUTHOR_WORKS = numberOption('author-works', 500);
const SAVED = numberOption('saved', 1000);
const REPEAT = numberOption('repeat', 20);
const BIG_AUTHOR = 7;

const TYPES = {
  '.js': 'text/javascript', '.mjs': 'text/javascript', '.css': 'text/css', '.json': 'application/json', '.html': 'text/html; charset=utf-8',
  '.woff2': 'font/woff2', '.png': 'image/png', '.ico': 'image/x-icon', '.svg': 'image/svg+xml', '.bcmap': 'application/octet-stream',
};

/** An address on loopback where nothing listens: the library server, refusing at once. */
async function refusingOrigin() {
  const probe = net.createServer();
  await new Promise((resolve) => probe.listen(0, '127.0.0.1', resolve));
  const { port } = probe.address();
  await new Promise((resolve) => probe.close(resolve));
  return `http://127.0.0.1:${port}`;
}

async function bundle(entry, defines) {
  const result = await build({
    entryPoints: [path.join(ROOT, entry)], bundle: true, write: false, format: 'iife', target: ['es2020'],
    minify: true, legalComments: 'none', define: defines, external: ['/pdfjs/*'], logLevel: 'warning',
  });
  return result.outputFiles[0].text;
}

/** The application's page as built, with its script from the sources and the bench's after it. */
async function benchPage() {
  const entryDocument = path.join(SHELL, 'index.html');
  if (!fs.existsSync(entryDocument)) throw new Error('dist/shell/index.html is missing: run bin/build first');
  const server = await refusingOrigin();
  const app = await bundle('src/app/main.js', {
    __SAFHAR_SERVER_ORIGIN__: JSON.stringify(server), __SAFHAR_CDN_ORIGIN__: JSON.stringify(server),
    __SAFHAR_PLATFORM__: JSON.stringify('desktop'), __SAFHAR_VERSION__: JSON.stringify('bench'),
  });
  const script = await bundle('bench/browse-page.js', {});
  const html = fs.readFileSync(entryDocument, 'utf8');
  if (!html.includes("'/app.js'") || !html.includes('</body>')) throw new Error('the entry document no longer loads /app.js');
  // The bench's script waits for the application's start (its own script runs after the first frame).
  const document = html.replace('</body>', '<script src="/bench.js"></script>\n</body>');
  const files = (pathname) => {
    if (pathname === '/app.js') return { type: TYPES['.js'], body: app };
    const file = path.resolve(SHELL, '.' + decodeURIComponent(pathname));
    if (!file.startsWith(SHELL + path.sep) || !fs.existsSync(file) || !fs.statSync(file).isFile()) return null;
    return { type: TYPES[path.extname(file)] || 'application/octet-stream', body: fs.readFileSync(file) };
  };
  return { script, page: { document, files } };
}

const p95 = (values) => percentile(values, 95);

function line(label, values, floor, target) {
  const figures = `median ${percentile(values, 50).toFixed(1).padStart(7)} ms  p95 ${p95(values).toFixed(1).padStart(7)} ms`;
  const against = floor ? `  ${(p95(values) / Math.max(p95(floor), 0.05)).toFixed(1)}x the floor's p95` : '';
  const goal = target ? `  (target p95 <= ${target} ms: ${p95(values) <= target ? 'met' : 'NOT met'})` : '';
  return `${label.padEnd(46)} ${figures}${against}${goal}`;
}

async function measure(collector, engine) {
  const name = ENGINES[engine];
  const filled = await collector.start(engine, 'fill', { works: String(WORKS), authorWorks: String(AUTHOR_WORKS), big: String(BIG_AUTHOR) });
  console.log(`\n${name}: catalogue of ${filled.size} works written in ${(filled.filledMs / 1000).toFixed(1)} s;`
    + ` author ${BIG_AUTHOR} has ${AUTHOR_WORKS}; the title order built and saved ${(filled.orderMs / 1000).toFixed(1)} s later`);
  const browse = await collector.step('browse', { repeat: String(REPEAT), big: String(BIG_AUTHOR) });
  console.log(`${name}: after a start, the first opening ${browse.first.toFixed(1)} ms, the first selection ${browse.firstSelect.toFixed(1)} ms`
    + ` (${browse.authorsShown} authors and ${browse.booksShown} books shown)`);
  console.log(line(`${name}: floor, getWorks of the authors shown`, browse.openFloor));
  console.log(line(`${name}: opening the Authors tab`, browse.open, browse.openFloor, 100));
  console.log(line(`${name}: floor, getWorks of the books shown`, browse.selectFloor));
  console.log(line(`${name}: selecting the author of ${AUTHOR_WORKS} works`, browse.select, browse.selectFloor, 100));
  const shelf = await collector.step('shelf', { saved: String(SAVED), repeat: String(REPEAT) });
  console.log(`${name}: saved-book index of ${shelf.entries} entries, ${shelf.shown} of ${shelf.total} rows in the first screen`);
  console.log(line(`${name}: floor, the generic list drawing them`, shelf.floor));
  console.log(line(`${name}: offline shelf, first screen`, shelf.shelf, shelf.floor, 200));
}

async function main() {
  const engines = enginesOption();
  const { script, page } = await benchPage();
  const collector = await startCollector(script, page);
  try {
    for (const engine of engines) await measure(collector, engine);
  } finally {
    await collector.close();
  }
}

main().catch((error) => { console.error(error); process.exit(1); });
