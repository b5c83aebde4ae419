// Sign-in through the system browser in the browser mode: the page asks the
// opener for the server's sign-in page, the test completes it and hands the
// safhar:// address back the way a second launch would (the browser mode's
// launch address), and the page exchanges the code with the real server.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';

import { startStack } from './harness.mjs';
import { assertNotSeen, assertSeen } from './visual-checks.mjs';
import { exchangeCode, signInLinkFromServer } from '../support/sign-in.mjs';

const FINAL_LINE = 'Radidiv Oririva Daduziz App Initialized (Express API mode).';
const EXCHANGE = '/api/auth/desktop/exchange';

let stack;
let page;
const requests = [];

before(async () => {
  stack = await startStack();
  page = await stack.context.newPage();
  page.on('request', (r) => requests.push({ method: r.method(), path: new URL(r.url()).pathname, body: r.postData() }));
  await bootedAt(page, '/');
});

after(async () => { await stack.stop(); });

async function bootedAt(p, path) {
  const done = new Promise((resolve) => p.on('console', (m) => { if (m.text() === FINAL_LINE) resolve(); }));
  await p.goto(stack.appUrl + path);
  await done;
}

async function reload() {
  const done = new Promise((resolve) => page.on('console', function once(m) {
    if (m.text() === FINAL_LINE) { page.off('console', once); resolve(); }
  }));
  await page.reload();
  await done;
}

/** Hands a command line to the browser mode as a second launch would. */
async function secondLaunch(argv) {
  const token = new URL(stack.launchUrl).searchParams.get('token');
  return fetch(`${stack.appUrl}/__launch?token=${token}`, { method: 'POST', body: JSON.stringify({ argv }) });
}

const count = (path) => requests.filter((r) => r.path === path).length;
const modalState = () => page.evaluate(() => {
  const box = document.getElementById('auth-modal-status');
  return box.hidden ? 'idle' : box.dataset.state;
});
const toastText = () => page.evaluate(() => (document.querySelector('.toast-message') || {}).textContent || '');

async function startSignIn() {
  await page.click('#navbar-login-btn');
  // The button shows once the server's sign-in settings have arrived and the modal has faded in.
  await page.waitForFunction(() => {
    const button = document.getElementById('google-signin-btn');
    return button && button.getClientRects().length > 0 && getComputedStyle(button.closest('.modal-content')).opacity === '1';
  }, null, { timeout: 10000 });
  await assertSeen(page, '#google-signin-btn', 'the Google button');
  const before = stack.opened().length;
  await page.click('#google-signin-btn');
  await page.waitForFunction(() => document.getElementById('auth-modal-status').dataset.state === 'waiting');
  const opened = stack.opened();
  assert.equal(opened.length, before + 1, 'the opener was asked once');
  return opened.at(-1);
}

test('a reader signs in: modal, browser, link, exchange, navbar; a reload exchanges nothing again', async () => {
  await assertSeen(page, '#navbar-login-btn', 'the Login button');
  const signInUrl = await startSignIn();
  assert.equal(signInUrl, `${stack.serverOrigin}/api/auth/google?client=desktop`);
  await assertSeen(page, '#auth-modal-status', 'the waiting line');
  await assertNotSeen(page, '#apple-signin-container', 'Apple (the server does not offer it)');
  await assertNotSeen(page, '#auth-divider', 'the divider');

  // A name with markup, to see that the navbar shows it as text.
  const name = 'Amina <img src=x onerror="window.__pwned=1">';
  const link = await signInLinkFromServer(signInUrl, { email: 'amina@example.org', name });
  const answer = await (await secondLaunch(['safhar-library', link])).json();
  assert.equal(answer.link, link);

  await page.waitForFunction(() => window.AppState.currentUser);
  await page.waitForFunction(() => document.getElementById('user-auth-modal').style.display === 'none');
  await assertSeen(page, '#user-dropdown .navbar-user-btn', 'the account menu button');
  assert.equal(await page.textContent('.navbar-user-name'), name);
  assert.equal(await page.evaluate(() => window.__pwned), undefined);
  assert.ok((await toastText()).includes(name), 'the welcome toast names the reader');
  assert.equal(count(EXCHANGE), 1);
  const stored = await page.evaluate(() => ['token', 'refresh_token', 'token_expires_at'].map((k) => !!window.SafharStateStore.get(k)));
  assert.deepEqual(stored, [true, true, true]);

  // The host still answers "get current" with that link after a reload.
  await reload();
  await page.waitForFunction(() => window.AppState.currentUser);
  assert.equal(count(EXCHANGE), 1, 'the handled link is not exchanged again');
  await assertSeen(page, '#user-dropdown .navbar-user-btn', 'the account menu after the reload');
});

test('an expired access token at start: one refresh, then signed in', async () => {
  await page.evaluate(() => window.SafharStateStore.set('token_expires_at', String(Date.now() - 1000)));
  const refreshes = count('/api/auth/refresh');
  await reload();
  await page.waitForFunction(() => window.AppState.currentUser);
  assert.equal(count('/api/auth/refresh') - refreshes, 1);
  await assertSeen(page, '#user-dropdown .navbar-user-btn');
});

