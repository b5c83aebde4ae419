// The saved book's range transport: the opening ranges are read at once and
// served from that read; a failed read ends the open exactly once.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { createRangeTransport, openingRanges } from '../../../src/reader/range-transport.js';

const MiB = 1 << 20;

class FakeRangeTransport {
  constructor(length) { this.length = length; this.delivered = []; }
  onDataRange(begin, bytes) { this.delivered.push([begin, bytes.length]); }
  onDataProgressiveRead(bytes) { (this.streamed ??= []).push(bytes.length); }
  onDataProgressiveDone() { this.done = true; }
  abort() { this.aborted = true; }
}
const lib = { PDFDataRangeTransport: FakeRangeTransport };

function bookOf(length, { failing = () => false } = {}) {
  const reads = [];
  return {
    reads,
    length,
    async read(begin, end) {
      reads.push([begin, end]);
      if (failing(begin)) throw new Error('disk: input/output error');
      return new Uint8Array(end - begin);
    },
  };
}

const settle = () => new Promise((r) => setTimeout(r, 0));

test('the opening ranges are the first chunk and the last, aligned to the chunk size', () => {
  const cases = [
    [0, []],
    [1000, [[0, 1000]]],
    [MiB, [[0, MiB]]],
    [MiB + 1, [[0, MiB], [MiB, MiB + 1]]],
    [20 * MiB + 5, [[0, MiB], [20 * MiB, 20 * MiB + 5]]],
  ];
  for (const [length, expected] of cases) assert.deepEqual(openingRanges(length, MiB), expected, `length ${length}`);
});

test('the opening ranges are read before pdf.js asks, once; other ranges when asked', async () => {
  const book = bookOf(5 * MiB + 10);
  const transport = createRangeTransport(lib, book, () => assert.fail('no read failed'), { chunkSize: MiB });
  await settle();
  assert.deepEqual(book.reads, [[0, MiB], [5 * MiB, 5 * MiB + 10]]);
  transport.requestDataRange(0, MiB);
  transport.requestDataRange(5 * MiB, 5 * MiB + 10);
  transport.requestDataRange(2 * MiB, 3 * MiB);
  transport.requestDataRange(0, MiB); // asked again: read again, the early answer was handed out
  await settle();
  assert.deepEqual(book.reads.slice(2), [[2 * MiB, 3 * MiB], [0, MiB]]);
  assert.deepEqual(transport.delivered, [[0, MiB], [5 * MiB, 10], [2 * MiB, MiB], [0, MiB]]);
});

test('a failed read ends the open once; a failed early read only when pdf.js asks for it', async () => {
  const failures = [];
  const book = bookOf(3 * MiB, { failing: (begin) => begin !== MiB });
  const transport = createRangeTransport(lib, book, (error) => failures.push(error.message), { chunkSize: MiB });
  await settle();
  assert.deepEqual(failures, [], 'an early read that failed is not reported before it is asked for');
  transport.requestDataRange(MiB, 2 * MiB);
  await settle();
  assert.deepEqual(failures, []);
  transport.requestDataRange(0, MiB);
  transport.requestDataRange(2 * MiB, 3 * MiB);
  await settle();
  assert.deepEqual(failures, ['disk: input/output error']);
  transport.requestDataRange(MiB, 2 * MiB);
  await settle();
  assert.equal(transport.delivered.length, 1, 'nothing is delivered after the failure');
  assert.equal(book.reads.length, 3, 'nor read');
});

test('a source that follows the whole file feeds it as a progressive download until done, and stops on abort', async () => {
  const following = (pieces, { gate } = {}) => ({
    ...bookOf(3 * MiB),
    async follow(onBytes, signal) {
      for (const n of pieces) {
        await gate?.();
        if (signal.aborted) throw new DOMException('aborted', 'AbortError');
        onBytes(new Uint8Array(n));
      }
    },
  });
  const done = createRangeTransport(lib, following([MiB, 2 * MiB]), () => assert.fail('no read failed'));
  await settle();
  assert.equal(done.streamed, undefined, 'nothing follows before it is asked to');
  done.followWhole();
  await settle(); await settle();
  assert.deepEqual([done.streamed, done.done], [[MiB, 2 * MiB], true]);

  let open;
  const stopped = createRangeTransport(lib, following([MiB, MiB, MiB], { gate: () => new Promise((r) => { open = r; }) }), () => {});
  stopped.followWhole();
  await settle(); open(); await settle();
  stopped.abort();
  open(); await settle(); await settle();
  assert.deepEqual([stopped.streamed, stopped.done, stopped.aborted], [[MiB], undefined, true]);
});
