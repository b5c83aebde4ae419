// The browser mode for a bench, driven through the DevTools protocol only
// between its measurements: `open(path)` starts a navigation and leaves the
// page with no client attached while it loads (a page driven by Playwright
// loads with the protocol's instrumentation on every request and event);
// `run(fn, arg)` attaches again and runs `fn` in the page.
import { spawn } from 'node:child_process';
import fs from 'node:fs';

import { CHROMIUM } from '../tests/support/browser.mjs';
import { startLibraryServer } from '../tests/support/library-server.mjs';
import { WEB_HOST } from '../tests/support/paths.mjs';
import { startListening, stopProcess, tempDir } from '../tests/support/processes.mjs';
import { connectCdp } from './cdp-client.mjs';

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

/**
 * The browser-mode host on a private copy of the demo library, and Chromium
 * admitted to it. `unattachedMs`: how long a page is left alone after `open`.
 */
export async function startUnattachedBrowserMode({ unattachedMs = 3000 } = {}) {
  const dataHome = tempDir('safhar-data');
  const profile = tempDir('safhar-chromium');
  const host = await startListening(WEB_HOST, ['--port', '0'], { env: { XDG_DATA_HOME: dataHome } });
  let library = null;
  let chromium = null;
  let cdp = null;
  const stop = async () => {
    cdp?.close();
    if (chromium && chromium.exitCode === null && chromium.signalCode === null) {
      const exited = new Promise((resolve) => chromium.once('exit', resolve));
      try { process.kill(-chromium.pid, 'SIGKILL'); } catch { /* gone */ }
      await exited;
    }
    await library?.stop();
    await stopProcess(host.child);
    // The saved book and the browser's profile are tens of megabytes.
    for (const dir of [dataHome, profile]) fs.rmSync(dir, { recursive: true, force: true, maxRetries: 5, retryDelay: 100 });
  };
  try {
    library = await startLibraryServer({ origin: host.serverOrigin, demo: true });
    // The switches and the viewport of the test browser (tests/support/browser.mjs).
    chromium = spawn(CHROMIUM, ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync', '--window-size=1280,720',
      '--remote-debugging-port=0', `--user-data-dir=${profile}`, 'about:blank'], { stdio: ['ignore', 'ignore', 'pipe'], detached: true });
    const endpoint = await new Promise((resolve, reject) => {
      let said = '';
      const timer = setTimeout(() => reject(new Error(`Chromium did not open its DevTools endpoint:\n${said}`)), 20000);
      chromium.stderr.on('data', (chunk) => {
        said += chunk;
        const found = /DevTools listening on (ws:\S+)/.exec(said);
        if (found) { clearTimeout(timer); resolve(found[1]); }
      });
    });
    cdp = await connectCdp(endpoint);
  } catch (error) {
    await stop();
    throw error;
  }
  const { targetInfos } = await cdp.send('Target.getTargets');
  const targetId = targetInfos.find((t) => t.type === 'page').targetId;
  let session = null;
  let leftAt = 0;
  const attached = async () => {
    if (session) return session;
    await sleep(Math.max(0, leftAt + unattachedMs - Date.now()));
    session = (await cdp.send('Target.attachToTarget', { targetId, flatten: true })).sessionId;
    return session;
  };
  const evaluate = async (expression) => {
    const answer = await cdp.send('Runtime.evaluate', { expression, awaitPromise: true, returnByValue: true }, await attached());
    if (answer.exceptionDetails) throw new Error(answer.exceptionDetails.exception?.description ?? answer.exceptionDetails.text);
    return answer.result.value;
  };
  // A document the bench left behind carries this mark: code is run only
  // once the new document has replaced it.
  const leaving = 'document.documentElement.dataset.benchLeft';
  const navigate = async (url) => {
    await evaluate(`${leaving} = '1'; location.href = ${JSON.stringify(url)}`);
    await cdp.send('Target.detachFromTarget', { sessionId: session });
    session = null;
    leftAt = Date.now();
  };
  const admission = new URL(host.launchUrl);
  admission.pathname = '/manifest.json';
  await navigate(admission.href);
  return {
    serverUrl: library.url,
    browserPid: chromium.pid,
    open: (path) => navigate(host.url + path),
    async run(fn, arg) {
      // Still the document left behind, or between two documents (whose
      // context is gone): wait for the new one.
      const stillLeaving = () => evaluate(`${leaving} === '1'`).catch(() => true);
      for (let tries = 0; await stillLeaving(); tries++) {
        if (tries > 600) throw new Error('the page did not leave the document before');
        await sleep(50);
      }
      return evaluate(`(${fn})(${arg === undefined ? '' : JSON.stringify(arg)})`);
    },
    stop,
  };
}