test('signing out tells the server, clears the tokens and brings back Login; a refused sign-out changes nothing', async () => {
  await page.route('**/api/users/logout', (route) => route.fulfill({ status: 401, contentType: 'application/json', body: '{"error":"no"}' }));
  await page.evaluate(() => window.handleUserLogout());
  await page.unroute('**/api/users/logout');
  assert.ok(await page.evaluate(() => window.AppState.currentUser && window.SafharStateStore.get('token')), 'still signed in');

  await page.click('#user-dropdown .navbar-user-btn');
  await assertSeen(page, '#user-dropdown .user-dropdown', 'the open account menu');
  const refreshToken = await page.evaluate(() => window.SafharStateStore.get('refresh_token'));
  await page.click('.user-dropdown-item:has([data-i18n="auth.logout"])');
  await page.waitForFunction(() => !window.AppState.currentUser);
  const logout = requests.filter((r) => r.path === '/api/users/logout').at(-1);
  assert.deepEqual(JSON.parse(logout.body), { refresh_token: refreshToken });
  assert.deepEqual(await page.evaluate(() => ['token', 'refresh_token', 'token_expires_at'].map((k) => window.SafharStateStore.get(k))), [null, null, null]);
  await assertSeen(page, '#navbar-login-btn', 'Login after signing out');
});

test('failures show in the modal and change nothing: cancelled, spent code, server unreachable', async () => {
  const signInUrl = await startSignIn();

  await secondLaunch(['safhar-library', await signInLinkFromServer(signInUrl, { cancel: true })]);
  await page.waitForFunction(() => document.getElementById('auth-modal-status').dataset.state === 'failed');
  assert.equal(await page.getAttribute('#auth-modal-status', 'data-reason'), 'cancelled');
  await assertSeen(page, '#auth-modal-status', 'the failure line');

  const spent = await signInLinkFromServer(signInUrl);
  assert.equal(await exchangeCode(stack.serverOrigin, spent), 200);
  const exchanges = count(EXCHANGE);
  await secondLaunch(['safhar-library', spent]);
  await page.waitForFunction(() => document.getElementById('auth-modal-status').dataset.reason === 'rejected');
  assert.equal(count(EXCHANGE), exchanges + 1);

  await page.route('**' + EXCHANGE, (route) => route.abort());
  await secondLaunch(['safhar-library', await signInLinkFromServer(signInUrl)]);
  await page.waitForFunction(() => document.getElementById('auth-modal-status').dataset.reason === 'offline');
  await page.unroute('**' + EXCHANGE);
  assert.equal(await page.evaluate(() => window.AppState.currentUser || null), null);
  assert.equal(await page.evaluate(() => window.SafharStateStore.get('token')), null);
  await assertSeen(page, '#google-signin-btn', 'the Google button, ready to try again');
  assert.equal(await page.isDisabled('#google-signin-btn'), false);
});

test('the launch address: hostile command lines deliver nothing, and it needs the token', async () => {
  const exchanges = count(EXCHANGE);
  const hostile = [
    ['safhar-library'],
    ['safhar-library', 'safhar://auth?code=a', 'second'],
    ['safhar-library', 'https://evil.example/auth?code=a'],
    ['safhar-library', 'safhar://auth?code=%zz'],
    ['safhar-library', 'safhar://auth?code=<script>alert(1)</script>'],
    ['safhar-library', 'x'.repeat(5000), 'y'.repeat(5000)],
  ];
  for (const argv of hostile) {
    const res = await secondLaunch(argv);
    assert.equal(res.status, 200);
    assert.deepEqual(await res.json(), { link: null }, argv[1]?.slice(0, 40));
  }
  for (const body of ['not json', '{"argv": "x"}', '{"argv": []}', '{"argv": [1]}']) {
    const token = new URL(stack.launchUrl).searchParams.get('token');
    const res = await fetch(`${stack.appUrl}/__launch?token=${token}`, { method: 'POST', body });
    assert.equal(res.status, 400, body);
  }
  for (const query of ['', '?token=wrong']) {
    const res = await fetch(`${stack.appUrl}/__launch${query}`, { method: 'POST', body: JSON.stringify({ argv: ['x', 'safhar://auth?code=a'] }) });
    assert.equal(res.status, 403, query || 'no token');
  }
  await page.waitForTimeout(300);
  assert.equal(count(EXCHANGE), exchanges, 'nothing reached the exchange');
});

test('the server unreachable at start: Login shows, the stored tokens stay', async () => {
  const link = await signInLinkFromServer(`${stack.serverOrigin}/api/auth/google?client=desktop`, { email: 'late@example.org', name: 'Late' });
  await secondLaunch(['safhar-library', link]);
  await page.waitForFunction(() => window.AppState.currentUser && window.AppState.currentUser.display_name === 'Late');
  await stack.stopServer();
  await reload();
  await assertSeen(page, '#navbar-login-btn', 'Login while the server is away');
  assert.ok(await page.evaluate(() => window.SafharStateStore.get('token') && window.SafharStateStore.get('refresh_token')));
});
