import { installFakeServer, json } from './fake-server.mjs';
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  cachedJson, readCachedResponse, revalidateCachedResponse, writeCachedResponse,
} from '../../../src/shared/api/response-cache.js';

const settle = () => new Promise((r) => setTimeout(r, 20));

test('cachedJson answers from the device and refreshes behind it', async () => {
  let served = { centuries: [1, 2] };
  const calls = installFakeServer(() => json(served));
  const fetcher = async (path) => (await fetch('http://library.test' + path)).json();

  const fresh = [];
  const onFresh = (body) => fresh.push(body);
  assert.deepEqual(await cachedJson('/api/centuries', fetcher, { onFresh }), { centuries: [1, 2] });
  await settle();
  assert.equal((await readCachedResponse('/api/centuries')).text, '{"centuries":[1,2]}');

  assert.deepEqual(await cachedJson('/api/centuries', fetcher, { onFresh }), { centuries: [1, 2] }, 'stored copy at once');
  await settle();
  assert.deepEqual(fresh, [], 'an unchanged answer does not re-render');

  served = { centuries: [1, 2, 3] };
  assert.deepEqual(await cachedJson('/api/centuries', fetcher, { onFresh }), { centuries: [1, 2] });
  await settle();
  assert.deepEqual(fresh, [{ centuries: [1, 2, 3] }]);
  assert.deepEqual((await readCachedResponse('/api/centuries')).body, { centuries: [1, 2, 3] });
  assert.equal(calls.length, 3);
});

test('revalidation is de-duplicated per path and a failure keeps the copy', async () => {
  await writeCachedResponse('/api/authors', '{"authors":[]}');
  let release;
  const calls = installFakeServer(() => new Promise((resolve) => { release = () => resolve(json({ authors: ['a'] })); }));
  const seen = [];
  const first = revalidateCachedResponse('/api/authors', '{"authors":[]}', (b) => seen.push(b));
  const second = revalidateCachedResponse('/api/authors', '{"authors":[]}', (b) => seen.push(b));
  await settle();
  release();
  await Promise.all([first, second]);
  assert.equal(calls.length, 1);
  assert.deepEqual(seen, [{ authors: ['a'] }]);

  installFakeServer(() => new Response('<html>', { status: 502 }));
  await revalidateCachedResponse('/api/authors', '{"authors":["a"]}', () => assert.fail('no fresh copy'));
  assert.deepEqual((await readCachedResponse('/api/authors')).body, { authors: ['a'] });
});

test('without a cached text the changed test decides', async () => {
  installFakeServer(() => json({ n: 1 }));
  const seen = [];
  await revalidateCachedResponse('/api/stats', null, (b) => seen.push('no test'), undefined);
  await revalidateCachedResponse('/api/stats', null, (b) => seen.push('unchanged'), () => false);
  await revalidateCachedResponse('/api/stats', null, (b) => seen.push('changed'), (b) => b.n === 1);
  assert.deepEqual(seen, ['no test', 'changed']);
});

test('an unparsable entry reads as absent', async () => {
  await writeCachedResponse('/api/broken', '{oops');
  assert.equal(await readCachedResponse('/api/broken'), null);
});

test('a failed open is tried again by the next use', async () => {
  // A fresh module instance has not opened its database yet.
  const fresh = await import('../../../src/shared/api/response-cache.js?second');
  const real = globalThis.indexedDB;
  globalThis.indexedDB = { open() { throw new Error('storage is locked'); } };
  try {
    assert.equal(await fresh.readCachedResponse('/api/centuries'), null);
  } finally {
    globalThis.indexedDB = real;
  }
  assert.notEqual(await fresh.readCachedResponse('/api/centuries'), null);
});

test('a path found empty is not asked for again until this page stores an answer for it', async () => {
  const path = '/api/authors/by-century?absent';
  assert.equal(await readCachedResponse(path), null);
  assert.equal(await readCachedResponse(path), null);
  await writeCachedResponse(path, '{"centuries":[7]}');
  assert.deepEqual((await readCachedResponse(path)).body, { centuries: [7] }, 'the stored answer is read after the miss');
});

