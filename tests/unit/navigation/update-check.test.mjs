import { test, mock } from 'node:test';
import assert from 'node:assert/strict';

const { compareVersions, shouldOfferUpdate, checkForUpdate } = await import('../../../src/app/update-check.js');

test('compareVersions', () => {
  const cases = [
    ['1.0.10', '1.0.9', 1],
    ['1.0.9', '1.0.10', -1],
    ['1.0', '1.0.0', 0],
    ['1.0.2-beta', '1.0.2', 0],
    ['2', '1.99.99', 1],
    ['', '0', 0],
    [undefined, '0.0.1', -1],
    ['1.x.3', '1.0.3', 0],
  ];
  for (const [a, b, sign] of cases) assert.equal(Math.sign(compareVersions(a, b)), sign, `${a} vs ${b}`);
});

test('shouldOfferUpdate', () => {
  const cases = [
    ['1.0.2', '1.0.10', '', true],
    ['1.0.2', '1.0.2', '', false],
    ['1.0.2', '1.0.1', '', false],
    ['1.0.2', '1.0.10', '1.0.10', false],
    ['1.0.2', '1.0.11', '1.0.10', true],
    ['1.0.2', '1.0.10', '1.0.12', false],
    ['', '1.0.10', '', false],
    ['1.0.2', '', '', false],
  ];
  for (const [current, latest, dismissed, expected] of cases) {
    assert.equal(shouldOfferUpdate(current, latest, dismissed), expected, `${current} ${latest} ${dismissed}`);
  }
});

test('checkForUpdate outcomes without a banner', async (t) => {
  const warn = mock.method(console, 'warn', () => {});
  t.after(() => warn.mock.restore());
  const fetchCalls = [];
  const answer = (res) => async (url, init) => { fetchCalls.push({ url, init }); if (res instanceof Error) throw res; return res; };

  assert.equal((await checkForUpdate({ platform: 'web', version: '1.0.2' })).reason, 'not a desktop shell build');
  assert.equal((await checkForUpdate({ platform: 'desktop', version: '' })).reason, 'no build version baked in');

  const nav = Object.getOwnPropertyDescriptor(globalThis, 'navigator');
  Object.defineProperty(globalThis, 'navigator', { value: { onLine: false }, configurable: true });
  const offline = await checkForUpdate({ platform: 'desktop', version: '1.0.2', fetch: answer(new Error('no')) });
  if (nav) Object.defineProperty(globalThis, 'navigator', nav); else delete globalThis.navigator;
  assert.equal(offline.reason, 'offline');
  assert.equal(fetchCalls.length, 0, 'no request when offline');

  const down = await checkForUpdate({ platform: 'desktop', version: '1.0.2', fetch: answer(new TypeError('Failed to fetch')) });
  assert.equal(down.reason, 'unreachable');
  assert.match(fetchCalls[0].url, /\/api\/app\/version$/);
  assert.equal(fetchCalls[0].init.headers.Accept, 'application/json');
  const failing = await checkForUpdate({ platform: 'desktop', version: '1.0.2', fetch: answer({ ok: false, status: 503 }) });
  assert.equal(failing.reason, 'unreachable');
  const garbled = await checkForUpdate({ platform: 'desktop', version: '1.0.2', fetch: answer({ ok: true, json: async () => { throw new SyntaxError('bad'); } }) });
  assert.equal(garbled.reason, 'unreachable');
  const same = await checkForUpdate({ platform: 'desktop', version: '1.0.2', fetch: answer({ ok: true, json: async () => ({ version: '1.0.2' }) }) });
  assert.deepEqual(same, { offered: false, reason: 'up to date or dismissed', latest: '1.0.2' });
  const noVersion = await checkForUpdate({ platform: 'desktop', version: '1.0.2', fetch: answer({ ok: true, json: async () => ({}) }) });
  assert.equal(noVersion.offered, false);
});
