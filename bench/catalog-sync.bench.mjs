#!/usr/bin/env node
// Catalogue sync and start-up at library scale, in Debian's Chromium against
// the reference library server filled with synthetic works.
//
//   node bench/catalog-sync.bench.mjs [--count 200000] [--repeat 3]
//
// The measured part runs without an automation client: Chromium is started
// with only an address, each page start reads its step from it and posts its
// figures to a collector on the bench's loopback origin (a page driven
// through the DevTools protocol wrote 4–5x slower).
//
// Prints: the floor of writing the catalogue (bare puts of the same rows, one
// record per work, one transaction per page) and the full first sync against
// it, with the longest task during the sync; open() with the index snapshot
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
import { numberOption } from './bench-support.mjs';

const ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const arg = numberOption;
const COUNT = arg('count', 200000);
const REPEAT = arg('repeat', 3);
const CHANGED = 1000;
// --only sync: the floor and the first sync, nothing after them.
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

async function bundle(entry) {
  const out = await build({
    entryPoints: [path.join(ROOT, entry)],
    bundle: true, write: false, format: 'iife', target: 'es2022',
    define: {
      // The page and the library server's API share the bench's loopback origin.
      __SAFHAR_SERVER_ORIGIN__: '""',
      __SAFHAR_CDN_ORIGIN__: '""',
      __SAFHAR_PLATFORM__: JSON.stringify('desktop'),
      __SAFHAR_VERSION__: JSON.stringify('bench'),
    },
  });
  return out.outputFiles[0].text;
}

/** The bench page's script and the workers it starts, by path. */
async function pageScripts() {
  return {
    '/bench.js': await bundle('bench/catalog-bench-page.js'),
    '/catalog-snapshot-worker.js': await bundle('src/storage/catalog-snapshot-worker.js'),
  };
}

/**
 * The bench's own origin: the page, the library server's API behind it, and
 * the collector the page posts its figures to. `step(name)` starts the page
 * on that step (the browser's first address, or the answer to the previous
 * step's figures) and resolves with its figures.
 */
async function startBenchOrigin(scripts, serverPort) {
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
    if (req.url.startsWith('/api/')) {
      const upstream = http.request({ host: '127.0.0.1', port: serverPort, path: req.url, method: req.method, headers: req.headers }, (answer) => {
        res.writeHead(answer.statusCode, answer.headers);
        answer.pipe(res);
      });
      upstream.on('error', () => { res.writeHead(502); res.end(); });
      req.pipe(upstream);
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
          '--js-flags=--expose-gc', `--user-data-dir=${profile}`, url], { stdio: 'ignore' });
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
const stalls = (figures) => `longest task ${longest(figures.longestTaskMs)}${figures.longestPhase ? ` (${figures.longestPhase})` : ''},`
  + ` longest gap between 5 ms timer ticks ${fmt(figures.stallMs)}${figures.stallPhase ? ` (${figures.stallPhase})` : ''}`;

async function main() {
  const bin = serverBinary();
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'safhar-bench-'));
  const db = path.join(work, 'library.db');
  console.log(`filling ${COUNT} synthetic works...`);
  runTool(bin, ['scale', '--db', db, '--count', String(COUNT)]);

  const port = await freePort();
  let server = await startServer(bin, db, port);
  const bench = await startBenchOrigin(await pageScripts(), port);
  try {
    const floor = await bench.step('floor');
    const full = await bench.step('sync');
    if (!full.result.ok) throw new Error('full sync did not finish: ' + JSON.stringify(full.result));
    console.log(`floor: bare puts of the same ${floor.rows} rows, one transaction a page: ${(floor.writeMs / 1000).toFixed(2)} s`);
    console.log(`full first sync: ${full.size} rows in ${(full.ms / 1000).toFixed(2)} s = ${(full.ms / floor.writeMs).toFixed(2)}x the floor (target <= 1.2x);`
      + ` its page writes ${(full.writeMs / 1000).toFixed(2)} s = ${(full.writeMs / floor.writeMs).toFixed(2)}x, its snapshot ${fmt(full.snapshotMs)}`);
    console.log(`  during the sync: ${stalls(full)}`);
    console.log(JSON.stringify(full.probe));
    if (ONLY === 'sync') return;

    const opens = [];
    const rebuilds = [];
    let heap = 0;
    for (let i = 0; i < REPEAT; i++) {
      const open = await bench.step('open');
      if (open.size !== full.size) throw new Error(`snapshot open saw ${open.size} rows`);
      opens.push(open.ms);
      heap = Math.max(heap, open.heapBytes);
    }
    for (let i = 0; i < REPEAT; i++) rebuilds.push((await bench.step('rebuild')).ms);
    const snapMs = median(opens);
    const rebuildMs = median(rebuilds);
    console.log(`open() with snapshot: ${fmt(snapMs)} (median of ${REPEAT}; target <= 300 ms)`);
    console.log(`open() rebuilding from rows (baseline): ${fmt(rebuildMs)} (median of ${REPEAT}); snapshot speed-up ${(rebuildMs / snapMs).toFixed(1)}x`);
    console.log(`heap held after open: ${(heap / 1048576).toFixed(1)} MiB (${Math.round(heap / full.size)} bytes a row)`);

    await stopServer(server);
    runTool(bin, ['mutate', '--db', db, '--change', String(CHANGED)]);
    server = await startServer(bin, db, port);
    const incremental = await bench.step('incremental');
    console.log(`incremental pass after ${CHANGED} changes: ${incremental.result.applied} rows over ${incremental.result.pages} page(s)`
      + ` in ${fmt(incremental.ms)}; ${stalls(incremental)}`);
  } finally {
    await stopServer(server);
    await bench.close();
    fs.rmSync(work, { recursive: true, force: true });
  }
}

main().catch((error) => {
  console.error(error);
  process.exitCode = 1;
});
