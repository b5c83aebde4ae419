// Runs a bench page in a browser engine with no automation client attached
// (a page driven through the DevTools protocol or WebDriver measures the
// driver as much as the page: its storage writes ran 4–5x slower).
//
// The engine is started with an address and nothing else. The page reads its
// step from the address, runs it, posts its figures to the collector on the
// same loopback origin, and navigates to the address the collector answers
// with — the next step, or nothing when the run is over.
//
// Engines: Debian's Chromium (headless), and WebKitGTK 4.1 — the window's
// engine — in its own MiniBrowser under Xvfb. The application's window itself
// cannot host a bench page: it never leaves its own origin and runs no code
// but its own.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';

const CHROMIUM = process.env.SAFHAR_CHROMIUM || '/usr/bin/chromium';
const MINIBROWSER = '/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser';

export const ENGINES = Object.freeze({
  browser: 'Chromium',
  window: 'WebKitGTK',
});

/** `--engine window|browser|both` from the command line, as a list of engine names. */
export function enginesOption(fallback = 'both') {
  const i = process.argv.indexOf('--engine');
  const value = i > 0 ? process.argv[i + 1] : fallback;
  const chosen = value === 'both' ? ['window', 'browser'] : [value];
  for (const name of chosen) if (!Object.hasOwn(ENGINES, name)) throw new Error(`unknown engine ${name}: window, browser or both`);
  return chosen;
}

/**
 * Ends a process the bench started and every process it started in turn
 * (its own process group): a browser's helpers otherwise outlive it and keep
 * writing into its profile.
 */
function stop(child) {
  if (!child || child.exitCode !== null || child.signalCode !== null) return Promise.resolve();
  const signal = (name) => { try { process.kill(-child.pid, name); } catch { /* already gone */ } };
  return new Promise((resolve) => {
    const timer = setTimeout(() => signal('SIGKILL'), 5000);
    child.once('exit', () => { clearTimeout(timer); resolve(); });
    signal('SIGTERM');
  });
}

async function startXvfb() {
  const child = spawn('Xvfb', ['-displayfd', '1', '-screen', '0', '1280x900x24', '-nolisten', 'tcp'], { stdio: ['ignore', 'pipe', 'ignore'], detached: true });
  const display = await new Promise((resolve, reject) => {
    let out = '';
    const timer = setTimeout(() => reject(new Error('Xvfb did not start')), 10000);
    child.stdout.on('data', (chunk) => {
      out += chunk;
      if (out.includes('\n')) { clearTimeout(timer); resolve(`:${out.trim()}`); }
    });
    child.once('exit', (code) => { clearTimeout(timer); reject(new Error(`Xvfb exited with ${code}`)); });
  });
  return { child, display };
}

/** Starts `engine` on `url` with a fresh profile in `profile`; resolves with a stop function. */
async function launch(engine, url, profile) {
  if (engine === 'browser') {
    const child = spawn(CHROMIUM, ['--headless=new', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync', '--enable-precise-memory-info',
      '--js-flags=--expose-gc', '--window-size=1280,900', `--user-data-dir=${profile}`, url], { stdio: 'ignore', detached: true });
    return () => stop(child);
  }
  const xvfb = await startXvfb();
  const env = {
    ...process.env, DISPLAY: xvfb.display, NO_AT_BRIDGE: '1',
    XDG_DATA_HOME: path.join(profile, 'data'), XDG_CACHE_HOME: path.join(profile, 'cache'),
    XDG_CONFIG_HOME: path.join(profile, 'config'), XDG_RUNTIME_DIR: profile,
  };
  const child = spawn(MINIBROWSER, [url], { env, stdio: process.env.SAFHAR_BENCH_VERBOSE ? 'inherit' : 'ignore', detached: true });
  return async () => { await stop(child); await stop(xvfb.child); };
}

