// The browser mode belongs to whoever started it: the launch token, the
// session cookie, framing, body limits, header decoding and event streams,
// checked with requests as another local program would send them.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';

import { startStack } from './harness.mjs';

const LIMIT = 64 * 1024 * 1024;

/** Sends a request with node's http (no fetch normalisation); the body may be a chunk generator. */
function send(base, urlPath, { method = 'GET', headers = {}, body, chunks } = {}) {
  const { port } = new URL(base);
  return new Promise((resolve, reject) => {
    const req = http.request({ host: '127.0.0.1', port, path: urlPath, method, headers }, (res) => {
      const parts = [];
      res.on('data', (c) => parts.push(c));
      res.on('end', () => resolve({ status: res.statusCode, headers: res.headers, text: Buffer.concat(parts).toString() }));
    });
    req.on('error', reject);
    if (!chunks) return req.end(body);
    // A chunked body (no Content-Length); the host may answer before it ends.
    let stopped = false;
    req.on('response', () => { stopped = true; });
    (async () => {
      for (const chunk of chunks()) {
        if (stopped || req.destroyed) break;
        if (!req.write(chunk)) {
          await new Promise((resolve) => {
            const done = () => { req.off('drain', done); req.off('close', done); resolve(); };
            req.on('drain', done);
            req.on('close', done);
          });
        }
      }
      req.end();
    })().catch(() => {});
  });
}

function* repeated(chunk, total) {
  for (let sent = 0; sent < total; sent += chunk.length) yield sent + chunk.length <= total ? chunk : chunk.subarray(0, total - sent);
}

/** The host's peak resident memory in MiB since the last reset. */
const peakMiB = (pid) => Number(fs.readFileSync(`/proc/${pid}/status`, 'utf8').match(/VmHWM:\s+(\d+)/)[1]) / 1024;
const resetPeak = (pid) => fs.writeFileSync(`/proc/${pid}/clear_refs`, '5');

