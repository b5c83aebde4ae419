// A book on a server read by ranges: the first round trip asks for its start
// and its end together; servers that ignore ranges or answer them wrongly are
// told apart from those that honour them, and a wrong answer is never read as
// the book's bytes.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { openHttpRangeSource, parseContentRange } from '../../../src/reader/http-range-source.js';

const CHUNK = 1024;

/** A server holding `file`; `answer(range)` may replace its answer to one request. */
function serverOf(file, { ranges = true, answer = () => null } = {}) {
  const asked = [];
  const fetchImpl = async (url, { headers }) => {
    const range = headers.Range;
    asked.push(range);
    const replaced = answer(range);
    if (replaced) return replaced;
    if (!ranges) return new Response(file, { status: 200 });
    let [, first, last] = /^bytes=(\d*)-(\d*)$/.exec(range);
    let begin; let end;
    if (first === '') { begin = Math.max(0, file.length - Number(last)); end = file.length; } else { begin = Number(first); end = last === '' ? file.length : Math.min(file.length, Number(last) + 1); }
    return new Response(file.slice(begin, end), { status: 206, headers: { 'Content-Range': `bytes ${begin}-${end - 1}/${file.length}` } });
  };
  return { asked, fetchImpl };
}

const fileOf = (length) => Uint8Array.from({ length }, (_, i) => i % 251);

test('Content-Range answers are read strictly', () => {
  for (const [value, expected] of [
    ['bytes 0-1023/5000', { begin: 0, end: 1024, length: 5000 }],
    [' bytes 4000-4999/5000 ', { begin: 4000, end: 5000, length: 5000 }],
    ['bytes 0-1023/*', null],
    ['bytes 10-5/5000', null],
    ['bytes 0-5000/5000', null],
    ['bytes=0-10/20', null],
    ['', null],
    [null, null],
    ['bytes 0-99999999999999999999/999999999999999999999', null],
  ]) assert.deepEqual(parseContentRange(value), expected, String(value));
});

test('the start and the end are asked for in the first round trip and reads of them need no request', async () => {
  const file = fileOf(10 * CHUNK + 17);
  const server = serverOf(file);
  const source = await openHttpRangeSource('http://books.example/b.pdf', { fetchImpl: server.fetchImpl, chunkSize: CHUNK });
  assert.equal(source.length, file.length);
  assert.deepEqual(server.asked, [`bytes=0-${CHUNK - 1}`, `bytes=-${2 * CHUNK}`]);
  assert.deepEqual(await source.read(0, CHUNK), file.slice(0, CHUNK));
  assert.deepEqual(await source.read(10 * CHUNK, file.length), file.slice(10 * CHUNK));
  assert.equal(server.asked.length, 2);
  assert.deepEqual(await source.read(3 * CHUNK, 5 * CHUNK), file.slice(3 * CHUNK, 5 * CHUNK));
  assert.deepEqual(server.asked.at(-1), `bytes=${3 * CHUNK}-${5 * CHUNK - 1}`);
  await assert.rejects(source.read(-1, 10), RangeError);
  await assert.rejects(source.read(0, file.length + 1), RangeError);
});

test('a server that ignores ranges hands over the whole file; a small file comes whole in the first answer', async () => {
  const file = fileOf(5 * CHUNK);
  const whole = await openHttpRangeSource('http://books.example/b.pdf', { fetchImpl: serverOf(file, { ranges: false }).fetchImpl, chunkSize: CHUNK });
  assert.deepEqual(whole.data, file);

  const small = fileOf(CHUNK + 3);
  const server = serverOf(small);
  const source = await openHttpRangeSource('http://books.example/s.pdf', { fetchImpl: server.fetchImpl, chunkSize: CHUNK });
  assert.deepEqual(await source.read(0, small.length), small);
  assert.equal(server.asked.length, 2);
});

test('answers that cannot be used are refused: null at the opening, an error on a later read', async () => {
  const file = fileOf(10 * CHUNK);
  for (const bad of [
    new Response('no', { status: 404 }),
    new Response('x', { status: 206 }), // no Content-Range (a CDN that does not expose it)
    new Response('x', { status: 206, headers: { 'Content-Range': 'bytes 0-0/*' } }),
  ]) {
    const server = serverOf(file, { answer: (range) => (range.startsWith('bytes=-') ? bad : null) });
    assert.equal(await openHttpRangeSource('http://books.example/b.pdf', { fetchImpl: server.fetchImpl, chunkSize: CHUNK }), null);
  }
  const wrong = [
    new Response(new Uint8Array(CHUNK), { status: 200 }),
    new Response(new Uint8Array(CHUNK), { status: 206, headers: { 'Content-Range': `bytes 0-${CHUNK - 1}/${10 * CHUNK}` } }),
    new Response(new Uint8Array(5), { status: 206, headers: { 'Content-Range': `bytes ${4 * CHUNK}-${5 * CHUNK - 1}/${10 * CHUNK}` } }),
  ];
  for (const bad of wrong) {
    const server = serverOf(file, { answer: (range) => (range === `bytes=${4 * CHUNK}-${5 * CHUNK - 1}` ? bad : null) });
    const source = await openHttpRangeSource('http://books.example/b.pdf', { fetchImpl: server.fetchImpl, chunkSize: CHUNK });
    await assert.rejects(source.read(4 * CHUNK, 5 * CHUNK), /server (answered|sent)/);
  }
});

test('the whole file follows in order: the start already read, then the rest in one streamed answer, checked', async () => {
  const file = fileOf(10 * CHUNK + 17);
  const server = serverOf(file);
  const source = await openHttpRangeSource('http://books.example/b.pdf', { fetchImpl: server.fetchImpl, chunkSize: CHUNK });
  const pieces = [];
  await source.follow((bytes) => pieces.push(bytes));
  assert.deepEqual(new Uint8Array(await new Blob(pieces).arrayBuffer()), file);
  assert.equal(server.asked.at(-1), `bytes=${CHUNK}-`);
  pieces[0].fill(0); // what was handed over is a copy: the start is still read right
  assert.deepEqual(await source.read(0, 10), file.slice(0, 10));

  for (const bad of [
    () => new Response(file, { status: 200 }),
    () => new Response(file.slice(2 * CHUNK), { status: 206, headers: { 'Content-Range': `bytes ${2 * CHUNK}-${file.length - 1}/${file.length}` } }),
    () => new Response(file.slice(CHUNK, 3 * CHUNK), { status: 206, headers: { 'Content-Range': `bytes ${CHUNK}-${file.length - 1}/${file.length}` } }),
    () => new Response(file, { status: 206, headers: { 'Content-Range': `bytes ${CHUNK}-${file.length - 1}/${file.length}` } }),
  ]) {
    const broken = serverOf(file, { answer: (range) => (range === `bytes=${CHUNK}-` ? bad() : null) });
    const opened = await openHttpRangeSource('http://books.example/b.pdf', { fetchImpl: broken.fetchImpl, chunkSize: CHUNK });
    await assert.rejects(opened.follow(() => {}), /server (answered|sent)/);
  }
});
