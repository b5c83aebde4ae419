// Killing the host in the middle of a long streamed save of a book that was
// already saved: the saved book survives intact, the next save replaces the
// leftover partial file, and the index agrees with the directory afterwards.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { launchChromium } from '../support/browser.mjs';
import { WEB_HOST } from '../support/paths.mjs';
import { admitBrowser, startListening, stopProcess, tempDir } from '../support/processes.mjs';

const BIG = 200 * 1024 * 1024;
let dataHome;
let host;
let context;

async function startHost(port = 0) {
  host = await startListening(WEB_HOST, ['--port', String(port)], { env: { XDG_DATA_HOME: dataHome } });
  // Each run prints a new token; the browser must be let in again.
  if (context) await admitBrowser(context, host.launchUrl);
  return host;
}

async function openManager(url) {
  const page = await context.newPage();
  await page.goto(url + '/');
  await page.waitForFunction(() => window.storageManager && window.storageManager.isReady, null, { timeout: 20000 });
  return page;
}

// Streams a save of `text` repeated up to `total` bytes through the real adapter.
function streamedSave(page, id, text, total) {
  return page.evaluate(({ id, text, total }) => {
    const unit = new TextEncoder().encode(text.repeat(Math.ceil(65536 / text.length)).slice(0, 65536));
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
    adapter.fetch = async () => new Response(body, { headers: { 'content-length': String(total) } });
    return window.storageManager.saveForOfflineViewFromUrl(id, 'https://cdn.invalid/book.pdf', { title: 'old title' });
  }, { id, text, total });
}

before(async () => {
  dataHome = tempDir('safhar-fault');
  context = await launchChromium();
  await startHost();
});
after(async () => {
  if (context) await context.close().catch(() => {});
  if (host) await stopProcess(host.child);
  fs.rmSync(dataHome, { recursive: true, force: true });
});

test('a host killed during a 200 MB save leaves the saved book intact', async () => {
  const bookDir = path.join(dataHome, 'app.safhar.desktop', 'safhar-books');
  const saved = path.join(bookDir, '42.pdf');
  const partial = path.join(bookDir, '42.pdf.part');
  let page = await openManager(host.url);
  assert.equal(await streamedSave(page, '42', 'old book ', 100000), 100000);
  await page.evaluate(() => window.storageManager.index._save());
  const oldBytes = fs.readFileSync(saved);

  // The second save runs until the partial file passes 40 MB, then the host dies.
  const pending = streamedSave(page, '42', 'new book ', BIG).catch((err) => `rejected: ${err.message}`);
  const deadline = Date.now() + 60000;
  while (!(fs.existsSync(partial) && fs.statSync(partial).size > 40 * 1024 * 1024)) {
    assert.ok(Date.now() < deadline, 'the streamed save never got under way');
    await new Promise((r) => setTimeout(r, 20));
  }
  const port = new URL(host.url).port;
  host.child.kill('SIGKILL');
  await new Promise((r) => host.child.once('exit', r));
  assert.equal(await pending, 0, 'the page reports the interrupted save as failed');
  assert.ok(fs.readFileSync(saved).equals(oldBytes), 'the saved book is untouched');

  // Same port, so the page keeps its origin and its index.
  await page.close();
  await startHost(port);
  page = await openManager(host.url);
  await page.waitForTimeout(300); // reconciliation runs after start-up without being awaited
  const afterRestart = await page.evaluate(async () => {
    const m = window.storageManager;
    const source = await m.getBookRangeSource('42');
    return {
      ids: [...m.index.allIds()],
      title: m.index.lookup('42').title,
      head: new TextDecoder().decode(await source.read(0, 9)),
      length: source.length,
    };
  });
  assert.deepEqual(afterRestart, { ids: ['42'], title: 'old title', head: 'old book ', length: 100000 });

  // The next save starts afresh over whatever partial file the kill left.
  assert.equal(await streamedSave(page, '42', 'new book ', 9 * 1024 * 1024), 9 * 1024 * 1024);
  assert.equal(fs.existsSync(partial), false);
  assert.equal(fs.readFileSync(saved).subarray(0, 9).toString(), 'new book ');
  await page.close();
});
