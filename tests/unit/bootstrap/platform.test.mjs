import { test } from 'node:test';
import assert from 'node:assert/strict';

globalThis.__SAFHAR_SERVER_ORIGIN__ = 'https://lib.example.org/';
globalThis.__SAFHAR_PLATFORM__ = 'desktop';
const platform = await import('../../../src/shared/platform.js');
const { absoluteUrl, isServerApiUrl, resolvePlatform, sniffPlatform, applyPlatformAttribute } = platform;

test('platform profile of the desktop build', () => {
  assert.equal(platform.PLATFORM, 'desktop');
  assert.equal(platform.IS_NATIVE, true);
  assert.equal(platform.STORE_ENV, 'DESKTOP');
  assert.equal(platform.ACCOUNTS_ENABLED, true);
  assert.equal(platform.SERVER_ORIGIN, 'https://lib.example.org', 'trailing slash removed');
});

test('absoluteUrl', () => {
  const cases = [
    ['', ''],
    [null, ''],
    ['/api/works', 'https://lib.example.org/api/works'],
    ['api/works', 'https://lib.example.org/api/works'],
    ['https://cdn.example.org/a.pdf', 'https://cdn.example.org/a.pdf'],
    ['HTTP://other/x', 'HTTP://other/x'],
    ['blob:abc', 'blob:abc'],
    ['//cdn.example.org/x', '//cdn.example.org/x'],
  ];
  for (const [input, expected] of cases) assert.equal(absoluteUrl(input), expected, String(input));
  assert.equal(absoluteUrl('/api/x', ''), '/api/x', 'no server origin leaves paths alone');
});

test('isServerApiUrl', () => {
  const page = 'http://127.0.0.1:9000/?route=%2Flibrary';
  const cases = [
    ['https://lib.example.org/api/works', true],
    ['https://lib.example.org/apix', false],
    ['https://lib.example.org/download/x', false],
    ['https://evil.example.org/api/works', false],
    ['/api/works', false],
    ['http://[broken', false],
  ];
  for (const [url, expected] of cases) assert.equal(isServerApiUrl(url, 'https://lib.example.org', page), expected, url);
  assert.equal(isServerApiUrl('/api/works', '', page), true, 'empty origin means the page origin');
  assert.equal(isServerApiUrl('https://lib.example.org/api/x', '', page), false);
});

test('platform sniffing for a build without a baked platform', () => {
  assert.equal(resolvePlatform('desktop', {}), 'desktop');
  assert.equal(resolvePlatform('mobile', {}), 'mobile');
  assert.equal(resolvePlatform('web', { __SAFHAR__: {} }), 'desktop');
  assert.equal(resolvePlatform('', { Capacitor: { isNativePlatform: () => true } }), 'mobile');
  assert.equal(resolvePlatform('web', { Capacitor: { isNativePlatform: () => false } }), 'web');
  assert.equal(sniffPlatform(undefined), 'web');
});

test('applyPlatformAttribute is idempotent and needs a document', () => {
  const attrs = {};
  const doc = { documentElement: { getAttribute: (k) => attrs[k] ?? null, setAttribute: (k, v) => { attrs[k] = v; } } };
  assert.equal(applyPlatformAttribute(doc), true);
  assert.equal(applyPlatformAttribute(doc), true);
  assert.equal(attrs['data-platform'], 'desktop');
  assert.equal(applyPlatformAttribute(null), false);
});
