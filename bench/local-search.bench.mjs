#!/usr/bin/env node
// Local catalogue search at library scale in Debian's Chromium.
//
//   node bench/local-search.bench.mjs [--count 200000] [--rounds 3] [--repeat 3]
//
// Fills a catalogue of synthetic Arabic, Urdu and English works and prints:
// - each query class (script × words) with and without filters: median and
//   95th percentile of searchLocalCatalogue against the floor, a bare
//   substring scan of the same packed texts for the query's longest token
//   measured in the same run (target p95 <= 2x the floor);
// - every filter × sort combination: p95 over all queries (target < 50 ms),
//   once the catalogue's remembered orders exist (and one case before);
// - opening the catalogue from its snapshot (target <= 300 ms) against
//   rebuilding the index from the rows;
// - the index's memory against the texts it holds (target <= 1.2x the texts
//   + 8 bytes a work), from the heap and from its own arrays.
import { build } from 'esbuild';
import http from 'node:http';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';
import { numberOption, percentile } from './bench-support.mjs';

const ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const arg = numberOption;
const COUNT = arg('count', 200000);
const ROUNDS = arg('rounds', 3);
const REPEAT = arg('repeat', 3);

const FILTERS = [
  ['no filter', {}], ['language', { language: 'urdu' }], ['century', { century: '7' }], ['category', { category: '3' }],
  ['author', { author: '42' }], ['language + century', { language: 'arabic', century: '7' }],
];
const SORTS = ['relevance', 'title-asc', 'author-asc', 'created-desc', 'death-asc', 'death-desc'];

const ms = (value) => value.toFixed(1).padStart(7);