/**
 * The bench's loopback origin: `/` loads `script`, `POST /__figures` takes a
 * step's figures. `run(engine, name)` starts a fresh profile of the engine
 * on the first step; `step(name)` sends the running page to the next one.
 * Each resolves with the figures that step posted.
 *
 * A bench of the application's own screens passes `page`: its `document`
 * (the entry document, loading `/bench.js` after the application) is served
 * at `/`, and every other address is `files(pathname)`, `{type, body}` or null.
 * @param {string} script
 * @param {{document: string, files: (pathname: string) => ({type: string, body: Buffer|string}|null)}} [page]
 */
export async function startCollector(script, page = null) {
  let answerPrevious = null;
  let receive = null;
  const site = http.createServer((req, res) => {
    if (req.url === '/bench.js') { res.writeHead(200, { 'Content-Type': 'text/javascript' }); res.end(script); return; }
    if (req.method === 'POST' && req.url === '/__figures') {
      let body = '';
      req.on('data', (chunk) => { body += chunk; });
      req.on('end', () => {
        answerPrevious = (next) => { res.writeHead(200, { 'Content-Type': 'application/json' }); res.end(JSON.stringify({ next })); };
        let figures;
        try { figures = JSON.parse(body).figures; } catch { figures = { error: 'the page posted malformed figures' }; }
        if (receive) receive(figures);
      });
      return;
    }
    const pathname = new URL(req.url, 'http://127.0.0.1').pathname;
    if (page && pathname !== '/') {
      const file = req.method === 'GET' ? page.files(pathname) : null;
      if (!file) { res.writeHead(404); res.end(); return; }
      res.writeHead(200, { 'Content-Type': file.type });
      res.end(file.body);
      return;
    }
    if (req.url === '/favicon.ico') { res.writeHead(404); res.end(); return; }
    res.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8' });
    res.end(page ? page.document : '<!doctype html><meta charset="utf-8"><title>bench</title><script src="/bench.js"></script>');
  });
  await new Promise((resolve) => site.listen(0, '127.0.0.1', resolve));
  const origin = `http://127.0.0.1:${site.address().port}`;
  let stopEngine = null;
  let profile = null;
  let run = 0;

  const arrival = (name) => new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`${name}: no figures within 20 minutes`)), 20 * 60 * 1000);
    receive = (figures) => { clearTimeout(timer); receive = null; resolve(figures); };
  });
  const checked = async (name, arrived) => {
    const figures = await arrived;
    if (figures && figures.error) throw new Error(`${name}: ${figures.error}`);
    return figures;
  };
  const address = (name, params) => {
    run += 1;
    const query = new URLSearchParams({ step: name, run: String(run), ...params });
    return `${origin}/?${query}`;
  };
  const closeEngine = async () => {
    if (answerPrevious) { answerPrevious(null); answerPrevious = null; }
    if (stopEngine) await stopEngine();
    stopEngine = null;
    if (profile) {
      try {
        fs.rmSync(profile, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 });
      } catch (error) {
        console.warn(`could not remove the engine profile ${profile}: ${error.message}`);
      }
    }
    profile = null;
  };

  return {
    origin,
    /** Starts `engine` afresh (a new profile, so an empty database) on step `name`. */
    async start(engine, name, params = {}) {
      await closeEngine();
      profile = fs.mkdtempSync(path.join(os.tmpdir(), `safhar-bench-${engine}-`));
      const arrived = arrival(name);
      stopEngine = await launch(engine, address(name, params), profile);
      return checked(name, arrived);
    },
    /** Sends the running page on to step `name` (a fresh document, same profile). */
    async step(name, params = {}) {
      if (!answerPrevious) throw new Error('no page is waiting for a step');
      const arrived = arrival(name);
      const answer = answerPrevious;
      answerPrevious = null;
      answer(address(name, params));
      return checked(name, arrived);
    },
    async close() {
      await closeEngine();
      await new Promise((resolve) => site.close(resolve));
    },
  };
}
