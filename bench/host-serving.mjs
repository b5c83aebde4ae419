#!/usr/bin/env node
// Time to serve every embedded asset once through the browser mode (which
// decompresses each body per request), against a baseline in the same run: a
// plain node HTTP server answering the same files from memory, uncompressed.
//
//   node bench/host-serving.mjs [rounds]
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';

import { ROOT, WEB_HOST } from '../tests/support/paths.mjs';
import { sessionCookie, startListening, stopProcess, tempDir } from '../tests/support/processes.mjs';

const rounds = Number(process.argv[2] || 5);
const pageDir = path.join(ROOT, 'dist', 'shell');

function listFiles(dir, prefix = '') {
  return fs.readdirSync(dir, { withFileTypes: true }).flatMap((e) =>
    e.isDirectory() ? listFiles(path.join(dir, e.name), `${prefix}/${e.name}`) : [`${prefix}/${e.name}`]);
}

const keys = listFiles(pageDir);
const agent = new http.Agent({ keepAlive: true, maxSockets: 1 });

let cookie = '';

function get(base, key) {
  const url = new URL(base);
  return new Promise((resolve, reject) => {
    http.get({ host: url.hostname, port: url.port, path: encodeURI(key), agent, headers: { cookie } }, (res) => {
      let bytes = 0;
      res.on('data', (c) => { bytes += c.length; });
      res.on('end', () => (res.statusCode === 200 ? resolve(bytes) : reject(new Error(`${key}: ${res.statusCode}`))));
    }).on('error', reject);
  });
}

async function serveAll(base) {
  const start = process.hrtime.bigint();
  let bytes = 0;
  for (const key of keys) bytes += await get(base, key);
  return { ms: Number(process.hrtime.bigint() - start) / 1e6, bytes };
}

const median = (xs) => xs.slice().sort((a, b) => a - b)[Math.floor(xs.length / 2)];

const host = await startListening(WEB_HOST, ['--port', '0'], { env: { XDG_DATA_HOME: tempDir('safhar-bench') } });
cookie = await sessionCookie(host.launchUrl);
const files = new Map(keys.map((k) => [k, fs.readFileSync(path.join(pageDir, k))]));
const baseline = http.createServer((req, res) => {
  const body = files.get(decodeURI(req.url));
  res.writeHead(body ? 200 : 404, { 'content-length': body ? body.length : 0 });
  res.end(body);
});
await new Promise((r) => baseline.listen(0, '127.0.0.1', r));
const baseUrl = `http://127.0.0.1:${baseline.address().port}`;

const hostTimes = [];
const baseTimes = [];
let bytes = 0;
for (let i = 0; i < rounds; i++) {
  const h = await serveAll(host.url);
  const b = await serveAll(baseUrl);
  hostTimes.push(h.ms);
  baseTimes.push(b.ms);
  bytes = h.bytes;
}
const mb = bytes / 1048576;
const hostMs = median(hostTimes);
const baseMs = median(baseTimes);
console.log(`assets served: ${keys.length} files, ${mb.toFixed(2)} MiB decompressed (median of ${rounds} rounds)`);
console.log(`host (Brotli decoded per request): ${hostMs.toFixed(1)} ms total, ${(hostMs / mb).toFixed(2)} ms/MiB`);
console.log(`baseline (node, from memory):      ${baseMs.toFixed(1)} ms total, ${(baseMs / mb).toFixed(2)} ms/MiB`);
console.log(`ratio host/baseline: ${(hostMs / baseMs).toFixed(2)}`);

agent.destroy();
baseline.close();
await stopProcess(host.child);
