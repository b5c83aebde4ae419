#!/usr/bin/env node
// Catalogue sync and start-up at library scale, in Debian's Chromium and in
// the window (WebKitGTK), against the reference library server filled with
// synthetic works.
//
//   node bench/catalog-sync.bench.mjs [--count 200000] [--repeat 3] [--engine browser|window|both] [--only sync] [--turns 4]
//
// The measured part runs without an automation client: Chromium is started
// with only an address, each page start reads its step from it and posts its
// figures to a collector on the bench's loopback origin (a page driven
// through the DevTools protocol wrote 4–5x slower). The window can only be
// started through WebDriver: it hands the step to the page and then waits,
// sending nothing while the page measures.
//
// Prints: the floor of writing the catalogue (bare puts of the same rows, one
// record per work, one transaction per page) and the full first sync against
// it, taking turns (four times by default), with the writes the sync must
// make (each page's cursor and generation in its transaction, the next page
// fetched meanwhile) made bare beside them; the longest task during the sync
// (Chromium's long-task entries, and the longest gap between the ticks of a
// 5 ms timer) and the phase it fell in; the CPU every process spends during
// the floor's step and the sync, by thread; open() with the index snapshot
// versus open() rebuilding the index from the rows, the heap held after
// open, and an incremental pass after 1,000 changed works.
// SAFHAR_SERVER_BIN names the server binary when it is not in build/server/.
import { build } from 'esbuild';
import { spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { cpuSpent, numberOption, treeThreadCpuMs, untilQuiet } from './bench-support.mjs';

const ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const arg = numberOption;
const COUNT = arg('count', 200000);
const REPEAT = arg('repeat', 3);
// Turns of floor and sync; the storage engine's own speed moves by ±10 % from
// one step to the next, so more turns give a steadier ratio.
const TURNS = arg('turns', 4);
const CHANGED = 1000;
// --only sync: the floor and the first sync, nothing after them.
const ENGINE = process.argv.includes('--engine') ? process.argv[process.argv.indexOf('--engine') + 1] : 'both';
const ONLY = process.argv.includes('--only') ? process.argv[process.argv.indexOf('--only') + 1] : null;

function serverBinary() {
  const candidates = [
    process.env.SAFHAR_SERVER_BIN,
    path.join(ROOT, 'build/server/safhar-library-server'),
    path.join(ROOT, 'build/server-dev/safhar-library-server'),
  ].filter(Boolean);
  const found = candidates.find((file) => fs.existsSync(file));
  if (!found) throw new Error('library server binary not found; build it or set SAFHAR_SERVER_BIN');
  return found;
}

function freePort() {
  return new Promise((resolve, reject) => {
    const srv = net.createServer();
    srv.listen(0, '127.0.0.1', () => { const { port } = srv.address(); srv.close(() => resolve(port)); });
    srv.on('error', reject);
  });
}

function runTool(bin, args) {
  const r = spawnSync(bin, args, { encoding: 'utf8' });
  if (r.status !== 0) throw new Error(`${path.basename(bin)} ${args[0]} failed: ${r.stderr || r.stdout}`);
}

async function startServer(bin, db, port) {
  const child = spawn(bin, ['serve', '--db', db, '--port', String(port)], { stdio: ['ignore', 'ignore', 'inherit'] });
  const origin = `http://127.0.0.1:${port}`;
  for (let i = 0; i < 200; i++) {
    try {
      if ((await fetch(origin + '/api/config')).ok) return { child, origin };
    } catch { /* not listening yet */ }
    await new Promise((r) => setTimeout(r, 50));
  }
  child.kill();
  throw new Error('library server did not start');
}

function stopServer(server) {
  return new Promise((resolve) => { server.child.once('exit', resolve); server.child.kill('SIGTERM'); });
}

async function bundle(entry, serverOrigin = '') {
  const out = await build({
    entryPoints: [path.join(ROOT, entry)],
    bundle: true, write: false, format: 'iife', target: 'es2022',
    define: {
      // The page and the library server's API share the bench's loopback origin.
      __SAFHAR_SERVER_ORIGIN__: JSON.stringify(serverOrigin),
      __SAFHAR_CDN_ORIGIN__: JSON.stringify(serverOrigin),
      __SAFHAR_PLATFORM__: JSON.stringify('desktop'),
      __SAFHAR_VERSION__: JSON.stringify('bench'),
    },
  });
  return out.outputFiles[0].text;
}

/**
 * The bench page's script and the workers it starts, by path. The page asks
 * the library server itself, across origins, as the application does: a
 * proxy on the bench's origin cost the machine CPU that the application's
 * requests never pay.
 */
async function pageScripts(serverOrigin) {
  return {
    '/bench.js': await bundle('bench/catalog-bench-page.js', serverOrigin),
    '/catalog-snapshot-worker.js': await bundle('src/storage/catalog-snapshot-worker.js'),
    '/catalog-sync-worker.js': await bundle('src/storage/catalog-sync-worker.js'),
  };
}

/** Further Chromium switches from SAFHAR_BENCH_CHROMIUM_FLAGS (e.g. a startup trace), split on spaces. */
function extraChromiumFlags() {
  return (process.env.SAFHAR_BENCH_CHROMIUM_FLAGS || '').split(' ').filter(Boolean);
}

/**
 * The bench's own origin: the page and the collector it posts its figures to. `step(name)` starts the page
 * on that step (the browser's first address, or the answer to the previous
 * step's figures) and resolves with its figures.
 */
async function startBenchOrigin(scripts) {
  let answerPrevious = null;
  let receive = null;
  const http = await import('node:http');
  const site = http.createServer((req, res) => {
    if (Object.hasOwn(scripts, req.url)) { res.writeHead(200, { 'Content-Type': 'text/javascript' }); res.end(scripts[req.url]); return; }
    if (req.method === 'POST' && req.url === '/__figures') {
      let body = '';
      req.on('data', (chunk) => { body += chunk; });
      req.on('end', () => {
        answerPrevious = (next) => { res.writeHead(200, { 'Content-Type': 'application/json' }); res.end(JSON.stringify({ next })); };
        receive(JSON.parse(body));
      });
      return;
    }
    res.writeHead(200, { 'Content-Type': 'text/html' });
    res.end('<!doctype html><meta charset="utf-8"><script src="/bench.js"></script>');
  });
  await new Promise((resolve) => site.listen(0, '127.0.0.1', resolve));
  const origin = `http://127.0.0.1:${site.address().port}`;
  let browser = null;
  let run = 0;
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'safhar-bench-profile-'));
  return {
    async step(name) {
      run += 1;
      const url = `${origin}/?step=${name}&run=${run}`;
      const arrived = new Promise((resolve) => { receive = resolve; });
      if (answerPrevious) answerPrevious(url);
      else {
        // No automation client: the browser only gets an address.
        browser = spawn('/usr/bin/chromium', ['--headless=new', '--no-sandbox', '--disable-gpu', '--no-first-run',
          '--disable-background-networking', '--disable-component-update', '--disable-sync', '--enable-precise-memory-info',
          '--js-flags=--expose-gc', `--user-data-dir=${profile}`, ...extraChromiumFlags(), url], { stdio: 'ignore' });
      }
      const { figures } = await arrived;
      if (figures.error) throw new Error(`${name}: ${figures.error}`);
      return figures;
    },
    async close() {
      if (answerPrevious) answerPrevious(null);
      if (browser) await new Promise((resolve) => { browser.once('exit', resolve); browser.kill('SIGTERM'); });
      site.close();
      // Chromium's helper processes may still be writing the profile as they exit.
      for (let attempt = 0; ; attempt++) {
        try { fs.rmSync(profile, { recursive: true, force: true }); break; } catch (error) {
          if (attempt === 20) { console.warn(`could not remove ${profile}: ${error.message}`); break; }
          await new Promise((resolve) => { setTimeout(resolve, 250); });
        }
      }
    },
  };
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const fmt = (ms) => `${ms.toFixed(1)} ms`;
const longest = (ms) => (ms > 0 ? `${ms.toFixed(0)} ms` : 'none over 50 ms');
const stalls = (figures) => `longest task ${figures.longTasksObserved ? longest(figures.longestTaskMs) : 'not reported by this engine'}`
  + `${figures.longestPhase ? ` (${figures.longestPhase})` : ''},`
  + ` longest gap between 5 ms timer ticks ${fmt(figures.stallMs)}${figures.stallPhase ? ` (${figures.stallPhase})` : ''}`
  + (!figures.framesObserved ? ''
    : figures.longestScriptMs > 0 ? `; longest script of the page in a long frame ${fmt(figures.longestScriptMs)} (${figures.longestScriptName})`
      : '; no script of the page ran in a long frame');

