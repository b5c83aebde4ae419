// A browser stack without a library server, shared by the tests of the page's
// boot and navigation: the few server answers a test needs are given by
// routing the server origin in the browser.
import { after, before, beforeEach } from 'node:test';

import { startStack } from './harness.mjs';

export const FINAL_LINE = 'Radidiv Oririva Daduziz App Initialized (Express API mode).';

/**
 * Registers the suite's hooks and answers helpers over the stack: one browser
 * profile serves every test, each starting from empty storage.
 */
export function useOfflineStack() {
  let stack;
  before(async () => { stack = await startStack({ server: false }); });
  after(async () => { if (stack) await stack.stop(); });
  beforeEach(async () => {
    const page = await stack.context.newPage();
    await page.goto(stack.appUrl + '/manifest.json');
    await page.evaluate(() => { localStorage.clear(); sessionStorage.clear(); });
    await page.close();
  });

  async function openPage(prepare) {
    const page = await stack.context.newPage();
    if (prepare) await prepare(page);
    return page;
  }

  /** Opens `route` and waits for the init routine's last line. */
  async function bootedPage(route = '/', prepare) {
    const page = await openPage(prepare);
    const done = new Promise((resolve) => page.on('console', (m) => { if (m.text() === FINAL_LINE) resolve(); }));
    await page.goto(stack.appUrl + route);
    await done;
    return page;
  }

  return { stack: () => stack, openPage, bootedPage };
}
