// Starting the project's executables for tests and waiting for their
// "listening on http://127.0.0.1:<port>/" line (the browser mode adds
// "?token=…": only that address lets a browser in).
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

export function tempDir(prefix) {
  return fs.mkdtempSync(path.join(os.tmpdir(), `${prefix}-`));
}

/**
 * Spawns `command` and resolves with { child, url, launchUrl } once it prints
 * its listening line (`url` without a trailing slash, `launchUrl` the printed
 * address with its token); rejects with its output when it exits or takes
 * too long.
 */
export function startListening(command, args, { env = {}, timeoutMs = 20000 } = {}) {
  return new Promise((resolve, reject) => {
    const child = spawn(command, args, { env: { ...process.env, ...env }, stdio: ['ignore', 'pipe', 'pipe'] });
    let output = '';
    const timer = setTimeout(() => { child.kill('SIGKILL'); reject(new Error(`${path.basename(command)} did not start:\n${output}`)); }, timeoutMs);
    const onData = (chunk) => {
      output += chunk;
      const m = output.match(/listening on (http:\/\/127\.0\.0\.1:\d+)\/(\S*)\n/);
      if (m) {
        clearTimeout(timer);
        child.stdout.off('data', onData);
        child.stdout.resume();
        const server = output.match(/library server (\S+)/);
        resolve({ child, url: m[1], launchUrl: `${m[1]}/${m[2]}`, serverOrigin: server ? server[1] : null, output: () => output });
      }
    };
    child.stdout.on('data', onData);
    child.stderr.on('data', (chunk) => { output += chunk; });
    child.on('exit', (code) => { clearTimeout(timer); reject(new Error(`${path.basename(command)} exited with ${code}:\n${output}`)); });
    child.on('error', (err) => { clearTimeout(timer); reject(err); });
  });
}

/**
 * Redeems the browser mode's launch address outside a browser and answers
 * the session cookie ("name=value") for requests made from node.
 */
export async function sessionCookie(launchUrl) {
  const res = await fetch(launchUrl, { redirect: 'manual' });
  const cookie = res.headers.get('set-cookie');
  if (!cookie) throw new Error(`no session cookie from ${launchUrl} (status ${res.status})`);
  return cookie.split(';')[0];
}

/**
 * Lets a browser context in: it visits the launch address once, on a static
 * file so that no page boots (and writes storage) on the way.
 */
export async function admitBrowser(context, launchUrl) {
  const url = new URL(launchUrl);
  url.pathname = '/manifest.json';
  const page = await context.newPage();
  await page.goto(url.href);
  await page.close();
}

export async function stopProcess(child) {
  if (!child || child.exitCode !== null || child.signalCode) return;
  await new Promise((resolve) => {
    const timer = setTimeout(() => child.kill('SIGKILL'), 3000);
    child.once('exit', () => { clearTimeout(timer); resolve(); });
    child.kill('SIGTERM');
  });
}

// A script that appends each address it is asked to open to a log file, so a
// test sees what the host's opener would have launched.
export function openerRecorder(dir) {
  const log = path.join(dir, 'opened.log');
  const script = path.join(dir, 'record-opener.sh');
  fs.writeFileSync(script, `#!/bin/sh\nprintf '%s\\n' "$1" >> '${log}'\n`, { mode: 0o755 });
  return {
    command: script,
    opened: () => (fs.existsSync(log) ? fs.readFileSync(log, 'utf8').split('\n').filter(Boolean) : []),
  };
}
