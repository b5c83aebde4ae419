// The storage layer in the browser mode: real downloads from the reference
// server's CDN streamed through the real bridge into the real book directory.
import assert from 'node:assert/strict';
import crypto from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';

import { startStack } from './harness.mjs';

const sha = (bytes) => crypto.createHash('sha256').update(bytes).digest('hex');

async function readyManager(page) {
  await page.waitForFunction(() => window.storageManager && window.storageManager.isReady, null, { timeout: 20000 });
}

describe('storage manager over the book store', () => {
  let stack;
  let page;
  let book; // { id, slug, url, bytes }
  const logs = [];

  before(async () => {
    stack = await startStack({ demo: true, linkedDataHome: true });
    const works = await (await fetch(`${stack.serverUrl}/api/works?limit=50`)).json();
    const list = Array.isArray(works) ? works : works.works || works.data || works.results || [];
    for (const work of list) {
      const answer = await fetch(`${stack.serverUrl}/api/works/${encodeURIComponent(work.slug || work.work_id)}/pdf`);
      if (!answer.ok) continue;
      const { url } = await answer.json();
      const bytes = Buffer.from(await (await fetch(url)).arrayBuffer());
      book = { id: String(work.work_id), slug: work.slug, url, bytes };
      break;
    }
    assert.ok(book, 'the demo library offers a work with a file');
    page = await stack.newPage();
    page.on('console', (msg) => logs.push(msg.text()));
    await readyManager(page);
  });
  after(async () => stack && stack.stop());

  test('a book streamed from the CDN is saved, read back by ranges, listed and removed', async () => {
    const size = await page.evaluate(({ id, url, slug }) => window.storageManager.saveForOfflineViewFromUrl(
      id, url, { title: 'كتاب', slug }, () => {}), book);
    assert.equal(size, book.bytes.length);
    const saved = path.join(stack.bookDir, `${book.id}.pdf`);
    assert.equal(sha(fs.readFileSync(saved)), sha(book.bytes));
    assert.deepEqual(fs.readdirSync(stack.bookDir), [`${book.id}.pdf`]);

    const ranges = await page.evaluate(async (id) => {
      const source = await window.storageManager.getBookRangeSource(id);
      const MiB = 1024 * 1024;
      const parts = [];
      for (let at = 0; at < source.length; at += MiB) parts.push([...(await source.read(at, Math.min(at + MiB, source.length)))]);
      return { length: source.length, bytes: parts.flat(), tail: [...(await source.read(source.length - 3, source.length + 100))] };
    }, book.id);
    assert.equal(ranges.length, book.bytes.length);
    assert.equal(sha(Buffer.from(ranges.bytes)), sha(book.bytes));
    assert.deepEqual(ranges.tail, [...book.bytes.subarray(book.bytes.length - 3)]);

    const listed = await page.evaluate(() => window.storageManager.listOfflineBooks());
    assert.deepEqual(listed.map((b) => [b.bookId, b.title, b.tier]), [[book.id, 'كتاب', 'persistent']]);
    assert.equal(await page.evaluate((slug) => window.storageManager.findOfflineBookBySlug(slug), book.slug), book.id);

    assert.equal(await page.evaluate((id) => window.storageManager.removeOfflineBook(id), book.id), true);
    assert.deepEqual(fs.readdirSync(stack.bookDir), []);
    assert.equal(await page.evaluate((id) => window.storageManager.getBookRangeSource(id), book.id), null);
  });

  test('with the data folder behind a link the desktop tier is in use', async () => {
    assert.ok(fs.lstatSync(stack.dataHome).isSymbolicLink());
    assert.equal(await page.evaluate(() => window.storageManager.usingOpfsFallback), false);
    assert.ok(await page.evaluate(() => window.__SAFHAR__.fs.readDir('safhar-books', { baseDir: 'AppData' })));
  });

  test('a whole file above the host\'s body limit is saved', async () => {
    const size = 64 * 1024 * 1024 + 3;
    const saved = await page.evaluate((size) => {
      const bytes = new Uint8Array(size);
      for (let i = 0; i < size; i += 4096) bytes[i] = (i / 4096) & 0xff;
      return window.storageManager.saveForOfflineView('81', new Blob([bytes]), { title: 'كبير' });
    }, size);
    assert.equal(saved, true);
    const file = path.join(stack.bookDir, '81.pdf');
    assert.equal(fs.statSync(file).size, size);
    assert.equal(fs.readFileSync(file).readUInt8(4096 * 7), 7);
    assert.equal(await page.evaluate(() => window.storageManager.removeOfflineBook('81')), true);
  });

  test('an empty download ends with neither a saved book nor a partial file', async () => {
    logs.length = 0;
    const size = await page.evaluate(() => {
      const empty = URL.createObjectURL(new Blob([], { type: 'application/pdf' }));
      return window.storageManager.saveForOfflineViewFromUrl('55', empty, {});
    });
    assert.equal(size, 0);
    assert.ok(logs.some((l) => l.includes('DesktopFSAdapter: download failed for 55:') && l.includes('download produced an empty file')), logs.join('\n'));
    assert.deepEqual(fs.readdirSync(stack.bookDir), []);
  });

  test('a book the user adds under its file name reopens through the store', async () => {
    const id = 'كتاب الصلاة.pdf_6';
    const answer = await page.evaluate(async (id) => {
      const saved = await window.storageManager.saveForOfflineView(id, new Blob(['%PDF-1'], { type: 'application/pdf' }), { title: 'الصلاة' });
      const source = await window.storageManager.getBookRangeSource(id);
      const files = await window.storageManager.adapters.get('persistent').listFiles();
      return { saved, text: new TextDecoder().decode(await source.read(0, 6)), files };
    }, id);
    assert.deepEqual(answer, { saved: true, text: '%PDF-1', files: [id] });
    const names = fs.readdirSync(stack.bookDir);
    assert.equal(names.length, 1);
    assert.match(names[0], /^u-[A-Za-z0-9_-]+\.pdf$/);
    assert.equal(await page.evaluate((id) => window.storageManager.removeOfflineBook(id), id), true);
  });

  test('hostile ids never reach a file outside the book directory', async () => {
    const outside = path.join(stack.dataHome, 'outside.pdf');
    fs.writeFileSync(outside, 'secret');
    fs.symlinkSync(outside, path.join(stack.bookDir, 'link.pdf'));
    const answers = await page.evaluate(async () => {
      const invoke = window.__SAFHAR__.core.invoke;
      const out = {};
      for (const id of ['../outside', '..', 'a\\b', 'x'.repeat(129), 'link']) {
        try { out[id] = await invoke('book_read', { id }); } catch (e) { out[id] = String(e); }
      }
      try { out.piece = await invoke('book_write_part', new Uint8Array([1]), { headers: { 'x-book-id': '../../outside', 'x-book-offset': '0' } }); } catch (e) { out.piece = String(e); }
      out.size = await invoke('book_size', { id: 'link' });
      return out;
    });
    assert.equal(answers['../outside'], "book id may only contain letters, digits, '_', '-' and '.'");
    assert.equal(answers['..'], 'invalid book id');
    assert.equal(answers['x'.repeat(129)], 'book id must be 1..128 characters');
    assert.match(answers.link, /link\.pdf: .*\(os error 40\)/);
    assert.equal(answers.piece, "book id may only contain letters, digits, '_', '-' and '.'");
    assert.equal(answers.size, null);
    assert.equal(fs.readFileSync(outside, 'utf8'), 'secret');
    fs.unlinkSync(path.join(stack.bookDir, 'link.pdf'));
  });

  test('with the book directory unusable the manager falls back to OPFS', async () => {
    fs.rmSync(stack.bookDir, { recursive: true, force: true });
    fs.writeFileSync(stack.bookDir, 'not a directory');
    const fresh = await stack.newPage();
    const lines = [];
    fresh.on('console', (msg) => lines.push(msg.text()));
    await fresh.reload();
    await readyManager(fresh);
    const answer = await fresh.evaluate(async () => {
      const m = window.storageManager;
      const saved = await m.saveForOfflineView('77', new Blob(['%PDF-opfs']), { title: 'x' });
      const blob = await m.getBookBlob('77');
      return { saved, fallback: m.usingOpfsFallback, features: m.features, text: blob && await blob.blob.text(), tier: blob && blob.tier };
    });
    assert.deepEqual(answer, {
      saved: true, fallback: true, text: '%PDF-opfs', tier: 'persistent',
      features: { persistentStorage: true, temporaryStorage: true, userVisibleFiles: false, unlimitedStorage: false },
    });
    assert.ok(lines.includes('StorageManager: DESKTOP filesystem unavailable — falling back to OPFS'), lines.join('\n'));
    await fresh.close();
  });
});