describe('the browser mode lets in only whoever holds the printed address', () => {
  let stack;
  let key;
  before(async () => {
    stack = await startStack({ server: false });
    key = await stack.bridgeKey();
  });
  after(async () => stack && stack.stop());

  const ipc = (name, { headers = {}, ...rest } = {}) => send(stack.appUrl, `/__ipc/${name}`, {
    method: 'POST', ...rest,
    headers: { 'content-type': 'application/json', cookie: stack.cookie, 'x-safhar-ipc-key': key, ...headers },
  });

  test('the start line prints the address with its token', () => {
    assert.match(stack.launchUrl, /^http:\/\/127\.0\.0\.1:\d+\/\?token=[0-9a-f]{64}$/);
  });

  test('without the session the documents explain themselves and carry no key; static files are served', async () => {
    for (const route of ['/', '/index.html', '/books/x', '/vlereader/']) {
      const res = await send(stack.appUrl, route);
      assert.equal(res.status, 403, route);
      assert.match(res.text, /listening on http:\/\/127\.0\.0\.1:\d+\/\?token=/, route);
      assert.doesNotMatch(res.text, /[0-9a-f]{64}|__SAFHAR__/, route);
    }
    for (const asset of ['/manifest.json', '/app.js', '/icon-192.png', '/favicon.ico', '/pdfjs/pdf.min.mjs']) {
      assert.equal((await send(stack.appUrl, asset)).status, 200, asset);
    }
  });

  test('the command channel and the event stream need the session as well as the key', async () => {
    assert.equal((await ipc('app.version', { body: '{}' })).status, 200);
    assert.equal((await ipc('app.version', { body: '{}', headers: { cookie: '' } })).status, 403);
    assert.equal((await ipc('app.version', { body: '{}', headers: { cookie: stack.cookie.replace(/=.*/, '=0') } })).status, 403);
    const events = await send(stack.appUrl, `/__ipc/events?key=${key}`);
    assert.equal(events.status, 403);
  });

  test('the token sets an HttpOnly, SameSite=Strict cookie and leads to the clean address', async () => {
    const launch = new URL(stack.launchUrl);
    const token = launch.searchParams.get('token');
    const good = await send(stack.appUrl, `/?route=%2Fsearch&token=${token}`);
    assert.equal(good.status, 303);
    assert.equal(good.headers.location, '/?route=%2Fsearch');
    const [cookie] = good.headers['set-cookie'];
    assert.match(cookie, new RegExp(`^safhar_session_${launch.port}=[0-9a-f]{64}; Path=/; Max-Age=\\d+; HttpOnly; SameSite=Strict$`));
    for (const wrong of [`/?token=${'0'.repeat(64)}`, '/?token=', `/?token=${token.slice(1)}`]) {
      const res = await send(stack.appUrl, wrong);
      assert.equal(res.status, 403, wrong);
      assert.equal(res.headers['set-cookie'], undefined, wrong);
    }
  });

  test('no other site may frame the application', async () => {
    const res = await send(stack.appUrl, '/', { headers: { cookie: stack.cookie } });
    assert.equal(res.status, 200);
    assert.equal(res.headers['x-frame-options'], 'DENY');
    assert.match(res.headers['content-security-policy'], /frame-ancestors 'none'/);
  });

  test('a chunked body past the limit is refused while it is read, and a stranger\'s before', async () => {
    const piece = Buffer.alloc(1024 * 1024, 7);
    const over = await ipc('cmd.book_write_part', {
      headers: { 'content-type': 'application/octet-stream', 'x-book-id': 'big', 'x-book-offset': '0' },
      chunks: () => repeated(piece, LIMIT + 1),
    });
    assert.equal(over.status, 413);
    assert.equal(fs.existsSync(path.join(stack.bookDir, 'big.pdf.part')), false, 'nothing was written');

    resetPeak(stack.hostPid);
    const before = peakMiB(stack.hostPid);
    const stranger = await send(stack.appUrl, '/__ipc/cmd.book_write_part', {
      method: 'POST',
      headers: { 'content-type': 'application/octet-stream', 'x-book-id': 'big', 'x-book-offset': '0' },
      chunks: () => repeated(piece, 300 * 1024 * 1024),
    });
    assert.equal(stranger.status, 403);
    assert.ok(peakMiB(stack.hostPid) - before < 32, `the refused body was not kept (peak grew ${peakMiB(stack.hostPid) - before} MiB)`);
    assert.equal((await ipc('app.version', { body: '{}' })).status, 200, 'the host still answers');
  });

  test('a whole book is held once on its way out', async () => {
    const size = 96 * 1024 * 1024;
    fs.writeFileSync(path.join(stack.bookDir, 'heavy.pdf'), Buffer.alloc(size, 1));
    resetPeak(stack.hostPid);
    const before = peakMiB(stack.hostPid);
    const res = await ipc('cmd.book_read', { body: JSON.stringify({ id: 'heavy' }) });
    assert.equal(res.status, 200);
    assert.equal(res.text.length, size);
    const grew = peakMiB(stack.hostPid) - before;
    assert.ok(grew < 1.5 * (size / 1024 / 1024), `peak grew ${grew.toFixed(0)} MiB for a ${size / 1024 / 1024} MiB book`);
    fs.unlinkSync(path.join(stack.bookDir, 'heavy.pdf'));
  });

  test('operation names are decoded once', async () => {
    const res = await ipc('app%252Eversion', { body: '{}' });
    assert.equal(res.status, 403);
    assert.match(res.text, /not allowed: app%2Eversion/);
  });

  test('open event streams never starve the commands', async () => {
    const streams = [];
    for (let i = 0; i < 10; i++) {
      streams.push(new Promise((resolve) => {
        const req = http.get({ host: '127.0.0.1', port: new URL(stack.appUrl).port, path: `/__ipc/events?key=${key}`, headers: { cookie: stack.cookie } },
          (res) => { res.on('data', () => {}); res.on('end', () => resolve('ended')); res.on('error', () => resolve('ended')); });
        req.on('error', () => resolve('ended'));
        streams.push({ close: () => req.destroy() });
      }));
    }
    await new Promise((r) => setTimeout(r, 300));
    const started = Date.now();
    const answer = await ipc('app.version', { body: '{}' });
    assert.equal(answer.status, 200);
    assert.ok(Date.now() - started < 2000, `a command answered in ${Date.now() - started} ms`);
    for (const s of streams) if (s.close) s.close();
  });
});
