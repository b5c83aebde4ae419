// The browser test stack: the reference library server, the host's browser
// mode serving the embedded page and its bridge, and Chromium.
//
//   const stack = await startStack({ demo: true });
//   const page = await stack.newPage();          // already at the entry document
//   ...
//   await stack.stop();
import fs from 'node:fs';

import { launchChromium } from '../support/browser.mjs';
import { startLibraryServer } from '../support/library-server.mjs';
import { WEB_HOST } from '../support/paths.mjs';
import { admitBrowser, openerRecorder, sessionCookie, startListening, stopProcess, tempDir } from '../support/processes.mjs';

/**
 * @param {{ demo?: boolean, server?: boolean, serverArgs?: string[], linkedDataHome?: boolean }} options
 *   demo: a private copy of the demo library (else an empty one);
 *   server: false starts no library server (the page runs offline).
 */
export async function startStack({ demo = false, server = true, serverArgs = [], linkedDataHome = false } = {}) {
  const realDataHome = tempDir('safhar-data');
  // linkedDataHome: the data folder reached through a symbolic link, as a
  // linked home or XDG_DATA_HOME is.
  const dataHome = linkedDataHome ? `${realDataHome}-link` : realDataHome;
  if (linkedDataHome) fs.symlinkSync(realDataHome, dataHome);
  const opener = openerRecorder(dataHome);
  // The host names the library server its page was built for; the server
  // starts on that origin.
  const host = await startListening(WEB_HOST, ['--port', '0'], {
    env: { XDG_DATA_HOME: dataHome, SAFHAR_OPENER_COMMAND: opener.command },
  });
  let library = null;
  let context;
  let cookie;
  try {
    if (server) library = await startLibraryServer({ origin: host.serverOrigin, demo, args: serverArgs });
    context = await launchChromium();
    // The browser mode lets in only whoever opened the address it printed.
    await admitBrowser(context, host.launchUrl);
    cookie = await sessionCookie(host.launchUrl);
  } catch (err) {
    if (context) await context.close().catch(() => {});
    if (library) await library.stop();
    await stopProcess(host.child);
    throw err;
  }
  const appUrl = host.url;
  return {
    appUrl,
    /** The printed address with its launch token. */
    launchUrl: host.launchUrl,
    /** A session cookie ("name=value") for requests sent from node. */
    cookie,
    /** The bridge key the entry document hands to whoever holds the session. */
    async bridgeKey() {
      const html = await (await fetch(appUrl, { headers: { cookie } })).text();
      return html.match(/KEY = '([0-9a-f]+)'/)[1];
    },
    hostPid: host.child.pid,
    serverUrl: library ? library.url : null,
    /** The library server's private database (null without a server). */
    serverDb: library ? library.db : null,
    serverOrigin: host.serverOrigin,
    dataHome,
    bookDir: `${dataHome}/app.safhar.desktop/safhar-books`,
    context,
    opened: opener.opened,
    hostOutput: host.output,
    /** A new tab at `path` (default the entry document), loaded. */
    async newPage(path = '/') {
      const page = await context.newPage();
      await page.goto(appUrl + path);
      return page;
    },
    /** Stops the library server only: the page carries on offline. */
    async stopServer() {
      if (library) await library.stop();
      library = null;
    },
    async stop() {
      await context.close().catch(() => {});
      await stopProcess(host.child);
      if (library) await library.stop();
      fs.rmSync(realDataHome, { recursive: true, force: true });
      if (linkedDataHome) fs.rmSync(dataHome, { force: true });
    },
  };
}
