#!/usr/bin/env node
// Catalogue sync and start-up at library scale, in Debian's Chromium against
// the reference library server filled with synthetic works.
//
//   node bench/catalog-sync.bench.mjs [--count 200000] [--repeat 3]
//
// Prints: the full first sync (time, rows per second), open() with the index
// snapshot versus open() rebuilding the index from the rows (and their
// ratio), the heap held by the index, and an incremental pass after 1,000
// changed works. SAFHAR_SERVER_BIN names the server binary when it is not in
// build/server/.
import { build } from 'esbuild';
import { spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';
import { numberOption } from './bench-support.mjs';

const ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const arg = numberOption;
const COUNT = arg('count', 200000);
const REPEAT = arg('repeat', 3);
const CHANGED = 1000;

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

async function pageBundle(origin) {
  const out = await build({
    entryPoints: [path.join(ROOT, 'bench/catalog-bench-page.js')],
    bundle: true, write: false, format: 'iife', target: 'es2022',
    define: {
      __SAFHAR_SERVER_ORIGIN__: JSON.stringify(origin),
      __SAFHAR_CDN_ORIGIN__: JSON.stringify(origin),
      __SAFHAR_PLATFORM__: JSON.stringify('desktop'),
      __SAFHAR_VERSION__: JSON.stringify('bench'),
    },
  });
  return out.outputFiles[0].text;
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const fmt = (ms) => `${ms.toFixed(1)} ms`;

async function main() {
  const bin = serverBinary();
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'safhar-bench-'));
  const db = path.join(work, 'library.db');
  console.log(`filling ${COUNT} synthetic works...`);
  runTool(bin, ['scale', '--db', db, '--count', String(COUNT)]);

  const port = await freePort();
  let server = await startServer(bin, db, port);
  const script = await pageBundle(server.origin);
  const browser = await chromium.launch({
    executablePath: '/usr/bin/chromium',
    args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync'],
  });
  try {
    const context = await browser.newContext();
    const page = await context.newPage();
    const cdp = await context.newCDPSession(page);
    const load = async () => {
      await page.goto(server.origin + '/');
      await page.addScriptTag({ content: script });
    };
    const heapUsed = async () => {
      await cdp.send('HeapProfiler.collectGarbage');
      return (await cdp.send('Runtime.getHeapUsage')).usedSize;
    };

    await load();
    const full = await page.evaluate(() => window.catalogBench.sync());
    if (!full.result.ok) throw new Error('full sync did not finish: ' + JSON.stringify(full.result));
    console.log(`full first sync: ${full.size} rows in ${(full.ms / 1000).toFixed(2)} s, ${Math.round(full.size / (full.ms / 1000))} rows/s (target < 30 s)`);

    const opens = { snapshot: [], rebuild: [] };
    let indexBytes = 0;
    for (let i = 0; i < REPEAT; i++) {
      await load();
      const before = await heapUsed();
      const snap = await page.evaluate(() => window.catalogBench.open());
      if (snap.size !== full.size) throw new Error(`snapshot open saw ${snap.size} rows`);
      indexBytes = Math.max(indexBytes, (await heapUsed()) - before);
      opens.snapshot.push(snap.ms);
      await page.evaluate(() => window.catalogBench.release());

      await load();
      await page.evaluate(() => window.catalogBench.dropSnapshot());
      const rebuilt = await page.evaluate(() => window.catalogBench.open());
      opens.rebuild.push(rebuilt.ms);
      await page.evaluate(() => window.catalogBench.release());
    }
    const snapMs = median(opens.snapshot);
    const rebuildMs = median(opens.rebuild);
    console.log(`open() with snapshot: ${fmt(snapMs)} (median of ${REPEAT}; target < 200 ms)`);
    console.log(`open() rebuilding from rows (baseline): ${fmt(rebuildMs)} (median of ${REPEAT})`);
    console.log(`snapshot speed-up over rebuild: ${(rebuildMs / snapMs).toFixed(1)}x (target >= 10x)`);
    console.log(`index heap at ${full.size} rows: ${(indexBytes / 1048576).toFixed(1)} MiB (${Math.round(indexBytes / full.size)} bytes per row)`);

    await stopServer(server);
    runTool(bin, ['mutate', '--db', db, '--change', String(CHANGED)]);
    server = await startServer(bin, db, port);
    await load();
    const incremental = await page.evaluate(() => window.catalogBench.sync());
    console.log(`incremental pass after ${CHANGED} changes: ${incremental.result.applied} rows over ${incremental.result.pages} page(s) in ${fmt(incremental.ms)}`);
  } finally {
    await browser.close();
    await stopServer(server);
    fs.rmSync(work, { recursive: true, force: true });
  }
}

main().catch((error) => {
  console.error(error);
  process.exitCode = 1;
});
