// Sign-in in the real window, end to end: the page asks the host's opener
// for the server's sign-in page; the opener (a test command) completes it in
// Chromium and runs `safhar-library <link>` as the desktop would; the second
// launch hands the link to the running window and exits without a window of
// its own.
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';

import { startLibraryServer } from '../support/library-server.mjs';
import { ROOT, WINDOW_HOST } from '../support/paths.mjs';
import { tempDir } from '../support/processes.mjs';
import { exchangeCode, signInLinkFromServer } from '../support/sign-in.mjs';
import { startWindow } from './window-harness.mjs';

const SIGN_IN_URL = (origin) => `${origin}/api/auth/google?client=desktop`;

async function waitFor(check, what, timeoutMs = 20000) {
  const end = Date.now() + timeoutMs;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 150));
  }
}

/** Windows of the application on the display (the window manager reparents them into its frames). */
function applicationWindows(display) {
  const tree = execFileSync('xwininfo', ['-root', '-tree'], { env: { ...process.env, DISPLAY: display }, encoding: 'utf8' });
  return tree.split('\n').filter((l) => /^\s+0x[0-9a-f]+ "Safhar Library/.test(l)).length;
}

/** Runs `safhar-library …args` with the window's environment; resolves with its exit status. */
function secondLaunch(dataHome, display, args) {
  return new Promise((resolve) => {
    const child = spawn(WINDOW_HOST, args, {
      env: { ...process.env, DISPLAY: display, XDG_DATA_HOME: dataHome, XDG_RUNTIME_DIR: dataHome }, stdio: 'ignore',
    });
    child.on('exit', (code) => resolve(code));
  });
}

// What the page shows of the session: the user, the navbar's account button
// and its box, the modal's status line.
const sessionView = () => {
  const button = document.querySelector('#user-dropdown .navbar-user-btn');
  const box = button ? button.getBoundingClientRect() : null;
  const hit = box ? document.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2) : null;
  const status = document.getElementById('auth-modal-status');
  return {
    user: window.AppState && window.AppState.currentUser ? window.AppState.currentUser.display_name : null,
    navbarName: button ? button.textContent.trim() : null,
    navbarSeen: !!(box && box.width > 0 && hit && button.contains(hit)),
    state: status && !status.hidden ? status.dataset.state : 'idle',
    reason: status ? status.dataset.reason || null : null,
    loginShown: !!document.getElementById('navbar-login-btn'),
  };
};

