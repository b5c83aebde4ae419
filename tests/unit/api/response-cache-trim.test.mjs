import './fake-server.mjs';
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { openDB } from 'idb';
import { readCachedResponse, writeCachedResponse } from '../../../src/shared/api/response-cache.js';

test('every 25th write trims a full cache back to 400 entries, oldest first', async () => {
  await readCachedResponse('/warm-up');
  const db = await openDB('safhar-responses', 1);
  const tx = db.transaction('responses', 'readwrite');
  for (let i = 0; i < 400; i++) tx.store.put({ key: `/api/old/${i}`, text: '{}', at: 1000 + i });
  await tx.done;

  for (let i = 0; i < 24; i++) await writeCachedResponse(`/api/new/${i}`, '{}');
  assert.equal(await db.count('responses'), 424, 'no trim before the 25th write');
  await writeCachedResponse('/api/new/24', '{}');
  assert.equal(await db.count('responses'), 400);
  assert.equal(await db.get('responses', '/api/old/24'), undefined);
  assert.ok(await db.get('responses', '/api/old/25'));
  assert.ok(await db.get('responses', '/api/new/0'));
  db.close();
});
