import { SERVER, captureToasts, installFakeServer, json, networkDown } from './fake-server.mjs';
import { test, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import { apiFetch, apiPost, authFetch, catalogFetch } from '../../../src/shared/api/server-requests.js';
import { storeTokens } from '../../../src/shared/api/tokens.js';
import { stateStore } from '../../../src/storage/state-store.js';

let toasts;
beforeEach(() => {
  toasts = captureToasts();
  globalThis.AppState = { token: null, isLoggedIn: false, adminToken: null };
  for (const key of stateStore.keys()) stateStore.remove(key);
});

test('authFetch puts the server origin in front of paths only', async () => {
  const calls = installFakeServer(() => json({}));
  globalThis.AppState.token = 'user-token';
  await authFetch('/api/centuries');
  await authFetch('api/authors');
  await authFetch('https://cdn.test/books/a.pdf');
  await authFetch('/api/works', { headers: { Authorization: 'Bearer own' } });
  assert.deepEqual(calls.map((c) => c.url), [
    SERVER + '/api/centuries', SERVER + '/api/authors', 'https://cdn.test/books/a.pdf', SERVER + '/api/works',
  ]);
  assert.equal(calls[0].headers.get('authorization'), 'Bearer user-token');
  assert.equal(calls[3].headers.get('authorization'), 'Bearer own', "a caller's header is kept");
});

test('apiFetch turns failures into the texts callers and toasts rely on', async (t) => {
  const cases = [
    { name: '404 with the server error', answer: () => json({ error: 'Work not found' }, 404), message: 'Work not found', toast: true },
    { name: '500 without an error field', answer: () => json({}, 500), message: 'HTTP 500', toast: true },
    { name: '200 with an HTML body', answer: () => new Response('<!doctype html><p>portal</p>', { status: 200 }), message: 'HTTP 200', toast: true },
    { name: 'network failure', answer: networkDown, message: 'Failed to fetch', toast: false },
    { name: 'network failure in other words', answer: () => { throw new TypeError('Load failed'); }, message: 'Load failed', toast: false },
  ];
  for (const c of cases) {
    await t.test(c.name, async () => {
      toasts.length = 0;
      installFakeServer(c.answer);
      await assert.rejects(apiFetch('/api/works/x'), { message: c.message });
      assert.deepEqual(toasts, c.toast ? [{ message: c.message, type: 'error' }] : []);
    });
  }
});

test('apiFetch sends JSON bodies as JSON and leaves form data alone', async () => {
  const calls = installFakeServer(() => json({ ok: true }));
  assert.deepEqual(await apiPost('/api/lists', { name: 'Fiqh' }), { ok: true });
  const form = new FormData();
  form.append('file', new Blob(['x']), 'a.docx');
  await apiFetch('/api/articles/upload-doc', { method: 'POST', body: form });
  assert.equal(calls[0].headers.get('content-type'), 'application/json');
  assert.equal(calls[0].body, '{"name":"Fiqh"}');
  assert.match(calls[1].headers.get('content-type'), /^multipart\/form-data; boundary=/);
});

test('two concurrent 401s share one refresh and each retries once', async () => {
  storeTokens({ token: 'old', refresh_token: 'r1', expires_in: 3600 });
  const calls = installFakeServer(async (call) => {
    if (call.path === '/api/auth/refresh') {
      await new Promise((r) => setTimeout(r, 10));
      return json({ token: 'new', refresh_token: 'r2', expires_in: 3600 });
    }
    return call.headers.get('authorization') === 'Bearer new' ? json({ path: call.path }) : json({ error: 'expired' }, 401);
  });
  const [a, b] = await Promise.all([apiFetch('/api/lists'), apiFetch('/api/users/me')]);
  assert.deepEqual([a, b], [{ path: '/api/lists' }, { path: '/api/users/me' }]);
  const refreshes = calls.filter((c) => c.path === '/api/auth/refresh');
  assert.equal(refreshes.length, 1);
  assert.deepEqual(JSON.parse(refreshes[0].body), { refresh_token: 'r1' });
  assert.equal(refreshes[0].headers.get('authorization'), null, 'refresh carries no bearer token');
  assert.equal(calls.length, 5);
  assert.equal(stateStore.get('refresh_token'), 'r2');
});

test('a retried request that gets 401 again fails with the server error', async () => {
  storeTokens({ token: 'old', refresh_token: 'r1' });
  const calls = installFakeServer((call) => (call.path === '/api/auth/refresh'
    ? json({ token: 'new' }) : json({ error: 'Session revoked' }, 401)));
  await assert.rejects(apiFetch('/api/lists'), { message: 'Session revoked' });
  assert.deepEqual(calls.map((c) => c.path), ['/api/lists', '/api/auth/refresh', '/api/lists']);
  assert.deepEqual(toasts, [{ message: 'Session revoked', type: 'error' }]);
});

test('no refresh with an administrator token or for the refresh path itself', async () => {
  globalThis.AppState.adminToken = 'admin';
  const calls = installFakeServer(() => json({ error: 'no' }, 401));
  await assert.rejects(apiFetch('/api/lists'), { message: 'no' });
  globalThis.AppState.adminToken = null;
  await assert.rejects(apiFetch('/api/auth/refresh', { method: 'POST', body: '{}' }), { message: 'no' });
  assert.deepEqual(calls.map((c) => c.path), ['/api/lists', '/api/auth/refresh']);
});

test('catalogFetch sends only the administrator token and drops it on 401', async () => {
  globalThis.AppState.token = 'user-token';
  const calls = installFakeServer((call) => (call.path === '/api/works'
    ? json({ works: [] }) : new Response('nope', { status: 401, statusText: 'Unauthorized' })));
  await catalogFetch('/api/works?limit=2');
  assert.equal(calls[0].headers.get('authorization'), null, 'the user token never goes to catalogue queries');

  stateStore.set('api_admin_token', 'adm');
  stateStore.set('admin_role', 'editor');
  stateStore.set('admin_display_name', 'Ed');
  await catalogFetch('/api/works', { method: 'POST', body: '{}' });
  assert.equal(calls[1].headers.get('authorization'), 'Bearer adm');
  assert.equal(calls[1].headers.get('content-type'), 'application/json');

  await assert.rejects(catalogFetch('/api/authors'), { message: 'Unauthorized' });
  assert.deepEqual(['api_admin_token', 'admin_role', 'admin_display_name'].map((k) => stateStore.has(k)), [false, false, false]);
  assert.deepEqual(toasts, []);
});
