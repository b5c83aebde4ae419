import { test } from 'node:test';
import assert from 'node:assert/strict';

globalThis.__SAFHAR_SERVER_ORIGIN__ = 'http://127.0.0.1:8787';
globalThis.__SAFHAR_PLATFORM__ = 'desktop';
const { createClientErrorReporter, MAX_REPORTS_PER_PAGE } = await import('../../../src/shared/client-error-reporter.js');

function harness({ beacon = true, beaconResult = true } = {}) {
  let clock = 1000;
  const beacons = [];
  const posts = [];
  const navigator = beacon ? {
    sendBeacon: (url, blob) => { beacons.push({ url, blob }); if (beaconResult instanceof Error) throw beaconResult; return beaconResult; },
  } : {};
  const reporter = createClientErrorReporter({
    now: () => clock,
    navigator,
    fetch: async (url, init) => { posts.push({ url, init }); throw new Error('offline'); },
    path: '/',
  });
  return { reporter, beacons, posts, advance: (ms) => { clock += ms; } };
}

test('the same error within 10 s is sent once, again after the window', () => {
  const h = harness();
  const err = new Error('boom');
  assert.equal(h.reporter.reportClientError(err, 'window.onerror'), true);
  h.advance(9000);
  assert.equal(h.reporter.reportClientError(err, 'window.onerror'), false);
  h.advance(9000);
  // The repeat did not refresh the time: 18 s after the first send it goes again.
  assert.equal(h.reporter.reportClientError(err, 'window.onerror'), true);
  assert.equal(h.beacons.length, 2);
  assert.equal(h.beacons[0].url, 'http://127.0.0.1:8787/api/client-error');
  assert.equal(h.beacons[0].blob.type, 'application/json');
});

test('at most 8 reports per page life', () => {
  const h = harness();
  for (let i = 0; i < MAX_REPORTS_PER_PAGE; i += 1) assert.equal(h.reporter.reportClientError(new Error('e' + i)), true);
  assert.equal(h.reporter.reportClientError(new Error('ninth')), false);
  h.advance(60000);
  assert.equal(h.reporter.reportClientError(new Error('tenth')), false);
  assert.equal(h.beacons.length, 8);
});

test('payload fields and the fetch fallback with keepalive', async () => {
  const h = harness({ beacon: false });
  const err = new Error('kaput');
  h.reporter.reportClientError(err, 'unhandledRejection');
  await new Promise((r) => setTimeout(r, 0));
  assert.equal(h.posts.length, 1, 'a failing fetch is swallowed');
  const { url, init } = h.posts[0];
  assert.equal(url, 'http://127.0.0.1:8787/api/client-error');
  assert.equal(init.method, 'POST');
  assert.equal(init.keepalive, true);
  assert.equal(init.headers['Content-Type'], 'application/json');
  const body = JSON.parse(init.body);
  assert.equal(body.message, 'unhandledRejection: kaput');
  assert.match(body.stack, /kaput/);
  assert.deepEqual([body.path, body.platform, body.app_version], ['/', 'desktop', null]);
});

test('odd inputs never throw; empty messages send nothing', async () => {
  const h = harness({ beaconResult: new Error('blocked') });
  assert.equal(h.reporter.reportClientError(undefined), false);
  assert.equal(h.reporter.reportClientError(''), false);
  assert.equal(h.reporter.reportClientError('plain text reason'), true);
  await new Promise((r) => setTimeout(r, 0));
  assert.equal(h.posts.length, 1, 'a refused beacon falls back to fetch');
  assert.equal(JSON.parse(h.posts[0].init.body).stack, null);
});

test('installed listeners: error events without an error object are not reported', () => {
  const h = harness();
  const listeners = {};
  h.reporter.install({ addEventListener: (type, fn) => { listeners[type] = fn; } });
  listeners.error({ message: 'Script error.', error: null });
  assert.equal(h.beacons.length, 0);
  listeners.error({ message: 'x', error: new Error('real') });
  listeners.unhandledrejection({ reason: 'just a string' });
  assert.equal(h.beacons.length, 2);
});
