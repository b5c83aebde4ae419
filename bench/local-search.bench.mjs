#!/usr/bin/env node
// Local catalogue search at library scale, in Chromium and in WebKitGTK.
//
//   node bench/local-search.bench.mjs [--count 200000] [--rounds 10] [--repeat 3] [--engine window|browser|both]
//
// The measured part runs without an automation client (page-collector.mjs):
// each engine starts on an address, the page fills a catalogue of synthetic
// Arabic, Urdu and English works and posts its figures. Prints per engine:
// - each query class (script × words) with and without filters: median and
//   95th percentile of searchLocalCatalogue against the floor, a bare
//   substring scan of the same packed texts for the query's longest token
//   measured in the same run (target p95 <= 2x the floor): without its row
//   read, and whole against the floor + a bare read of the page's rows;
// - every filter × sort combination: p95 over all queries (target < 50 ms),
//   once the catalogue's remembered orders exist (and one case before);
// - opening the catalogue from its snapshot (target <= 300 ms), and its parts;
// - the index's memory against the texts it holds (target <= 1.2x the texts
//   + 8 bytes a work), from its own arrays.
import { build } from 'esbuild';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { numberOption, percentile, untilQuiet } from './bench-support.mjs';
import { ENGINES, enginesOption, startCollector } from './page-collector.mjs';

const ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const COUNT = numberOption('count', 200000);
const ROUNDS = numberOption('rounds', 10);
const REPEAT = numberOption('repeat', 3);

const ms = (value) => value.toFixed(1).padStart(7);
const mib = (bytes) => `${(bytes / 1048576).toFixed(1)} MiB`;
const p95 = (values) => percentile(values, 95);
/** A p95 against the floor's p95; a floor under 0.05 ms counts as 0.05 ms. */
const ratioOf = (times, floor) => p95(times) / Math.max(p95(floor), 0.05);

async function pageScript() {
  const bundle = await build({
    entryPoints: [path.join(ROOT, 'bench/local-search-page.js')],
    bundle: true, write: false, format: 'iife', target: 'es2022',
    define: {
      __SAFHAR_SERVER_ORIGIN__: '""', __SAFHAR_CDN_ORIGIN__: '""',
      __SAFHAR_PLATFORM__: JSON.stringify('desktop'), __SAFHAR_VERSION__: JSON.stringify('bench'),
    },
  });
  return bundle.outputFiles[0].text;
}

function printSearch(name, search) {
  console.log(`\n${name}: query classes, p95 against the bare scan of the packed texts (target <= 2.0x)`);
  console.log('  search: scan, filters, rank and the page\'s order, the database left out; with rows: the whole call,'
    + ' which reads the page\'s rows too, against the scan + a bare read of the same rows in one transaction');
  let worst = 0;
  let worstWithRows = 0;
  let worstOfScanAlone = 0;
  for (const { label, group, floor, rows, ranked, times } of search.classes) {
    const ratio = ratioOf(ranked, floor);
    const withRows = p95(times) / Math.max(p95(floor) + p95(rows), 0.05);
    worst = Math.max(worst, ratio);
    worstWithRows = Math.max(worstWithRows, withRows);
    worstOfScanAlone = Math.max(worstOfScanAlone, ratioOf(times, floor));
    console.log(`${label.padEnd(19)} ${group.padEnd(16)} floor p95 ${ms(p95(floor))} ms  search p95 ${ms(p95(ranked))} ms ${ratio.toFixed(2)}x`
      + `   rows p95 ${ms(p95(rows))} ms  with rows median ${ms(percentile(times, 50))} p95 ${ms(p95(times))} ms ${withRows.toFixed(2)}x`);
  }
  console.log(`${name}: worst search p95 / floor p95: ${worst.toFixed(2)}x (target <= 2.0x);`
    + ` with its rows against scan + bare row read: ${worstWithRows.toFixed(2)}x; with its rows against the scan alone: ${worstOfScanAlone.toFixed(2)}x`);
  console.log(`\n${name}: category + title sort before the catalogue's order exists (every match's row read): p95 ${p95(search.cold).toFixed(1)} ms`);
  console.log(`${name}: the catalogue's orders (title, author in two languages, newest) built in the background in ${(search.warm / 1000).toFixed(1)} s`);
  console.log(`${name}: filter × sort, p95 over every query (target < 50 ms)`);
  const sorts = [...new Set(search.sorted.map((cell) => cell.sortBy))];
  console.log(''.padEnd(20) + sorts.map((s) => s.padStart(13)).join(''));
  for (const label of [...new Set(search.sorted.map((cell) => cell.label))]) {
    const cells = search.sorted.filter((cell) => cell.label === label).map((cell) => `${p95(cell.times).toFixed(1)} ms`.padStart(13));
    console.log(label.padEnd(20) + cells.join(''));
  }
  console.log(`${name}: worst filter × sort p95: ${Math.max(...search.sorted.map((cell) => p95(cell.times))).toFixed(1)} ms`);
  console.log(`${name}: empty query, death order: median ${percentile(search.empty, 50).toFixed(1)} ms`);
  console.log(`${name}: first search after a sync page changed 3 works: median ${percentile(search.changed, 50).toFixed(1)} ms,`
    + ` max ${Math.max(...search.changed).toFixed(1)} ms`);
}