describe('sign-in through the system browser, in the window', () => {
  let server;
  let win;
  let dataHome;
  const run = (fn, arg) => win.run(fn, arg);
  const view = () => run(sessionView);
  const choose = (choice) => fs.writeFileSync(path.join(dataHome, 'sign-in-choice.json'), JSON.stringify(choice));
  const resultFile = () => path.join(dataHome, 'second-launch.json');

  before(async () => {
    server = await startLibraryServer();
    dataHome = tempDir('safhar-sign-in');
    const opener = path.join(dataHome, 'browser-opener.sh');
    fs.writeFileSync(opener, `#!/bin/sh\nprintf '%s\\n' "$1" >> '${dataHome}/opened.log'\n`
      + `printf '%s\\n' "\${TMPDIR-unset}" >> '${dataHome}/opener-tmpdir.log'\n`
      + `node '${ROOT}/tests/window/sign-in-opener.mjs' "$1" >> '${dataHome}/opener.log' 2>&1 &\n`, { mode: 0o755 });
    win = await startWindow({ dataHome, env: { SAFHAR_OPENER_COMMAND: opener } });
    await run(async () => {
      for (let i = 0; i < 300 && !document.getElementById('navbar-login-btn'); i += 1) await new Promise((r) => setTimeout(r, 50));
    });
  });

  after(async () => {
    if (win) await win.stop();
    if (server) await server.stop();
    fs.rmSync(dataHome, { recursive: true, force: true });
  });

  async function pressGoogle() {
    fs.rmSync(resultFile(), { force: true });
    await run(async () => {
      document.getElementById('navbar-login-btn')?.click();
      if (document.getElementById('user-auth-modal').style.display === 'none') window.openAuthModal();
      for (let i = 0; i < 100 && document.getElementById('google-signin-container').style.display === 'none'; i += 1) await new Promise((r) => setTimeout(r, 50));
      document.getElementById('google-signin-btn').click();
    });
    const result = await waitFor(() => fs.existsSync(resultFile()) && JSON.parse(fs.readFileSync(resultFile(), 'utf8')), 'the browser and the second launch', 40000);
    assert.equal(result.error, undefined, result.error);
    return result;
  }

  test('the browser signs the reader in; the second launch exits 0 and no second window appears', async () => {
    choose({ email: 'window@example.org', name: 'Window Reader' });
    const result = await pressGoogle();
    assert.equal(result.status, 0, result.stderr);
    assert.match(result.link, /^safhar:\/\/auth\?code=/);
    assert.deepEqual(fs.readFileSync(path.join(dataHome, 'opened.log'), 'utf8').trim().split('\n'), [SIGN_IN_URL(new URL(server.url).origin)]);
    // The browser gets the TMPDIR it would have had, not the web engine's private folder.
    assert.deepEqual(fs.readFileSync(path.join(dataHome, 'opener-tmpdir.log'), 'utf8').trim().split('\n'), [process.env.TMPDIR ?? 'unset']);
    const shown = await waitFor(async () => { const v = await view(); return v.navbarSeen && v; }, 'the signed-in navbar');
    assert.equal(shown.user, 'Window Reader');
    assert.equal(shown.navbarName, 'Window Reader');
    assert.equal(applicationWindows(win.display), 1);
  });

  test('cancelling at the provider shows the failure; the reader stays signed in', async () => {
    choose({ cancel: true });
    const result = await pressGoogle();
    assert.equal(result.status, 0, result.stderr);
    assert.match(result.link, /error=access_denied/);
    const shown = await waitFor(async () => { const v = await view(); return v.state === 'failed' && v; }, 'the failure line');
    assert.equal(shown.reason, 'cancelled');
    assert.equal(shown.user, 'Window Reader');
  });

  test('a spent code fails; hostile command lines reach nothing; the window keeps running', async () => {
    const spent = await signInLinkFromServer(SIGN_IN_URL(new URL(server.url).origin));
    assert.equal(await exchangeCode(server.url, spent), 200);
    await run(() => window.closeAuthModal());
    assert.equal(await secondLaunch(dataHome, win.display, [spent]), 0);
    const shown = await waitFor(async () => { const v = await view(); return v.reason === 'rejected' && v; }, 'the spent-code failure');
    assert.equal(shown.user, 'Window Reader');

    const hostile = [
      ['safhar://auth?code=a', 'second'],
      ['https://evil.example/?code=a'],
      ['safhar://auth?code=<img src=x onerror=alert(1)>'],
      ['safhar://auth?code=%zz'],
      ['a'.repeat(5000), 'b'.repeat(5000)],
    ];
    const before = await run(() => window.__SAFHAR__.deepLink.getCurrent());
    for (const args of hostile) assert.equal(await secondLaunch(dataHome, win.display, args), 0, args[0].slice(0, 30));
    assert.deepEqual(await run(() => window.__SAFHAR__.deepLink.getCurrent()), before, 'no new link');
    assert.equal(applicationWindows(win.display), 1);
  });

  test('two second launches at once: both end, the link arrives, one window', async () => {
    const link = await signInLinkFromServer(SIGN_IN_URL(new URL(server.url).origin), { email: 'second@example.org', name: 'Second Reader' });
    const statuses = await Promise.all([secondLaunch(dataHome, win.display, [link]), secondLaunch(dataHome, win.display, [])]);
    assert.deepEqual(statuses, [0, 0]);
    const shown = await waitFor(async () => { const v = await view(); return v.user === 'Second Reader' && v; }, 'the second reader');
    assert.equal(shown.navbarName, 'Second Reader');
    assert.equal(applicationWindows(win.display), 1);
  });
});

describe('a cold start by a sign-in link', () => {
  test('the link is the only argument: the page finds it at start and signs in', async () => {
    const server = await startLibraryServer();
    const link = await signInLinkFromServer(`${new URL(server.url).origin}/api/auth/google?client=desktop`, { email: 'cold@example.org', name: 'Cold Start' });
    const win = await startWindow({ args: [link] });
    try {
      const shown = await waitFor(async () => { const v = await win.run(sessionView); return v.navbarSeen && v; }, 'the signed-in navbar');
      assert.equal(shown.user, 'Cold Start');
      assert.deepEqual(await win.run(() => window.__SAFHAR__.deepLink.getCurrent()), [link]);
    } finally {
      await win.stop();
      await server.stop();
    }
  });
});
