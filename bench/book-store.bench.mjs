#!/usr/bin/env node
// The book store in the browser mode (safhar-library-web + Debian's Chromium),
// or with --window in the real window (WebKitGTK under Xvfb, via WebDriver).
//
//   SAFHAR_BUILD_DIR=build node bench/book-store.bench.mjs [--mib 1024] [--reads 200] [--window]
//
// Prints, each against a baseline measured in the same run:
// - a streamed save of --mib MiB in 8 MiB pieces through the storage manager,
//   against raw sequential writing of the same bytes to the same disk (node,
//   8 MiB writes, one fsync at the end like the commit) and against the
//   engine's floor: the same pieces posted to the command channel and refused
//   by the handler right after the body arrived (no file work);
// - peak memory of the page (JS heap) and of the host (VmHWM) during the save;
// - a save of --server-mib MiB (default 900: SQLite keeps a file under 1 GB)
//   from the reference library server, fetched by the host itself, against
//   raw disk and against the streamed save above, with the host's peak memory;
// - 1 MiB book_read_range latency (median, p95) against a 1 MiB answer of the
//   same transport with no seek or range work (fs.read_file of a 1 MiB file).
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';

import { launchChromium } from '../tests/support/browser.mjs';
import { WEB_HOST } from '../tests/support/paths.mjs';
import { admitBrowser, startListening, stopProcess, tempDir } from '../tests/support/processes.mjs';
import { startWindow } from '../tests/window/window-harness.mjs';
import { startLibraryServer } from '../tests/support/library-server.mjs';
import { numberOption, percentile } from './bench-support.mjs';

const arg = numberOption;
const MIB = 1024 * 1024;
const TOTAL = arg('mib', 1024) * MIB;
const READS = arg('reads', 200);
const IN_WINDOW = process.argv.includes('--window');
const SERVER_TOTAL = arg('server-mib', 900) * MIB;

/** The reference server on the page's origin, holding one large file of random bytes. */
async function libraryServerWithLargeFile(bytes) {
  const server = await startLibraryServer();
  execFileSync('sqlite3', [server.db, `INSERT INTO files (storage_key, content_type, data) VALUES ('bench/large.pdf', 'application/pdf', randomblob(${bytes}))`]);
  return { ...server, fileUrl: `${server.url}/cdn/bench%2Flarge.pdf` };
}

// In the page: the storage manager's save of a server address, which the host downloads itself.
function serverSave(run, url) {
  return run(async (url) => {
    const started = performance.now();
    let reports = 0;
    const size = await window.storageManager.saveForOfflineViewFromUrl('bench_download', url, {}, () => { reports += 1; });
    const seconds = (performance.now() - started) / 1000;
    await window.storageManager.removeOfflineBook('bench_download');
    return { size, seconds, reports };
  }, url);
}

function reportServerSave(where, { download, rawSeconds, streamedSeconds, memory }) {
  const rate = (bytes, sec) => (bytes / MIB / sec).toFixed(1);
  const rawRate = TOTAL / rawSeconds;
  const downloadRate = download.size / download.seconds;
  const streamedRate = TOTAL / streamedSeconds;
  console.log(`save of ${(download.size / MIB).toFixed(0)} MiB from the library server, downloaded by the host (${where})`);
  console.log(`  download        ${download.seconds.toFixed(2)} s  ${rate(download.size, download.seconds)} MiB/s  (${download.reports} progress reports)`);
  console.log(`  ratio to raw disk ${(downloadRate / rawRate).toFixed(2)} (target >= 0.5); to the page-streamed save ${(downloadRate / streamedRate).toFixed(2)}×`);
  console.log(`  peak memory     ${memory}`);
}

function hostPeakKiB(pid) {
  const status = fs.readFileSync(`/proc/${pid}/status`, 'utf8');
  return Number(/VmHWM:\s+(\d+)/.exec(status)[1]);
}

function rawDiskSeconds(dir, total) {
  const file = path.join(dir, 'raw-write.bin');
  const piece = Buffer.alloc(8 * MIB, 0x61);
  const started = process.hrtime.bigint();
  const fd = fs.openSync(file, 'w');
  for (let done = 0; done < total; done += piece.length) fs.writeSync(fd, piece, 0, Math.min(piece.length, total - done));
  fs.fsyncSync(fd);
  fs.closeSync(fd);
  const seconds = Number(process.hrtime.bigint() - started) / 1e9;
  fs.rmSync(file);
  return seconds;
}

