#!/usr/bin/env node
// Local catalogue search at library scale in Debian's Chromium.
//
//   node bench/local-search.bench.mjs [--count 200000] [--rounds 5]
//
// Fills a catalogue of synthetic Arabic works, then prints the median and
// 95th percentile of searchLocalCatalogue for one-, two- and three-word
// queries with and without filters, next to a baseline measured in the same
// run (a bare substring scan of the index for one token).
import { build } from 'esbuild';
import http from 'node:http';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';
import { numberOption, percentile } from './bench-support.mjs';

const ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const arg = numberOption;
const COUNT = arg('count', 200000);
const ROUNDS = arg('rounds', 5);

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
  const browser = await chromium.launch({
    executablePath: process.env.SAFHAR_CHROMIUM || '/usr/bin/chromium', headless: true,
    args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync'],
  });
  try {
    const page = await browser.newPage();
    await page.goto(`http://127.0.0.1:${server.address().port}/`);
    const started = Date.now();
    const size = await page.evaluate((n) => window.localSearchBench.fill(n), COUNT);
    console.log(`catalogue: ${size} works written in ${((Date.now() - started) / 1000).toFixed(1)} s`);
    const queries = await page.evaluate(() => window.localSearchBench.queries());
    const groups = { 'one word': queries.filter((_, i) => i % 3 === 0), 'two words': queries.filter((_, i) => i % 3 === 1), 'three words': queries.filter((_, i) => i % 3 === 2) };
    // One unmeasured pass so the figures are of compiled code, not of the first calls.
    await page.evaluate((q) => window.localSearchBench.time(q, {}, 1), queries);
    const baseline = await page.evaluate(([q, r]) => window.localSearchBench.scan(q, r), [queries, ROUNDS]);
    const baseMedian = percentile(baseline, 50);
    console.log(`baseline (bare one-token scan): median ${baseMedian.toFixed(2)} ms`);
    const cases = [['no filters', {}], ['language + century filters', { language: 'arabic', century: '7' }], ['category filter, title sort', { category: '3', sortBy: 'title-asc' }]];
    for (const [label, options] of cases) {
      for (const [group, list] of Object.entries(groups)) {
        const times = await page.evaluate(([q, o, r]) => window.localSearchBench.time(q, o, r), [list, options, ROUNDS]);
        const median = percentile(times, 50);
        const p95 = percentile(times, 95);
        console.log(`${label.padEnd(28)} ${group.padEnd(12)} median ${median.toFixed(1).padStart(7)} ms  p95 ${p95.toFixed(1).padStart(7)} ms  (${(median / baseMedian).toFixed(1)}x baseline)`);
      }
    }
    const empty = await page.evaluate((r) => window.localSearchBench.time([''], { sortBy: 'death-desc' }, r), ROUNDS);
    console.log(`empty query, death order      median ${percentile(empty, 50).toFixed(1)} ms  first ${empty[0].toFixed(1)} ms`);
    const changed = await page.evaluate(([q, r]) => window.localSearchBench.afterChange(q, r), [queries[0], ROUNDS]);
    console.log(`first search after a sync page median ${percentile(changed, 50).toFixed(1)} ms  max ${Math.max(...changed).toFixed(1)} ms`);
  } finally {
    await browser.close();
    server.close();
  }
}

main().catch((error) => { console.error(error); process.exit(1); });
