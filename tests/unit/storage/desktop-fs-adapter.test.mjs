import assert from 'node:assert/strict';
import test from 'node:test';

import { DesktopFSAdapter, PIECE_BYTES } from '../../../src/storage/desktop-fs-adapter.js';
import { capturing } from './fake-opfs.mjs';
import { fakeHost, fetchOf } from './fake-host.mjs';

async function readyAdapter(host, fetchFn) {
  const adapter = new DesktopFSAdapter({ bridge: host.bridge, fetch: fetchFn });
  assert.equal(await adapter.init(), true);
  return adapter;
}

function bytes(n, seed = 1) {
  const out = new Uint8Array(n);
  for (let i = 0; i < n; i += 1) out[i] = (i * 31 + seed) & 0xff;
  return out;
}

test('saveFromUrl streams 8 MiB pieces strictly in order, commits, and reads back by ranges', async () => {
  const host = fakeHost();
  const MiB = 1024 * 1024;
  const chunks = Array.from({ length: 20 }, (_, i) => bytes(MiB, i)); // 20 MiB in 1 MiB network chunks
  const progress = [];
  const adapter = await readyAdapter(host, fetchOf(chunks));
  const size = await adapter.saveFromUrl('77', 'https://cdn.example/77.pdf', (done, total) => progress.push([done, total]));
  assert.equal(size, 20 * MiB);

  const pieces = host.calls.filter((c) => c.cmd === 'book_write_part');
  assert.deepEqual(pieces.map((p) => p.headers['x-book-offset']), ['0', String(8 * MiB), String(16 * MiB)]);
  assert.deepEqual(pieces.map((p) => p.payload.length), [8 * MiB, 8 * MiB, 4 * MiB]);
  assert.ok(pieces.every((p) => p.headers['x-book-id'] === '77'));
  assert.deepEqual(host.calls.at(-1), { cmd: 'book_commit_part', payload: { id: '77' }, headers: undefined });
  assert.deepEqual(progress.at(-1), [20 * MiB, 20 * MiB]);
  assert.ok(progress.every(([done], i) => i === 0 || done >= progress[i - 1][0]));
  assert.equal(PIECE_BYTES, 8 * MiB);

  const source = await adapter.getRangeSource('77');
  assert.equal(source.length, 20 * MiB);
  const range = await source.read(MiB - 2, MiB + 2);
  assert.deepEqual([...range], [...chunks[0].slice(-2), ...chunks[1].slice(0, 2)]);
  assert.ok(range instanceof Uint8Array);
});

test('failed downloads answer 0 and leave neither a partial file nor a saved book', async () => {
  const cases = [
    { name: 'empty body', fetch: fetchOf([]), log: 'download produced an empty file' },
    { name: 'HTTP 404', fetch: fetchOf([bytes(10)], { status: 404 }), log: 'HTTP 404' },
    { name: 'no body', fetch: async () => ({ status: 200, body: null, headers: new Headers() }), log: 'response has no body stream' },
    {
      name: 'stream breaks after a piece',
      fetch: async () => new Response(new ReadableStream({
        pull(controller) {
          if (!this.sent) { this.sent = true; controller.enqueue(bytes(PIECE_BYTES)); return; }
          controller.error(new Error('connection reset'));
        },
      })),
      log: 'connection reset',
    },
  ];
  for (const c of cases) {
    const host = fakeHost();
    const adapter = await readyAdapter(host, c.fetch);
    const { result, lines } = await capturing('error', () => adapter.saveFromUrl('5', 'https://cdn.example/5.pdf'));
    assert.equal(result, 0, c.name);
    assert.ok(lines.some((l) => l.startsWith('DesktopFSAdapter: download failed for 5:') && l.includes(c.log)), `${c.name}: ${lines}`);
    assert.equal(host.calls.at(-1).cmd, 'book_discard_part', c.name);
    assert.deepEqual([...host.files.keys()], [], c.name);
  }
});

test('a failing discard is logged too', async () => {
  const host = fakeHost();
  const invoke = host.bridge.invoke;
  host.bridge.invoke = async (cmd, ...rest) => {
    if (cmd === 'book_discard_part') throw 'disk gone';
    return invoke(cmd, ...rest);
  };
  const adapter = await readyAdapter(host, fetchOf([]));
  const { result, lines } = await capturing('error', () => adapter.saveFromUrl('5', 'u'));
  assert.equal(result, 0);
  assert.ok(lines.includes('DesktopFSAdapter: partial download for 5 not removed: disk gone'), lines.join('\n'));
});