// In the page: a generated body of `total` bytes in 64 KiB network chunks.
function pageStreamedSave(run, total) {
  return run(async (total) => {
    const unit = new Uint8Array(65536).fill(0x62);
    let sent = 0;
    const body = new ReadableStream({
      pull(controller) {
        if (sent >= total) { controller.close(); return; }
        const n = Math.min(unit.length, total - sent);
        controller.enqueue(unit.slice(0, n));
        sent += n;
      },
    });
    const adapter = window.storageManager.adapters.get('persistent');
    adapter.fetch = async () => new Response(body);
    const started = performance.now();
    const size = await window.storageManager.saveForOfflineViewFromUrl('bench', 'https://cdn.invalid/b.pdf', {});
    return { size, seconds: (performance.now() - started) / 1000 };
  }, total);
}

function pageFloor(run, total) {
  return run(async (total) => {
    const invoke = window.__SAFHAR__.core.invoke;
    const started = performance.now();
    for (let done = 0; done < total; done += 8 * 1024 * 1024) {
      // Built fresh like a real piece; refused for want of an id once the body has arrived.
      const piece = new Uint8Array(Math.min(8 * 1024 * 1024, total - done)).fill(0x63);
      try { await invoke('book_write_part', piece, { headers: { 'x-book-offset': String(done) } }); } catch { /* expected */ }
    }
    return (performance.now() - started) / 1000;
  }, total);
}

function pageReadLatencies(run, reads) {
  return run(async (reads) => {
    const invoke = window.__SAFHAR__.core.invoke;
    const fsApi = window.__SAFHAR__.fs;
    await fsApi.writeFile('safhar-books/floor.bin', new Uint8Array(1024 * 1024), { baseDir: 'AppData' });
    const source = await window.storageManager.getBookRangeSource('bench');
    const range = [];
    const floor = [];
    for (let i = 0; i < reads; i += 1) {
      const begin = ((i * 7919) % Math.floor(source.length / (1024 * 1024) - 1)) * 1024 * 1024;
      let t = performance.now();
      await source.read(begin, begin + 1024 * 1024);
      range.push(performance.now() - t);
      t = performance.now();
      await fsApi.readFile('safhar-books/floor.bin', { baseDir: 'AppData' });
      floor.push(performance.now() - t);
    }
    await fsApi.remove('safhar-books/floor.bin', { baseDir: 'AppData' });
    return { range, floor };
  }, reads);
}

function report(where, { save, rawSeconds, floorSeconds, memory, range, floor }) {
  const mbps = (sec) => (TOTAL / MIB / sec).toFixed(1);
  console.log(`streamed save of ${TOTAL / MIB} MiB in 8 MiB pieces (${where})`);
  console.log(`  save            ${save.seconds.toFixed(2)} s  ${mbps(save.seconds)} MiB/s`);
  console.log(`  raw disk        ${rawSeconds.toFixed(2)} s  ${mbps(rawSeconds)} MiB/s  ratio save/raw ${(rawSeconds / save.seconds).toFixed(2)}`);
  console.log(`  engine floor    ${floorSeconds.toFixed(2)} s  ${mbps(floorSeconds)} MiB/s  ratio save/floor ${(floorSeconds / save.seconds).toFixed(2)}`);
  console.log(`  peak memory     ${memory}`);
  const med = (v) => percentile(v, 50);
  const p95 = (v) => percentile(v, 95);
  console.log(`1 MiB book_read_range over ${READS} reads`);
  console.log(`  range read      median ${med(range).toFixed(2)} ms  p95 ${p95(range).toFixed(2)} ms`);
  console.log(`  1 MiB floor     median ${med(floor).toFixed(2)} ms  p95 ${p95(floor).toFixed(2)} ms  ratio ${(med(range) / med(floor)).toFixed(2)} (target <= 1.2)`);
}

// The window: the host process and its web process, found by name (the
// newest of each, started by this run's WebDriver session).
function newestPid(name) {
  const pids = fs.readdirSync('/proc').filter((d) => /^\d+$/.test(d)).filter((pid) => {
    try { return fs.readFileSync(`/proc/${pid}/comm`, 'utf8').trim() === name; } catch { return false; }
  }).map(Number);
  return pids.length ? Math.max(...pids) : null;
}

