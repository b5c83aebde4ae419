// Benchmark of /api/works?q= at catalogue scale: the server's text index
// against a full scan of every work's text, measured in the same run on the
// same database (a second server started with --search scan). Prints the
// p50 and p95 of each over a fixed set of one-, two- and three-word Arabic,
// Urdu and English queries, the ratio between them, and whether both
// answered every query identically; and the processor time each server spent
// per request, which depends far less than the wall time on what else the
// machine is running.
//
// usage: node bench/server-search.mjs [--works N] [--runs R] [--server PATH]
import { spawn, execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { numberOption, percentile } from './bench-support.mjs';

const root = resolve(dirname(fileURLToPath(import.meta.url)), '..');
const works = numberOption('works', 200000);
const runs = numberOption('runs', 15);
const serverArg = process.argv.indexOf('--server');
const server = serverArg > 0 ? process.argv[serverArg + 1]
  : [join(root, 'build/server/safhar-library-server'), join(root, 'build/server-dev/safhar-library-server')].find(existsSync);
if (!server) throw new Error('build the server first (build/server/safhar-library-server)');

// Words of the synthetic catalogue (titles, Latin titles, author names) and
// misses, as readers type them: Urdu with its own letters, Arabic with and
// without the article.
const QUERIES = [
  ['arabic', 'شرح'], ['arabic', 'البخاري'], ['arabic', 'الصلاة'],
  ['arabic', 'تفسير الصلاة'], ['arabic', 'مختصر الزكاة'], ['arabic', 'جامع التوحيد'],
  ['arabic', 'حاشية الحج الكبير'], ['arabic', 'محمد بن علي'], ['arabic', 'لا يوجد شيء'],
  ['urdu', 'کتاب'], ['urdu', 'تہذیب'], ['urdu', 'فتاویٰ نکاح'], ['urdu', 'شرح صحیح'],
  ['urdu', 'رسالہ فرائض کبیر'], ['urdu', 'نخبۃ الاصول'],
  ['english', 'kitab'], ['english', 'tafsir'], ['english', 'sharh 1200'],
  ['english', 'risala 77'], ['english', 'synthetic author 42'], ['english', 'fatawa 1999 synthetic'],
];

const ms = (t0) => Number(process.hrtime.bigint() - t0) / 1e6;
const clockTicks = Number(execFileSync('getconf', ['CLK_TCK'], { encoding: 'utf8' }));
// The processor time a process has spent so far (user and system), in ms.
function cpuMs(pid) {
  const fields = readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1].split(' ');
  return ((Number(fields[11]) + Number(fields[12])) * 1000) / clockTicks;
}

function startServer(db, extra) {
  return new Promise((resolveStart, reject) => {
    const child = spawn(server, ['serve', '--db', db, '--port', '0', ...extra], { stdio: ['ignore', 'pipe', 'inherit'] });
    child.stdout.setEncoding('utf8');
    child.stdout.once('data', (line) => {
      const m = /listening on (http:\/\/127\.0\.0\.1:\d+)\//.exec(line);
      m ? resolveStart({ child, base: m[1] }) : reject(new Error(`unexpected: ${line}`));
    });
    child.once('error', reject);
  });
}

async function timeSearch(base, q) {
  const t0 = process.hrtime.bigint();
  const res = await fetch(`${base}/api/works?limit=50&q=${encodeURIComponent(q)}`);
  const text = await res.text();
  const elapsed = ms(t0);
  if (!res.ok) throw new Error(`${q}: HTTP ${res.status}`);
  // Cover addresses name each server's origin; the rest must be equal.
  return { ms: elapsed, text: text.split(base).join(''), total: JSON.parse(text).total };
}

const dir = mkdtempSync(join(tmpdir(), 'safhar-search-bench-'));
const db = join(dir, 'bench.db');
const children = [];
try {
  const t0 = process.hrtime.bigint();
  execFileSync(server, ['scale', '--db', db, '--count', String(works)], { stdio: 'ignore' });
  console.log(`fill: ${works} works with their text index in ${ms(t0).toFixed(0)} ms`);
  const indexed = await startServer(db, []);
  children.push(indexed.child);
  const scanned = await startServer(db, ['--search', 'scan']);
  children.push(scanned.child);

  const times = { index: [], scan: [] };
  const cpu = { index: 0, scan: 0 };
  let identical = 0;
  console.log('query                          words  matches  index p50   scan p50  index cpu  scan cpu');
  for (const [language, q] of QUERIES) {
    const a = await timeSearch(indexed.base, q);
    const b = await timeSearch(scanned.base, q);
    if (a.text === b.text) identical++;
    else console.log(`  DIFFERENT ANSWERS for "${q}"`);
    const mine = { index: [], scan: [] };
    const cpu0 = { index: cpuMs(indexed.child.pid), scan: cpuMs(scanned.child.pid) };
    for (let i = 0; i < runs; i++) {
      mine.index.push((await timeSearch(indexed.base, q)).ms);
      mine.scan.push((await timeSearch(scanned.base, q)).ms);
    }
    const spent = { index: cpuMs(indexed.child.pid) - cpu0.index, scan: cpuMs(scanned.child.pid) - cpu0.scan };
    cpu.index += spent.index;
    cpu.scan += spent.scan;
    times.index.push(...mine.index);
    times.scan.push(...mine.scan);
    const words = q.split(' ').length;
    console.log(`${(language + ' "' + q + '"').padEnd(32)} ${String(words).padStart(3)} ${String(a.total).padStart(8)} ` +
      `${percentile(mine.index, 50).toFixed(1).padStart(8)} ms ${percentile(mine.scan, 50).toFixed(1).padStart(7)} ms` +
      `${(spent.index / runs).toFixed(1).padStart(8)} ms ${(spent.scan / runs).toFixed(1).padStart(7)} ms`);
  }
  const line = (name) => `${name}: p50 ${percentile(times[name], 50).toFixed(1)} ms, p95 ${percentile(times[name], 95).toFixed(1)} ms`;
  console.log(`${QUERIES.length} queries x ${runs} runs at ${works} works`);
  console.log(line('index'));
  console.log(line('scan'));
  console.log(`index vs scan: p50 ${(percentile(times.scan, 50) / percentile(times.index, 50)).toFixed(1)}x faster, ` +
    `p95 ${(percentile(times.scan, 95) / percentile(times.index, 95)).toFixed(1)}x faster`);
  const requests = QUERIES.length * runs;
  console.log(`processor time per request: index ${(cpu.index / requests).toFixed(2)} ms, scan ${(cpu.scan / requests).toFixed(2)} ms, ` +
    `${(cpu.scan / Math.max(cpu.index, 1e-9)).toFixed(1)}x less`);
  console.log(`identical answers: ${identical} of ${QUERIES.length}`);
} finally {
  for (const child of children) child.kill('SIGTERM');
  rmSync(dir, { recursive: true, force: true });
}
