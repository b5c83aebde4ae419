// A book named by the reader's address starts downloading before the reader
// has booted; the renderer takes that opening once, for that address only,
// and nothing but an http(s) address is ever fetched.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { startEarlyBook, takeEarlyBook } from '../../../src/reader/early-book.js';

const BOOK = 'https://cdn.example/books/a.pdf';

function windowAt(search) {
  const asked = [];
  const file = new Uint8Array(3000);
  return {
    asked,
    location: new URL(`safhar-app://app/vlereader/${search}`),
    fetch: async (url, { headers }) => {
      asked.push(url);
      const [, first, last] = /^bytes=(\d*)-(\d*)$/.exec(headers.Range);
      const begin = first === '' ? Math.max(0, file.length - Number(last)) : Number(first);
      const end = first === '' ? file.length : Math.min(file.length, Number(last) + 1);
      return new Response(file.slice(begin, end), { status: 206, headers: { 'Content-Range': `bytes ${begin}-${end - 1}/${file.length}` } });
    },
  };
}

test('the address\'s book is opened early and handed over once, to the same address only', async () => {
  const win = windowAt(`?pdf=${encodeURIComponent(BOOK)}&page=4`);
  startEarlyBook(win);
  startEarlyBook(win); // a second start asks for nothing more
  assert.equal(win.asked.length, 2, 'start and end, asked together');
  const opening = takeEarlyBook(win, BOOK);
  assert.equal((await opening).length, 3000);
  assert.equal(takeEarlyBook(win, BOOK), null, 'handed over once');
  startEarlyBook(win);
  assert.equal(win.asked.length, 2, 'nothing is started once the renderer has come by');

  const other = windowAt(`?pdf=${encodeURIComponent(BOOK)}`);
  startEarlyBook(other);
  assert.equal(takeEarlyBook(other, 'https://cdn.example/books/b.pdf'), null, 'another book does not take it');
  assert.equal(takeEarlyBook(other, BOOK), null, 'and it is not kept for later');
});

test('only an http(s) address named by the address is fetched early', () => {
  for (const search of [
    '', '?slug=tafsir', '?opfs=12', '?pdf=', '?pdf=javascript%3Aalert(1)', '?pdf=file%3A%2F%2F%2Fetc%2Fpasswd',
    '?pdf=safhar%3A%2F%2Fauth', `?pdf=${'h'.repeat(5000)}`, '?pdf=%E0%A4%A',
  ]) {
    const win = windowAt(search);
    startEarlyBook(win);
    assert.deepEqual(win.asked, [], search);
  }
});