test('missing and empty books give no range source; a missing read is silent', async () => {
  const host = fakeHost();
  const adapter = await readyAdapter(host);
  assert.equal(await adapter.getRangeSource('404'), null);
  host.files.set('0.pdf', new Uint8Array(0));
  assert.equal(await adapter.getRangeSource('0'), null);
  const { result, lines } = await capturing('error', () => adapter.get('404'));
  assert.equal(result, null);
  assert.deepEqual(lines, []);

  host.files.set('9.pdf', bytes(3));
  const blob = await adapter.get('9');
  assert.equal(blob.type, 'application/pdf');
  assert.equal(blob.size, 3);
  assert.equal(await adapter.exists('9'), true);
  assert.equal(await adapter.remove('9'), true);
  assert.equal(await adapter.remove('9'), false);
});

test('books the user adds under file-name ids are saved, listed, read and removed through the store', async () => {
  const host = fakeHost();
  const adapter = await readyAdapter(host);
  const id = 'كتاب الصلاة.pdf_2048';
  assert.equal(await adapter.save(id, new Blob([bytes(2048)])), true);
  assert.equal(await adapter.save('12', bytes(4).buffer), true);
  assert.equal(await adapter.save('13', 'not bytes'), false);
  host.files.set('12.pdf.part', bytes(1));
  assert.deepEqual((await adapter.listFiles()).sort(), ['12', id].sort());
  assert.equal((await adapter.get(id)).size, 2048);
  assert.equal((await adapter.getRangeSource(id)).length, 2048);
  assert.equal(await adapter.exists(id), true);
  assert.equal(await adapter.clearAll(), true);
  assert.deepEqual([...host.files.keys()], [], 'the leftover partial file goes too');
});

test('init refuses a facility without a file write, a base directory or a listable book directory', async () => {
  const cases = [
    { name: 'no write', host: () => { const h = fakeHost(); delete h.bridge.fs.writeFile; return h; }, kind: 'warn' },
    { name: 'no base', host: () => { const h = fakeHost(); h.bridge.fs.BaseDirectory = {}; return h; }, kind: 'warn' },
    { name: 'unlistable', host: () => fakeHost({ listFails: true }), kind: 'error', log: 'DesktopFSAdapter: book directory unusable:' },
  ];
  for (const c of cases) {
    const host = c.host();
    const adapter = new DesktopFSAdapter({ bridge: host.bridge });
    const { result, lines } = await capturing(c.kind, () => adapter.init());
    assert.equal(result, false, c.name);
    assert.equal(lines.length, 1, c.name);
    if (c.log) assert.ok(lines[0].startsWith(c.log), lines[0]);
    assert.equal(adapter.canSaveFromUrl(), false);
    assert.equal(await adapter.saveFromUrl('1', 'u'), 0);
    assert.equal(await adapter.getRangeSource('1'), null);
    assert.equal(host.calls.length, 0, c.name);
  }
});

test('a whole file larger than one piece is saved through the book store\'s pieces', async () => {
  const host = fakeHost();
  const adapter = await readyAdapter(host);
  const data = bytes(2 * PIECE_BYTES + 5, 3);
  assert.equal(await adapter.save('big', new Blob([data])), true);
  const pieces = host.calls.filter((c) => c.cmd === 'book_write_part');
  assert.deepEqual(pieces.map((c) => [c.headers['x-book-offset'], c.payload.byteLength]),
    [['0', PIECE_BYTES], [String(PIECE_BYTES), PIECE_BYTES], [String(2 * PIECE_BYTES), 5]]);
  assert.deepEqual(host.files.get('big.pdf'), data);
  assert.equal(host.files.has('big.pdf.part'), false);

  // A failure in the middle leaves no partial file and reports false.
  const { lines, result: value } = await capturing('error', async () => {
    const original = host.bridge.invoke;
    host.bridge.invoke = async (cmd, ...rest) => {
      if (cmd === 'book_write_part' && rest[1].headers['x-book-offset'] !== '0') throw 'disk full';
      return original.call(host.bridge, cmd, ...rest);
    };
    return adapter.save('bad', new Blob([data]));
  });
  assert.equal(value, false);
  assert.equal(host.files.has('bad.pdf.part'), false);
  assert.equal(host.files.has('bad.pdf'), false);
  assert.ok(lines.some((l) => l.includes('DesktopFSAdapter: save failed:') && l.includes('disk full')), lines.join('\n'));
});

test('clearAll removes saved books and what interrupted writes left, nothing else', async () => {
  const host = fakeHost();
  const adapter = await readyAdapter(host);
  for (const name of ['1.pdf', '2.pdf.part', '3.pdf.tmp-0123456789ab', 'notes.txt']) host.files.set(name, bytes(3));
  assert.equal(await adapter.clearAll(), true);
  assert.deepEqual([...host.files.keys()], ['notes.txt']);
});