function printOpen(name, opens, parts) {
  const openMs = percentile(opens.map((open) => open.ms), 50);
  const median = (key) => percentile(parts.map((part) => part[key]), 50);
  console.log(`\n${name}: open from the snapshot: median ${openMs.toFixed(1)} ms of ${opens.length} (target <= 300 ms);`
    + ` its parts: connecting ${median('connectMs').toFixed(1)} ms, reading the snapshot ${median('readMs').toFixed(1)} ms,`
    + ` making the index of it ${median('loadMs').toFixed(1)} ms; the remembered orders ready after`
    + ` ${percentile(opens.map((open) => open.ordersMs), 50).toFixed(1)} ms`);
  const { footprint } = opens[opens.length - 1];
  const budget = 1.2 * footprint.textBytes + 8 * footprint.works;
  const held = footprint.textBytes + footprint.columnBytes;
  console.log(`${name}: texts held ${mib(footprint.textBytes)} in ${footprint.segments} segment(s); columns and id table ${mib(footprint.columnBytes)}`
    + ` (${(footprint.columnBytes / footprint.works).toFixed(1)} bytes a work)`);
  const heaps = opens.map((open) => open.heapBytes).filter((bytes) => bytes !== null);
  // The same texts as two-byte strings (how they were held before the index's one-byte form).
  const wideBudget = 1.2 * 2 * footprint.textChars + 8 * footprint.works;
  console.log(`${name}: index (texts + columns) ${mib(held)} = ${(held / budget).toFixed(2)}x the budget of 1.2x texts + 8 B a work (${mib(budget)}),`
    + ` ${(held / wideBudget).toFixed(2)}x that budget for the same texts at two bytes a character (${mib(wideBudget)});`
    + (heaps.length > 0 ? ` script heap after open ${mib(Math.max(...heaps))};` : '')
    + ` remembered orders ${footprint.orders} (${mib(footprint.orderBytes)}) besides`);
}

async function measure(collector, engine) {
  const name = ENGINES[engine];
  const filled = await collector.start(engine, 'fill', { count: String(COUNT) });
  console.log(`\n${name}: catalogue of ${filled.size} works (Arabic, Urdu, English) written in ${(filled.ms / 1000).toFixed(1)} s`);
  // Writing 200,000 rows leaves the engine busy for a while (the database's
  // compaction, collections): the searches are timed once it is idle.
  const quietMs = await untilQuiet(process.pid);
  console.log(`${name}: the engine was idle ${(quietMs / 1000).toFixed(1)} s after the writes`);
  const search = await collector.step('search', { rounds: String(ROUNDS) });
  printSearch(name, search);
  // Opening: a fresh document each time, as a page start.
  const opens = [];
  const parts = [];
  for (let i = 0; i < REPEAT; i++) {
    const open = await collector.step('open');
    if (open.size !== search.size) throw new Error(`the snapshot opened ${open.size} works of ${search.size}`);
    opens.push(open);
    parts.push(await collector.step('openParts'));
  }
  printOpen(name, opens, parts);
}

async function main() {
  const engines = enginesOption();
  const collector = await startCollector(await pageScript());
  try {
    for (const engine of engines) await measure(collector, engine);
  } finally {
    await collector.close();
  }
}

main().catch((error) => { console.error(error); process.exit(1); });
