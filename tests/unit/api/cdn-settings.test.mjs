import { installFakeServer, json } from './fake-server.mjs';
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { b2ClientWrapper, loadSavedSettings } from '../../../src/shared/api/cdn-settings.js';
import { stateStore } from '../../../src/storage/state-store.js';

test('the CDN base is asked for once and read from the store on later starts', async () => {
  const calls = installFakeServer(() => json({ cdnUrl: 'https://cdn.test/books' }));
  assert.equal(await loadSavedSettings(), 'https://cdn.test/books');
  assert.equal(globalThis.__cdnUrl, 'https://cdn.test/books');
  assert.equal(stateStore.get('cfg_b2_cdn'), 'https://cdn.test/books');
  assert.equal(b2ClientWrapper.cdnUrl, 'https://cdn.test/books/');
  assert.equal(b2ClientWrapper.isConfigured, false, 'endpoint and bucket are unknown');

  await loadSavedSettings();
  assert.deepEqual(calls.map((c) => c.path), ['/api/config'], 'the second start makes no request');
});

test('without a server answer there is no CDN base', async () => {
  stateStore.remove('cfg_b2_cdn');
  for (const answer of [() => { throw new TypeError('Failed to fetch'); }, () => json({ error: 'x' }, 500), () => json({ cdnUrl: '' })]) {
    installFakeServer(answer);
    assert.equal(await loadSavedSettings(), null);
    assert.equal(globalThis.__cdnUrl, null);
    assert.equal(stateStore.has('cfg_b2_cdn'), false);
  }
});
