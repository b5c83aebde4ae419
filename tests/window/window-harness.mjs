// The real window under Xvfb, driven through W3C WebDriver by WebKitWebDriver.
// The application allows automation only when SAFHAR_AUTOMATION=1, which a
// normal launch never sets.
import { execFileSync, spawn } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';

import { WINDOW_HOST } from '../support/paths.mjs';
import { openerRecorder, stopProcess, tempDir } from '../support/processes.mjs';

function freePort() {
  return new Promise((resolve, reject) => {
    const srv = net.createServer();
    srv.listen(0, '127.0.0.1', () => { const { port } = srv.address(); srv.close(() => resolve(port)); });
    srv.on('error', reject);
  });
}

async function startXvfb() {
  // -displayfd prints the display number Xvfb picked once it is ready.
  const child = spawn('Xvfb', ['-displayfd', '1', '-screen', '0', '1600x1000x24', '-nolisten', 'tcp'], { stdio: ['ignore', 'pipe', 'pipe'] });
  const display = await new Promise((resolve, reject) => {
    let out = '';
    const timer = setTimeout(() => reject(new Error('Xvfb did not start')), 10000);
    child.stdout.on('data', (c) => { out += c; if (out.includes('\n')) { clearTimeout(timer); resolve(`:${out.trim()}`); } });
    child.on('exit', (code) => { clearTimeout(timer); reject(new Error(`Xvfb exited with ${code}`)); });
  });
  return { child, display };
}

async function waitFor(check, timeoutMs, what) {
  const end = Date.now() + timeoutMs;
  for (;;) {
    try { if (await check()) return; } catch { /* not yet */ }
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 100));
  }
}

/**
 * The running application's process id, found by its executable and its
 * data folder (WebKitWebDriver starts it, so the test never sees its child).
 */
export function windowProcess(dataHome) {
  const exe = fs.realpathSync(WINDOW_HOST);
  for (const pid of fs.readdirSync('/proc').filter((p) => /^\d+$/.test(p))) {
    try {
      if (fs.readlinkSync(`/proc/${pid}/exe`) !== exe) continue;
      if (fs.readFileSync(`/proc/${pid}/environ`, 'utf8').split('\0').includes(`XDG_DATA_HOME=${dataHome}`)) return Number(pid);
    } catch { /* gone meanwhile, or not ours to read */ }
  }
  return null;
}

/**
 * @param {{ args?: string[], env?: object, dataHome?: string }} options
 *   dataHome: an existing data folder, kept after stop() (for restarts).
 */
export async function startWindow({ args = [], env: extraEnv = {}, dataHome: given } = {}) {
  const dataHome = given || tempDir('safhar-window');
  const opener = openerRecorder(dataHome);
  const xvfb = await startXvfb();
  const env = {
    ...process.env, DISPLAY: xvfb.display, XDG_DATA_HOME: dataHome, SAFHAR_AUTOMATION: '1',
    SAFHAR_OPENER_COMMAND: opener.command, NO_AT_BRIDGE: '1', XDG_RUNTIME_DIR: dataHome, ...extraEnv,
  };
  // A window manager, so that "maximised at start" has someone to honour it.
  const wm = spawn('openbox', ['--sm-disable'], { env, stdio: 'ignore' });
  const port = await freePort();
  const driver = spawn('WebKitWebDriver', [`--port=${port}`], { env, stdio: 'ignore' });
  const base = `http://127.0.0.1:${port}`;
  const wd = async (method, path, body) => {
    const res = await fetch(base + path, { method, headers: { 'content-type': 'application/json' }, body: body ? JSON.stringify(body) : undefined });
    const json = await res.json();
    if (json.value && json.value.error) throw new Error(`WebDriver ${path}: ${json.value.error} ${json.value.message}`);
    return json.value;
  };
  const stopAll = async () => {
    await stopProcess(driver);
    await stopProcess(wm);
    await stopProcess(xvfb.child);
    if (!given) fs.rmSync(dataHome, { recursive: true, force: true });
  };
  let session;
  let launchRequestedAt;
  try {
    await waitFor(async () => (await fetch(`${base}/status`)).ok, 10000, 'WebKitWebDriver');
    launchRequestedAt = Date.now();
    session = await wd('POST', '/session', {
      capabilities: { alwaysMatch: { 'webkitgtk:browserOptions': { binary: WINDOW_HOST, args } } },
    });
  } catch (err) {
    await stopAll();
    throw err;
  }
  const sid = session.sessionId;
  return {
    display: xvfb.display,
    launchRequestedAt,
    sessionReadyAt: Date.now(),
    dataHome,
    opened: opener.opened,
    wd: (method, path, body) => wd(method, `/session/${sid}${path}`, body),
    /** Evaluates a self-contained async function in the page (shared scenarios). */
    async run(fn, arg) {
      const script = `const done = arguments[arguments.length - 1];
        Promise.resolve().then(() => (${fn})(arguments[0]))
          .then((v) => done({ value: v === undefined ? null : v }), (e) => done({ error: String(e && e.stack || e) }));`;
      const out = await wd('POST', `/session/${sid}/execute/async`, { script, args: [arg === undefined ? null : arg] });
      if (out.error) throw new Error(out.error);
      return out.value;
    },
    /**
     * A PNG of the web view as the X server shows it. WebDriver's own
     * screenshot asks WebKit for a snapshot, which never answers when the view
     * draws without accelerated compositing (as it does without a GPU).
     */
    screenshot() {
      const env = { ...process.env, DISPLAY: xvfb.display };
      const tree = execFileSync('xwininfo', ['-root', '-tree'], { env, encoding: 'utf8' });
      const line = tree.split('\n').find((l) => /^\s+0x[0-9a-f]+ "Safhar Library/.test(l));
      if (!line) throw new Error('the application window is not on the screen');
      const id = line.trim().split(' ')[0];
      return execFileSync('import', ['-window', id, 'png:-'], { env, maxBuffer: 1 << 28 });
    },
    async stop() {
      await wd('DELETE', `/session/${sid}`).catch(() => {});
      await stopAll();
    },
  };
}
