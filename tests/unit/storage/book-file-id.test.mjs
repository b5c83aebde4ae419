import assert from 'node:assert/strict';
import test from 'node:test';

import { fromStoreId, isPlainBookId, toStoreId } from '../../../src/storage/book-file-id.js';

const HOST_ID = /^[A-Za-z0-9._-]{1,128}$/;

test('catalogue ids pass unchanged; any other id maps into the store set and back', () => {
  for (const id of ['123', '123_v2', '1.2-3_x', '...']) {
    assert.equal(toStoreId(id), id);
    assert.equal(fromStoreId(id), id);
  }
  for (const id of ['كتاب الفقه.pdf_123456', 'my book.pdf_42', 'a/b', '..', '.', 'u-abc', 'ملف_12', 'x\u0000y', '']) {
    const stored = toStoreId(id);
    assert.match(stored, HOST_ID, id);
    assert.ok(stored !== '.' && stored !== '..');
    assert.equal(fromStoreId(stored), id, id);
  }
  assert.equal(isPlainBookId('u-abc'), false);
});

test('names that are not a canonical mapping read back as themselves', () => {
  for (const name of ['u-', 'u-!!', 'u-_w', 'u-YQ', 'u-YQ==']) {
    const back = fromStoreId(name);
    if (back !== name) assert.equal(toStoreId(back), name);
  }
  assert.equal(fromStoreId('u-YQ'), 'u-YQ', 'the plain id "a" never maps to u-YQ');
});

test('an id whose mapped form passes the store limit is refused clearly', () => {
  const long = 'كتاب '.repeat(20) + '.pdf_100';
  assert.throws(() => toStoreId(long), /book id too long for the book store/);
  const fits = 'ك'.repeat(40) + '_1';
  assert.ok(toStoreId(fits).length <= 128);
});
