import { SERVER, installFakeServer, json } from './fake-server.mjs';
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { forgetDeviceIdForTests, getDeviceId, installDeviceHeader } from '../../../src/shared/api/device-id.js';
import { stateStore } from '../../../src/storage/state-store.js';

test('the device id is created once, stored, and falls back when crypto is missing', (t) => {
  stateStore.remove('safhar_device_id');
  forgetDeviceIdForTests();
  const id = getDeviceId();
  assert.match(id, /^[0-9a-f]{8}-[0-9a-f]{4}-/);
  assert.equal(stateStore.get('safhar_device_id'), id);
  forgetDeviceIdForTests();
  assert.equal(getDeviceId(), id, 'a later page reads the stored id');

  const realCrypto = globalThis.crypto;
  t.after(() => Object.defineProperty(globalThis, 'crypto', { value: realCrypto, configurable: true }));
  const shapes = [
    [{ getRandomValues: (a) => realCrypto.getRandomValues(a) }, /^[0-9a-f]{32}$/],
    [undefined, /^dev-[0-9a-z]+-[0-9a-z]{1,8}$/],
  ];
  for (const [cryptoApi, shape] of shapes) {
    Object.defineProperty(globalThis, 'crypto', { value: cryptoApi, configurable: true });
    stateStore.remove('safhar_device_id');
    forgetDeviceIdForTests();
    assert.match(getDeviceId(), shape);
  }
});

test('the fetch wrapper adds x-device-id to the library API only, once', async () => {
  const calls = installFakeServer(() => json({}));
  assert.equal(installDeviceHeader(), true);
  assert.equal(installDeviceHeader(), false, 'installed once per page');
  const id = getDeviceId();

  await fetch(SERVER + '/api/works');
  await fetch(new Request(SERVER + '/api/catalog/sync?limit=1'));
  await fetch(new Request(SERVER + '/api/session', { method: 'PUT', body: '{}', headers: { 'x-test': '1' } }), { method: 'PUT', body: '{}' });
  await fetch(SERVER + '/api/config', { headers: { 'x-device-id': 'mine' } });
  await fetch(new URL(SERVER + '/api/centuries'));
  await fetch('https://cdn.test/api/books/a.pdf');
  await fetch(SERVER + '/covers/1.jpg');
  await fetch('/locales/en.json');

  assert.deepEqual(calls.map((c) => c.headers.get('x-device-id')), [id, id, id, 'mine', id, null, null, null]);
  assert.equal(calls[2].headers.get('x-test'), '1', "a request's own headers are kept when options are given");
});
