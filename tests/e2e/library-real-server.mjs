// Helpers for the library's browser tests against the reference server and
// the demo library: adding works through the server's own import, holding
// back its answers, and a clean browser profile between tests.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';

import { LIBRARY_SERVER } from '../support/paths.mjs';
import { tempDir } from '../support/processes.mjs';

/**
 * Adds centuries, categories, authors and works to the running server's
 * database with `safhar-library-server import`, so they get the server's own
 * search text and change stamp (the catalogue sync sends them too).
 */
export function importIntoLibrary(stack, { centuries = [], categories = [], authors = [], works = [] }) {
  if (!stack.serverDb) throw new Error('the stack runs no library server');
  const dir = tempDir('safhar-import');
  try {
    const manifest = path.join(dir, 'manifest.json');
    fs.writeFileSync(manifest, JSON.stringify({ centuries, categories, authors, works }));
    execFileSync(LIBRARY_SERVER, ['import', '--db', stack.serverDb, '--manifest', manifest], { stdio: 'pipe' });
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

/**
 * Holds the server's answers to requests for `pathname` for `delayFor(url)`
 * milliseconds; the real server still answers. Resolves with the list of
 * those requests' addresses, filled as the page makes them.
 */
export async function delayAnswers(page, serverOrigin, pathname, delayFor = () => 0) {
  const calls = [];
  await page.route((url) => url.origin === serverOrigin && url.pathname === pathname, async (route) => {
    const url = new URL(route.request().url());
    calls.push(url);
    const ms = route.request().method() === 'GET' ? delayFor(url) : 0;
    if (ms) await new Promise((resolve) => setTimeout(resolve, ms));
    await route.continue().catch(() => {});
  });
  return calls;
}

/**
 * Forgets what earlier tests left in the browser profile. Pages a failed test
 * left open are closed first: their open catalogue would block its deletion
 * and with it every later page start.
 */
export async function clearBrowserData(stack) {
  for (const open of stack.context.pages()) await open.close();
  const page = await stack.context.newPage();
  await page.goto(stack.appUrl + '/manifest.json');
  await page.evaluate(async () => {
    localStorage.clear();
    sessionStorage.clear();
    for (const db of await indexedDB.databases()) indexedDB.deleteDatabase(db.name);
  });
  await page.close();
}

/** The work ids of the rows or cards drawn in a list, in order. */
export const shownIds = (page, container = 'all-books-list-container') => page.evaluate((id) =>
  [...document.querySelectorAll(`#${id} .book-row, #${id} .book-card`)].map((el) => el.getAttribute('data-book-id')), container);