async function mainWindow() {
  const win = await startWindow();
  try {
    const run = (fn, a) => win.run(fn, a);
    await run(async () => { for (let i = 0; i < 300 && !(window.storageManager && window.storageManager.isReady); i++) await new Promise((r) => setTimeout(r, 100)); });
    const bookDir = path.join(win.dataHome, 'app.safhar.desktop', 'safhar-books');
    const floorSeconds = await pageFloor(run, TOTAL);
    const rawSeconds = rawDiskSeconds(bookDir, TOTAL);
    const hostPid = newestPid('safhar-library');
    const webPid = newestPid('WebKitWebProces');
    for (const pid of [hostPid, webPid]) if (pid) fs.writeFileSync(`/proc/${pid}/clear_refs`, '5');
    const save = await pageStreamedSave(run, TOTAL);
    if (save.size !== TOTAL) throw new Error(`the save answered ${save.size}, expected ${TOTAL}`);
    const peak = (pid) => (pid ? `${(hostPeakKiB(pid) / 1024).toFixed(1)} MiB` : 'n/a');
    const { range, floor } = await pageReadLatencies(run, READS);
    report('window', { save, rawSeconds, floorSeconds, memory: `host ${peak(hostPid)}; web process ${peak(webPid)}`, range, floor });

    const server = await libraryServerWithLargeFile(SERVER_TOTAL);
    try {
      for (const pid of [hostPid, webPid]) if (pid) fs.writeFileSync(`/proc/${pid}/clear_refs`, '5');
      const download = await serverSave(run, server.fileUrl);
      if (download.size !== SERVER_TOTAL) throw new Error(`the download answered ${download.size}, expected ${SERVER_TOTAL}`);
      reportServerSave('window', { download, rawSeconds, streamedSeconds: save.seconds, memory: `host ${peak(hostPid)}; web process ${peak(webPid)}` });
    } finally {
      await server.stop();
    }
  } finally {
    await win.stop();
  }
}

async function main() {
  const dataHome = tempDir('safhar-bench-books');
  const host = await startListening(WEB_HOST, ['--port', '0'], { env: { XDG_DATA_HOME: dataHome } });
  const context = await launchChromium();
  try {
    await admitBrowser(context, host.launchUrl);
    const page = await context.newPage();
    const run = (fn, a) => page.evaluate(fn, a);
    await page.goto(host.url + '/');
    await page.waitForFunction(() => window.storageManager && window.storageManager.isReady, null, { timeout: 30000 });
    const cdp = await context.newCDPSession(page);
    await cdp.send('Performance.enable');
    const bookDir = path.join(dataHome, 'app.safhar.desktop', 'safhar-books');

    const floorSeconds = await pageFloor(run, TOTAL);
    const rawSeconds = rawDiskSeconds(bookDir, TOTAL);

    let pageHeapPeak = 0;
    const sampler = setInterval(async () => {
      try {
        const { metrics } = await cdp.send('Performance.getMetrics');
        const heap = metrics.find((m) => m.name === 'JSHeapTotalSize');
        if (heap) pageHeapPeak = Math.max(pageHeapPeak, heap.value);
      } catch { /* page busy */ }
    }, 100);
    fs.writeFileSync(`/proc/${host.child.pid}/clear_refs`, '5'); // resets VmHWM to the current size
    const hostBefore = hostPeakKiB(host.child.pid);
    const save = await pageStreamedSave(run, TOTAL);
    clearInterval(sampler);
    const hostPeak = hostPeakKiB(host.child.pid);
    if (save.size !== TOTAL) throw new Error(`the save answered ${save.size}, expected ${TOTAL}`);

    const { range, floor } = await pageReadLatencies(run, READS);
    report('browser mode', {
      save, rawSeconds, floorSeconds, range, floor,
      memory: `page JS heap ${(pageHeapPeak / MIB).toFixed(1)} MiB; host ${(hostPeak / 1024).toFixed(1)} MiB (${(hostBefore / 1024).toFixed(1)} MiB before)`,
    });

    const server = await libraryServerWithLargeFile(SERVER_TOTAL);
    try {
      fs.writeFileSync(`/proc/${host.child.pid}/clear_refs`, '5');
      const download = await serverSave(run, server.fileUrl);
      if (download.size !== SERVER_TOTAL) throw new Error(`the download answered ${download.size}, expected ${SERVER_TOTAL}`);
      reportServerSave('browser mode', { download, rawSeconds, streamedSeconds: save.seconds, memory: `host ${(hostPeakKiB(host.child.pid) / 1024).toFixed(1)} MiB` });
    } finally {
      await server.stop();
    }
  } finally {
    await context.close().catch(() => {});
    await stopProcess(host.child);
    fs.rmSync(dataHome, { recursive: true, force: true });
  }
}

(IN_WINDOW ? mainWindow() : main()).catch((err) => { console.error(err); process.exit(1); });
