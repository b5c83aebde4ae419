// An opening of the response cache that never settles (WebKit leaves one
// pending when the page before was left while creating the database) must not
// hold the lists: the read answers "nothing stored", and the next use opens again.
import './fake-server.mjs';
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readCachedResponse, setCacheOpenWait, writeCachedResponse } from '../../../src/shared/api/response-cache.js';

test('a stuck opening is given up and the next use opens the cache afresh', async () => {
  const working = globalThis.indexedDB;
  let pendingOpens = 0;
  // An engine whose open request never reports anything.
  globalThis.indexedDB = { open() { pendingOpens += 1; return new EventTarget(); } };
  setCacheOpenWait(50);
  try {
    const started = Date.now();
    assert.equal(await readCachedResponse('/api/categories'), null);
    assert.ok(Date.now() - started < 1000, 'the read does not wait for the stuck opening');
    await writeCachedResponse('/api/categories', '{"categories":[]}');
    assert.equal(pendingOpens, 2, 'each use tries to open again');
  } finally {
    globalThis.indexedDB = working;
  }
  await writeCachedResponse('/api/categories', '{"categories":[1]}');
  assert.deepEqual((await readCachedResponse('/api/categories')).body, { categories: [1] });
});