/**
 * The floor, the first sync, the opens and an incremental pass in one engine.
 * `engine.step(name)` runs a step of the bench page in a fresh document.
 */
async function measure(engine, { changeWorks }) {
  const say = (line) => console.log(`${engine.name}: ${line}`);
  // Floor, the sync's writes made bare and the sync take turns (four times
  // unless --turns says), every second time in the other order (floor, bare
  // sync writes, sync, sync, bare sync writes, floor, ...): a drift of the
  // machine during the run falls on all alike (in one order only, each step
  // ran slower than the one before it, which charged the drift to the
  // sync). Each writes into an origin holding no other catalogue (in Chromium every database of an
  // origin shares one store, and puts beside 200,000 other records were
  // 20 % slower), and starts once the engine is idle: it goes on working
  // for seconds after a database of 200,000 records is deleted.
  const floors = [];
  const syncs = [];
  // The CPU every process the bench started spends during a step (the
  // engine, the library server, the bench itself), and the cores it keeps
  // busy: on two cores, whether the sync's work beside its writes waits for
  // a core.
  const quietWaits = [];
  const withCpu = async (name) => {
    quietWaits.push(await untilQuiet(process.pid));
    const before = treeThreadCpuMs(process.pid);
    const began = Date.now();
    const figures = await engine.step(name);
    return { ...figures, cpu: cpuSpent(before, treeThreadCpuMs(process.pid)), wallMs: Date.now() - began };
  };
  const runSync = async () => {
    const sync = await withCpu('sync');
    if (!sync.result.ok) throw new Error('full sync did not finish: ' + JSON.stringify(sync.result));
    syncs.push(sync);
    await engine.step('dropCatalogue');
  };
  const asSync = [];
  for (let turn = 0; turn < TURNS; turn++) {
    if (turn % 2 === 0) {
      floors.push(await withCpu('floor'));
      asSync.push(await withCpu('floorAsSync'));
      await runSync();
    } else {
      await runSync();
      asSync.push(await withCpu('floorAsSync'));
      floors.push(await withCpu('floor'));
    }
  }
  const seconds = (ms) => `${(ms / 1000).toFixed(2)} s`;
  const mean = (list, key) => list.reduce((sum, item) => sum + item[key], 0) / list.length;
  const floor = { rows: floors[0].rows, writeMs: mean(floors, 'writeMs') };
  const full = syncs.at(-1);
  const syncMs = mean(syncs, 'ms');
  const syncWriteMs = mean(syncs, 'writeMs');
  say(`floor: bare puts of the same ${floor.rows} rows, one transaction a page: ${seconds(floor.writeMs)}`
    + ` (mean of ${floors.map((f) => seconds(f.writeMs)).join(', ')}; each step started once the engine was idle, after ${quietWaits.map(seconds).join(', ')})`);
  say(`full first sync: ${full.size} rows in ${seconds(syncMs)} (mean of ${syncs.map((f) => seconds(f.ms)).join(', ')})`
    + ` = ${(syncMs / floor.writeMs).toFixed(2)}x the floor (target <= 1.2x); by turn ${syncs.map((sync, k) => (sync.ms / floors[k].writeMs).toFixed(2) + 'x').join(', ')};`
    + ` its page writes ${seconds(syncWriteMs)} = ${(syncWriteMs / floor.writeMs).toFixed(2)}x`
    + ` (${full.writtenHereMs > 0 ? `${seconds(full.writtenHereMs)} of them on the page's thread` : 'all by the sync worker'}), its snapshot ${fmt(full.snapshotMs)}`);
  const cpuLine = ({ cpu, wallMs }) => {
    const busiest = [...cpu].sort((a, b) => b[1] - a[1]);
    const total = busiest.reduce((sum, [, ms]) => sum + ms, 0);
    return `${seconds(total)} of CPU in ${seconds(wallMs)}, ${(total / wallMs).toFixed(2)} of ${os.cpus().length} cores busy; `
      + busiest.filter(([, ms]) => ms >= total / 50).map(([key, ms]) => `${key} ${seconds(ms)}`).join(', ');
  };
  say(`CPU during the floor's step (its fetches, then its puts; last turn): ${cpuLine(floors.at(-1))}`);
  say(`CPU during the sync (last turn): ${cpuLine(full)}`);
  const stalled = syncs.reduce((worst, sync) => (sync.stallMs > worst.stallMs ? sync : worst));
  say(`during the sync (the worse turn): ${stalls(stalled)}`);
  const worse = floors.reduce((worst, f) => (f.stallMs > worst.stallMs ? f : worst));
  say(`during the floor's bare puts (the machine alone): ${stalls(worse)}`);
  const asSyncMs = mean(asSync, 'writeMs');
  say(`the writes the sync must make, made bare (the sync's page writer: rows stamped, each page's cursor and generation`
    + ` in its transaction; the next page fetched meanwhile): ${seconds(asSyncMs)} (mean of ${asSync.map((f) => seconds(f.writeMs)).join(', ')})`
    + ` = ${(asSyncMs / floor.writeMs).toFixed(2)}x the floor; the sync is ${(syncMs / asSyncMs).toFixed(2)}x these, its page writes ${(syncWriteMs / asSyncMs).toFixed(2)}x`);
  if (ONLY !== 'sync') {
    // What follows opens the synced catalogue.
    const again = await engine.step('sync');
    if (!again.result.ok) throw new Error('full sync did not finish: ' + JSON.stringify(again.result));
  }
  for (const warning of syncs.flatMap((sync) => sync.warnings || [])) say(`warned: ${warning}`);
  if (ONLY === 'sync') return;

  const opens = [];
  const rebuilds = [];
  let heap = 0;
  for (let i = 0; i < REPEAT; i++) {
    const open = await engine.step('open');
    if (open.size !== full.size) throw new Error(`snapshot open saw ${open.size} rows`);
    opens.push(open.ms);
    heap = Math.max(heap, open.heapBytes);
  }
  for (let i = 0; i < REPEAT; i++) rebuilds.push((await engine.step('rebuild')).ms);
  const snapMs = median(opens);
  const rebuildMs = median(rebuilds);
  say(`open() with snapshot: ${fmt(snapMs)} (median of ${REPEAT}; target <= 300 ms)`);
  say(`open() rebuilding from rows (baseline): ${fmt(rebuildMs)} (median of ${REPEAT}); snapshot speed-up ${(rebuildMs / snapMs).toFixed(1)}x`);
  if (heap > 0) say(`heap held after open: ${(heap / 1048576).toFixed(1)} MiB (${Math.round(heap / full.size)} bytes a row)`);

  await changeWorks(CHANGED);
  const incremental = await engine.step('incremental');
  say(`incremental pass after ${CHANGED} changes (the catalogue opened by the pass): ${incremental.result.applied} rows over ${incremental.result.pages} page(s)`
    + ` in ${fmt(incremental.ms)}; ${stalls(incremental)}`);
}

/** Chromium started with only an address: no automation client at all. */
async function inChromium(port, measureIn) {
  const bench = await startBenchOrigin(await pageScripts(`http://127.0.0.1:${port}`));
  try {
    await measureIn({ name: 'Chromium', step: (name) => bench.step(name) });
  } finally {
    await bench.close();
  }
}

/**
 * The window (WebKitGTK under Xvfb). WebDriver only starts it and hands each
 * step to a fresh document of the application's own origin (one of its
 * images, so none of the application's scripts run beside the bench); the
 * measured part runs inside the page while the driver waits for its answer.
 */
async function inWindow(port, measureIn) {
  const { startWindow } = await import('../tests/window/window-harness.mjs');
  const script = await bundle('bench/catalog-bench-page.js', `http://127.0.0.1:${port}`);
  const win = await startWindow();
  try {
    await win.wd('POST', '/timeouts', { script: 1_800_000 });
    await measureIn({
      name: 'window (WebKitGTK)',
      async step(name) {
        await win.wd('POST', '/url', { url: 'safhar-app://app/favicon-32x32.png' });
        const figures = await win.wd('POST', '/execute/async', {
          script: `const done = arguments[arguments.length - 1];\n${script}\nwindow.catalogBenchStep(arguments[0]).then(done, (e) => done({ error: String(e) }));`,
          args: [name],
        });
        if (figures.error) throw new Error(`${name}: ${figures.error}`);
        return figures;
      },
    });
  } finally {
    await win.stop();
  }
}

async function main() {
  const engines = { browser: inChromium, window: inWindow };
  const chosen = ENGINE === 'both' ? ['browser', 'window'] : [ENGINE];
  if (!chosen.every((name) => engines[name])) throw new Error(`unknown engine ${ENGINE}: window, browser or both`);
  const bin = serverBinary();
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'safhar-bench-'));
  const db = path.join(work, 'library.db');
  console.log(`filling ${COUNT} synthetic works...`);
  runTool(bin, ['scale', '--db', db, '--count', String(COUNT)]);

  const port = await freePort();
  let server = await startServer(bin, db, port);
  const changeWorks = async (count) => {
    await stopServer(server);
    runTool(bin, ['mutate', '--db', db, '--change', String(count)]);
    server = await startServer(bin, db, port);
  };
  try {
    for (const name of chosen) await engines[name](port, (engine) => measure(engine, { changeWorks }));
  } finally {
    await stopServer(server);
    fs.rmSync(work, { recursive: true, force: true });
  }
}

main().catch((error) => {
  console.error(error);
  process.exitCode = 1;
});
