// Benchmark of the library server at catalogue scale: catalogue sync pages
// per second over 200,000 works, an incremental sync after changes, and
// /api/works?q= search latency. Every figure is also given as a ratio to a
// trivial endpoint (/api/auth/config) measured in the same run.
//
// usage: node bench/server-sync.mjs [--works N] [--server PATH]
import { spawn, execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const root = resolve(dirname(fileURLToPath(import.meta.url)), '..');
const arg = (name, def) => {
  const i = process.argv.indexOf(name);
  return i > 0 ? process.argv[i + 1] : def;
};
const works = Number(arg('--works', '200000'));
const server = arg('--server', [join(root, 'build/server/safhar-library-server'), join(root, 'build/server-dev/safhar-library-server')].find(existsSync));
if (!server) throw new Error('build the server first (build/server/safhar-library-server)');

const dir = mkdtempSync(join(tmpdir(), 'safhar-bench-'));
const db = join(dir, 'bench.db');
const ms = (t0) => Number(process.hrtime.bigint() - t0) / 1e6;
const pct = (xs, p) => [...xs].sort((a, b) => a - b)[Math.min(xs.length - 1, Math.floor((xs.length * p) / 100))];

function startServer() {
  return new Promise((resolveStart, reject) => {
    const child = spawn(server, ['serve', '--db', db, '--port', '0'], { stdio: ['ignore', 'pipe', 'inherit'] });
    child.stdout.setEncoding('utf8');
    child.stdout.once('data', (line) => {
      const m = /listening on (http:\/\/127\.0\.0\.1:\d+)\//.exec(line);
      m ? resolveStart({ child, base: m[1] }) : reject(new Error(`unexpected: ${line}`));
    });
    child.once('error', reject);
  });
}

async function timeGet(base, path) {
  const t0 = process.hrtime.bigint();
  const res = await fetch(base + path);
  const body = await res.json();
  if (!res.ok) throw new Error(`${path}: ${res.status}`);
  return { ms: ms(t0), body };
}

async function fullSync(base, cursor) {
  let pages = 0;
  let rows = 0;
  const t0 = process.hrtime.bigint();
  for (;;) {
    const q = cursor ? `&since=${encodeURIComponent(cursor.updated_at)}&since_id=${cursor.work_id}` : '';
    const { body } = await timeGet(base, `/api/catalog/sync?limit=1000${q}`);
    pages++;
    rows += body.changes.length + body.removed.length;
    if (body.cursor) cursor = body.cursor;
    if (!body.has_more) break;
  }
  return { pages, rows, ms: ms(t0), cursor };
}

let child;
try {
  let t0 = process.hrtime.bigint();
  execFileSync(server, ['scale', '--db', db, '--count', String(works)], { stdio: 'ignore' });
  console.log(`fill: ${works} works in ${ms(t0).toFixed(0)} ms`);
  const started = await startServer();
  child = started.child;
  const base = started.base;

  const baseline = [];
  for (let i = 0; i < 200; i++) baseline.push((await timeGet(base, '/api/auth/config')).ms);
  const base50 = pct(baseline, 50);
  console.log(`baseline /api/auth/config: median ${base50.toFixed(3)} ms`);

  const full = await fullSync(base, null);
  const pagesPerSec = full.pages / (full.ms / 1000);
  const perPage = full.ms / full.pages;
  console.log(`full sync: ${full.pages} pages, ${full.rows} rows in ${full.ms.toFixed(0)} ms = ` +
    `${pagesPerSec.toFixed(1)} pages/s (${perPage.toFixed(1)} ms/page = ${(perPage / base50).toFixed(0)}x baseline)`);

  t0 = process.hrtime.bigint();
  execFileSync(server, ['mutate', '--db', db, '--change', '1000', '--delete', '500'], { stdio: 'ignore' });
  console.log(`mutate: 1000 changed, 500 deleted in ${ms(t0).toFixed(0)} ms`);
  const inc = await fullSync(base, full.cursor);
  console.log(`incremental sync: ${inc.pages} pages, ${inc.rows} rows in ${inc.ms.toFixed(0)} ms`);

  const queries = ['شرح', 'تفسير الصلاة', 'البخاري', 'kitab', 'Synthetic Author 42', 'لا يوجد شيء'];
  for (const q of queries) {
    const times = [];
    let total = 0;
    for (let i = 0; i < 15; i++) {
      const r = await timeGet(base, `/api/works?limit=50&q=${encodeURIComponent(q)}`);
      times.push(r.ms);
      total = r.body.total;
    }
    const med = pct(times, 50);
    console.log(`search "${q}": ${total} matches, median ${med.toFixed(1)} ms, p95 ${pct(times, 95).toFixed(1)} ms ` +
      `(${(med / base50).toFixed(0)}x baseline)`);
  }
  const browse = [];
  for (let i = 0; i < 15; i++) browse.push((await timeGet(base, '/api/works?limit=50&sort=death-desc')).ms);
  console.log(`browse sort=death-desc: median ${pct(browse, 50).toFixed(1)} ms (${(pct(browse, 50) / base50).toFixed(0)}x baseline)`);
} finally {
  child?.kill('SIGTERM');
  rmSync(dir, { recursive: true, force: true });
}
