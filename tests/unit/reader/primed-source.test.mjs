// The address's book is resolved during the boot's wait: the tabs take that
// answer once, for the same book only; a saved copy's opening ranges are
// already being read, and each of those reads is handed out once.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { primeIntentSource, takePrimedSource } from '../../../src/reader/primed-source.js';
import { withOpeningReads } from '../../../src/reader/range-transport.js';

const MiB = 1 << 20;

function savedBook(length) {
  const reads = [];
  return { reads, length, async read(begin, end) { reads.push(`${begin}-${end}`); return new Uint8Array(end - begin); } };
}

test('a saved copy is found during the wait, its opening ranges read once, and handed to that book only', async () => {
  const win = {};
  const first = savedBook(5 * MiB + 10);
  primeIntentSource(win, { opfs: 'b-1', page: 3 }, async (source) => (source.opfs === 'b-1' ? { storageRange: first } : null));
  primeIntentSource(win, { opfs: 'b-2' }, async () => assert.fail('one priming per boot'));
  assert.equal(takePrimedSource(win, { slug: 'other' }), null, 'another book does not take it');
  assert.equal(takePrimedSource(win, { opfs: 'b-1' }), null, 'and it is not kept for later');

  const book = savedBook(5 * MiB + 10);
  const again = {};
  primeIntentSource(again, { opfs: 'b-1' }, async () => ({ storageRange: book }));
  const { storageRange } = await takePrimedSource(again, { opfs: 'b-1' });
  await new Promise((r) => setTimeout(r, 0));
  assert.deepEqual(book.reads, ['0-1048576', `${5 * MiB}-${5 * MiB + 10}`], 'the opening ranges, read at once');
  await storageRange.read(0, MiB);
  await storageRange.read(0, MiB);
  await storageRange.read(MiB, 2 * MiB);
  assert.deepEqual(book.reads.slice(2), ['0-1048576', '1048576-2097152'], 'an early read is handed out once');
  assert.equal(storageRange.length, book.length);
});

test('nothing is primed without a book in the address, and a failed lookup stays the tabs\' to report', async () => {
  const win = {};
  primeIntentSource(win, null, () => assert.fail('nothing to resolve'));
  assert.equal(takePrimedSource(win, { opfs: 'x' }), null);
  const failing = {};
  primeIntentSource(failing, { slug: 'tafsir' }, async () => { throw new Error('storage gone'); });
  await assert.rejects(takePrimedSource(failing, { slug: 'tafsir' }), /storage gone/);
});

test('withOpeningReads passes other reads through', async () => {
  const book = savedBook(100);
  const range = withOpeningReads(book, 64);
  assert.deepEqual(await range.read(10, 20), new Uint8Array(10));
  assert.ok(book.reads.includes('10-20'));
});
