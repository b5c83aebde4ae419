import { captureToasts, installFakeServer, json } from './fake-server.mjs';
import { test, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import { clearTokens, refreshAccessToken, storeTokens, tokenExpiringSoon } from '../../../src/shared/api/tokens.js';
import { stateStore } from '../../../src/storage/state-store.js';

const TOKEN_KEYS = ['token', 'refresh_token', 'token_expires_at'];
const stored = () => TOKEN_KEYS.map((k) => stateStore.get(k));

beforeEach(() => {
  captureToasts();
  globalThis.AppState = { token: null, isLoggedIn: false, adminToken: null };
  for (const key of stateStore.keys()) stateStore.remove(key);
});

test('storeTokens keeps what the answer carries and nothing more', () => {
  assert.equal(storeTokens({}), false);
  assert.equal(storeTokens({ token: '' }), false);
  assert.deepEqual(stored(), [null, null, null]);

  assert.equal(storeTokens({ token: 't1', refresh_token: 'r1', expires_in: 60 }), true);
  assert.deepEqual(globalThis.AppState, { token: 't1', isLoggedIn: true, adminToken: null });
  assert.equal(storeTokens({ token: 't2', expires_in: 'soon' }), true);
  assert.deepEqual(stored(), ['t2', 'r1', null], 'refresh token stays, an unusable lifetime removes the expiry');

  clearTokens();
  assert.deepEqual(stored(), [null, null, null]);
  assert.equal(globalThis.AppState.isLoggedIn, false);
});

test('a token with a lifetime of 3600 s counts as expiring after 59 minutes', () => {
  const start = Date.now();
  storeTokens({ token: 't', expires_in: 3600 });
  assert.equal(tokenExpiringSoon(start + 58 * 60000), false);
  assert.equal(tokenExpiringSoon(start + 59 * 60000 + 50), true);
  clearTokens();
  assert.equal(tokenExpiringSoon(), false, 'no expiry stored, never expiring');
});

test('a refused refresh signs out, a failing one keeps the tokens', async (t) => {
  for (const [status, expected, kept] of [[401, false, false], [500, false, true], [200, true, true]]) {
    await t.test(`refresh answering ${status}`, async () => {
      storeTokens({ token: 'old', refresh_token: 'r', expires_in: 3600 });
      installFakeServer(() => json(status === 200 ? { token: 'fresh', expires_in: 3600 } : { error: 'x' }, status));
      assert.equal(await refreshAccessToken(), expected);
      assert.equal(stateStore.has('token') && stateStore.has('refresh_token') && stateStore.has('token_expires_at'), kept);
    });
  }
});

test('refreshAccessToken runs one request at a time and treats a network failure as false', async () => {
  let release;
  const calls = installFakeServer(() => new Promise((resolve) => { release = () => resolve(json({ token: 'n' })); }));
  const first = refreshAccessToken();
  const second = refreshAccessToken();
  await new Promise((r) => setTimeout(r, 5));
  release();
  assert.deepEqual(await Promise.all([first, second]), [true, true]);
  assert.equal(calls.length, 1);
  assert.deepEqual(JSON.parse(calls[0].body), {}, 'no stored refresh token sends an empty object');

  installFakeServer(() => { throw new TypeError('Failed to fetch'); });
  assert.equal(await refreshAccessToken(), false);
});