async function main() {
  const bundle = await build({
    entryPoints: [path.join(ROOT, 'bench/local-search-page.js')],
    bundle: true, write: false, format: 'iife', target: 'es2022',
    define: {
      __SAFHAR_SERVER_ORIGIN__: '""', __SAFHAR_CDN_ORIGIN__: '""',
      __SAFHAR_PLATFORM__: JSON.stringify('desktop'), __SAFHAR_VERSION__: JSON.stringify('bench'),
    },
  });
  const script = bundle.outputFiles[0].text;
  const server = http.createServer((req, res) => {
    if (req.url === '/bench.js') { res.writeHead(200, { 'Content-Type': 'text/javascript' }); res.end(script); return; }
    res.writeHead(200, { 'Content-Type': 'text/html' });
    res.end('<!doctype html><meta charset="utf-8"><script src="/bench.js"></script>');
  });
  await new Promise((r) => server.listen(0, '127.0.0.1', r));
  const origin = `http://127.0.0.1:${server.address().port}/`;
  const browser = await chromium.launch({
    executablePath: process.env.SAFHAR_CHROMIUM || '/usr/bin/chromium', headless: true,
    args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync'],
  });
  try {
    const context = await browser.newContext();
    const page = await context.newPage();
    const cdp = await context.newCDPSession(page);
    const heapUsed = async () => {
      await cdp.send('HeapProfiler.collectGarbage');
      return (await cdp.send('Runtime.getHeapUsage')).usedSize;
    };
    await page.goto(origin);
    const started = Date.now();
    const size = await page.evaluate((n) => window.localSearchBench.fill(n), COUNT);
    console.log(`catalogue: ${size} works (Arabic, Urdu, English) written in ${((Date.now() - started) / 1000).toFixed(1)} s`);
    const groups = await page.evaluate(() => window.localSearchBench.queries());
    const all = Object.values(groups).flat();
    // One unmeasured pass so the figures are of compiled code, not of the first calls.
    await page.evaluate((q) => window.localSearchBench.time(q, {}, 1), all);

    console.log('\nquery classes: p95 against the bare scan of the packed texts (target <= 2.0x)');
    let worstRatio = 0;
    for (const [label, options] of [['no filter', {}], ['language + century', { language: 'arabic', century: '7' }], ['category', { category: '3' }]]) {
      for (const [group, list] of Object.entries(groups)) {
        const floor = await page.evaluate(([q, r]) => window.localSearchBench.floor(q, r), [list, ROUNDS]);
        const times = await page.evaluate(([q, o, r]) => window.localSearchBench.time(q, o, r), [list, options, ROUNDS]);
        const ratio = percentile(times, 95) / Math.max(percentile(floor, 95), 0.05);
        worstRatio = Math.max(worstRatio, ratio);
        console.log(`${label.padEnd(20)} ${group.padEnd(18)} median ${ms(percentile(times, 50))} ms  p95 ${ms(percentile(times, 95))} ms`
          + `  floor p95 ${ms(percentile(floor, 95))} ms  ${ratio.toFixed(2)}x`);
      }
    }
    console.log(`worst p95 / floor p95: ${worstRatio.toFixed(2)}x (target <= 2.0x)`);
    // The same without reading the page's rows: what the scan and the ranking add to the floor.
    let worstRankOnly = 0;
    for (const [group, list] of Object.entries(groups)) {
      const floor = await page.evaluate(([q, r]) => window.localSearchBench.floor(q, r), [list, ROUNDS]);
      const times = await page.evaluate(([q, r]) => window.localSearchBench.rankOnly(q, r), [list, ROUNDS]);
      worstRankOnly = Math.max(worstRankOnly, percentile(times, 95) / Math.max(percentile(floor, 95), 0.05));
    }
    console.log(`scan and rank without the row fetch, no filter: worst p95 / floor p95 ${worstRankOnly.toFixed(2)}x`);

    const cold = await page.evaluate(([q, r]) => window.localSearchBench.time(q, { category: '3', sortBy: 'title-asc' }, r), [all.slice(0, 6), 1]);
    console.log(`\ncategory + title sort before the catalogue's order exists (every match's row read): p95 ${percentile(cold, 95).toFixed(1)} ms`);
    const warm = await page.evaluate((s) => window.localSearchBench.warmOrders(s, ['ar', 'en']), ['title-asc', 'author-asc', 'created-desc']);
    console.log(`the catalogue's orders (title, author in two languages, newest) built in the background in ${(warm / 1000).toFixed(1)} s`);
    console.log('\nfilter × sort: p95 over every query (target < 50 ms)');
    let worstSorted = 0;
    console.log(''.padEnd(20) + SORTS.map((s) => s.padStart(13)).join(''));
    for (const [label, filter] of FILTERS) {
      const cells = [];
      for (const sortBy of SORTS) {
        const times = await page.evaluate(([q, o, r]) => window.localSearchBench.time(q, o, r), [all, { ...filter, sortBy }, 1]);
        const p95 = percentile(times, 95);
        worstSorted = Math.max(worstSorted, p95);
        cells.push(`${p95.toFixed(1)} ms`.padStart(13));
      }
      console.log(label.padEnd(20) + cells.join(''));
    }
    console.log(`worst filter × sort p95: ${worstSorted.toFixed(1)} ms`);

    const empty = await page.evaluate((r) => window.localSearchBench.time([''], { sortBy: 'death-desc' }, r), ROUNDS);
    console.log(`\nempty query, death order: median ${percentile(empty, 50).toFixed(1)} ms`);
    const changed = await page.evaluate(([q, r]) => window.localSearchBench.afterChange(q, r), [all[0], ROUNDS]);
    console.log(`first search after a sync page changed 3 works: median ${percentile(changed, 50).toFixed(1)} ms, max ${Math.max(...changed).toFixed(1)} ms`);

    // Opening: a fresh page each time, so nothing of the filled store stays in the heap.
    const opens = [];
    let heapDelta = 0;
    let footprint = null;
    for (let i = 0; i < REPEAT; i++) {
      await page.evaluate(() => window.localSearchBench.release());
      await page.goto(origin);
      const before = await heapUsed();
      const open = await page.evaluate(() => window.localSearchBench.open());
      if (open.size !== size) throw new Error(`the snapshot opened ${open.size} works`);
      heapDelta = Math.max(heapDelta, (await heapUsed()) - before);
      footprint = await page.evaluate(() => window.localSearchBench.footprint());
      opens.push(open.ms);
    }
    const openMs = percentile(opens, 50);
    console.log(`\nopen from the snapshot: median ${openMs.toFixed(1)} ms of ${REPEAT} (target <= 300 ms)`);
    const budget = 1.2 * footprint.textBytes + 8 * footprint.works;
    const mib = (bytes) => `${(bytes / 1048576).toFixed(1)} MiB`;
    console.log(`texts held: ${mib(footprint.textBytes)} in ${footprint.segments} segment(s); columns and id table: ${mib(footprint.columnBytes)}`
      + ` (${(footprint.columnBytes / footprint.works).toFixed(1)} bytes a work)`);
    // Typed arrays live outside the script heap: the index's own count is texts + columns.
    const held = footprint.textBytes + footprint.columnBytes;
    console.log(`index (texts + columns): ${mib(held)} = ${(held / budget).toFixed(2)}x the budget of 1.2x texts + 8 B a work (${mib(budget)});`
      + ` script heap after open ${mib(heapDelta)}; remembered orders ${footprint.orders} (${mib(footprint.orderBytes)}) besides`);
  } finally {
    await browser.close();
    server.close();
  }
}

main().catch((error) => { console.error(error); process.exit(1); });
