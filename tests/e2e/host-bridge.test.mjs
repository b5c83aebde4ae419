// The host's browser mode: the embedded page, the bridge and its guards.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import * as scenarios from '../scenarios/host-scenarios.mjs';
import { startStack } from './harness.mjs';

async function rawStatus(base, path, { method = 'GET', headers = {}, body = '' } = {}) {
  const http = await import('node:http');
  const { port } = new URL(base);
  return new Promise((resolve, reject) => {
    const req = http.request({ host: '127.0.0.1', port, path, method, headers }, (res) => { res.resume(); resolve(res.statusCode); });
    req.on('error', reject);
    req.end(body);
  });
}

describe('browser mode', () => {
  let stack;
  let page;
  const run = (fn, arg) => page.evaluate(fn, arg);
  before(async () => {
    stack = await startStack({ server: false });
    page = await stack.newPage();
  });
  after(async () => stack && stack.stop());

  test('serves the entry document with its icons', () => scenarios.entryDocumentIsTheShell(run));
  test('the bridge answers', () => scenarios.bridgeAnswersApplicationInformation(run));
  test('refused calls fail on the page', () => scenarios.refusedCallsFailOnThePage(run));
  test('the file system works inside the book directory', () => scenarios.fileSystemWorksInsideTheBookDirectory(run));
  test('file names keep their percent signs', () => scenarios.fileNamesKeepTheirPercentSigns(run));
  test('storage APIs are available', () => scenarios.storageApisAreAvailable(run));
  test('the book store streams pieces and reads ranges', () => scenarios.bookStoreStreamsPiecesAndReadsRanges(run));

  test('routes of the application and the reader receive their documents', async () => {
    for (const [path, marker] of [['/books/some-slug', 'screen-library'], ['/library/authors', 'screen-library']]) {
      const res = await fetch(stack.appUrl + path, { headers: { cookie: stack.cookie } });
      assert.equal(res.status, 200, path);
      assert.match(res.headers.get('content-type'), /text\/html/);
      assert.match(res.headers.get('content-security-policy'), /script-src 'self' 'unsafe-inline' blob:;/);
      assert.ok((await res.text()).includes(marker), path);
    }
    const worker = await fetch(`${stack.appUrl}/pdfjs/pdf.worker.min.mjs`);
    assert.match(worker.headers.get('content-type'), /^text\/javascript/);
    // fetch() would normalise the dots away; send the path as written.
    assert.equal(await rawStatus(stack.appUrl, '/%2e%2e/etc/passwd'), 400);
    assert.equal(await rawStatus(stack.appUrl, '/index.html%00.png'), 400);
  });

  test('a link with target _blank goes to the opener, which opens only allowed addresses', async () => {
    const server = stack.serverOrigin;
    await page.evaluate((server) => {
      document.body.insertAdjacentHTML('beforeend', `
        <a id="t-download" target="_blank" href="${server}/download/safhar.deb">d</a>
        <a id="t-evil" target="_blank" href="https://evil.example/download/x">e</a>`);
    }, server);
    await page.click('#t-download');
    await page.click('#t-evil');
    await page.waitForTimeout(300);
    assert.deepEqual(stack.opened(), [`${server}/download/safhar.deb`]);
    assert.equal(page.url().startsWith(stack.appUrl), true, 'the page stayed where it was');
  });
});

describe('the command channel refuses strangers', () => {
  let stack;
  let key;
  before(async () => {
    stack = await startStack({ server: false });
    key = await stack.bridgeKey();
  });
  after(async () => stack && stack.stop());

  const call = (headers, body = '{}') => fetch(`${stack.appUrl}/__ipc/app.version`, {
    method: 'POST', headers: { 'content-type': 'application/json', cookie: stack.cookie, ...headers }, body,
  });

  test('the page key opens it', async () => {
    const res = await call({ 'x-safhar-ipc-key': key });
    assert.equal(res.status, 200);
    assert.equal(await res.json(), '1.0.2');
  });

  test('no key, a wrong key, a foreign origin or a rebound Host header are refused', async () => {
    const port = new URL(stack.appUrl).port;
    const cases = [
      [{}, 403],
      [{ 'x-safhar-ipc-key': '0'.repeat(key.length) }, 403],
      [{ 'x-safhar-ipc-key': key, origin: 'https://evil.example' }, 403],
      [{ 'x-safhar-ipc-key': key, origin: 'null' }, 403],
    ];
    for (const [headers, status] of cases) {
      const res = await call(headers);
      assert.equal(res.status, status, JSON.stringify(headers));
      assert.equal(res.headers.get('access-control-allow-origin'), null);
    }
    // fetch() will not forge Host; a DNS-rebinding page sends its own name.
    const status = await rawStatus(stack.appUrl, '/__ipc/app.version', {
      method: 'POST', body: '{}',
      headers: { host: `evil.example:${port}`, 'x-safhar-ipc-key': key, 'content-type': 'application/json', cookie: stack.cookie },
    });
    assert.equal(status, 421);
  });

  test('a preflight from another origin gets no CORS permission', async () => {
    const res = await fetch(`${stack.appUrl}/__ipc/app.version`, {
      method: 'OPTIONS', headers: { origin: 'https://evil.example', 'access-control-request-method': 'POST' },
    });
    assert.equal(res.headers.get('access-control-allow-origin'), null);
  });
});
