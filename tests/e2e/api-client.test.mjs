// The server API client in Chromium against the reference library server.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startStack } from './harness.mjs';

const FINAL_LINE = 'Radidiv Oririva Daduziz App Initialized (Express API mode).';
let h;

before(async () => { h = await startStack(); });
after(async () => { if (h) await h.stop(); });

/** A page booted to the end of its init routine, with every request it made. */
async function bootedPage(page) {
  const requests = [];
  const listener = (r) => requests.push(r);
  page.on('request', listener);
  const done = new Promise((resolve) => page.on('console', (m) => { if (m.text() === FINAL_LINE) resolve(); }));
  if (page.url() === 'about:blank') await page.goto(h.appUrl + '/');
  else await page.reload();
  await done;
  page.off('request', listener);
  return requests;
}

function captureToasts(page) {
  return page.evaluate(() => {
    window.__toasts = [];
    const shown = window.showToast;
    window.showToast = (message, type, ms) => {
      window.__toasts.push([message, type]);
      if (typeof shown === 'function') shown(message, type, ms);
    };
  });
}

test('server requests carry the device id; the CDN base is asked for once', async () => {
  const page = await h.context.newPage();
  const first = await bootedPage(page);
  const deviceId = await page.evaluate(() => localStorage.getItem('safhar_device_id'));
  assert.ok(deviceId);
  const toServer = first.filter((r) => r.url().startsWith(h.serverOrigin + '/api/'));
  assert.ok(toServer.some((r) => new URL(r.url()).pathname === '/api/config'));
  for (const r of toServer) assert.equal(await r.headerValue('x-device-id'), deviceId, r.url());
  const ownAsset = first.find((r) => r.url().startsWith(h.appUrl) && r.url().endsWith('/app.js'));
  assert.equal(await ownAsset.headerValue('x-device-id'), null);
  assert.equal(await page.evaluate(() => window.__cdnUrl), h.serverOrigin + '/cdn');

  const second = await bootedPage(page);
  assert.equal(second.filter((r) => new URL(r.url()).pathname === '/api/config').length, 0);
  assert.equal(await page.evaluate(() => window.__cdnUrl), h.serverOrigin + '/cdn');
  await page.close();
});

test('apiFetch: server errors become toasts, an unreachable server does not', async () => {
  const page = await h.context.newPage();
  await bootedPage(page);
  await captureToasts(page);
  await page.route(h.serverOrigin + '/api/centuries', (route) => route.abort('connectionrefused'));
  const outcome = await page.evaluate(async () => {
    const attempt = (path) => window.apiFetch(path).then(() => 'ok', (e) => e.message);
    return {
      missing: await attempt('/api/works/no-such-work-anywhere'),
      html: await attempt('/download'),
      offline: await attempt('/api/centuries'),
      found: await window.apiGet('/api/categories').then((b) => Array.isArray(b.categories)),
      toasts: window.__toasts,
    };
  });
  assert.equal(outcome.html, 'HTTP 200');
  assert.equal(outcome.found, true);
  assert.ok(outcome.missing && outcome.missing !== 'ok');
  assert.ok(outcome.offline && outcome.offline !== 'ok');
  assert.deepEqual(outcome.toasts, [[outcome.missing, 'error'], ['HTTP 200', 'error']]);
  await page.close();
});
