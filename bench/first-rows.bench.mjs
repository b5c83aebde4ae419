#!/usr/bin/env node
// Time from refreshBooks to the first rows drawn, in Chromium through the
// host's browser mode, with the library server answering after a fixed delay.
//
//   node bench/first-rows.bench.mjs [--repeat 15] [--server-ms 120]
//
// Prints the median and 95th percentile for a first page the server must
// answer (the baseline, same run) and for one answered from the device's
// stored response, and their ratio. Needs the built host (bin/build).
import { startStack } from '../tests/e2e/harness.mjs';
import { bootedPage, routeLibrary } from '../tests/e2e/library-fake-server.mjs';
import { numberOption } from './bench-support.mjs';

const arg = numberOption;
const REPEAT = arg('repeat', 15);
const SERVER_MS = arg('server-ms', 120);

const percentile = (values, p) => {
  const sorted = values.slice().sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.ceil((p / 100) * sorted.length) - 1)];
};

/** One refresh with the century filter set to `century`; ms until a row is in the list. */
function timeRefresh(page, century) {
  return page.evaluate((c) => new Promise((resolve) => {
    const list = document.getElementById('all-books-list-container');
    window.AppState.filters.century = String(c);
    const started = performance.now();
    const observer = new MutationObserver(() => {
      if (list.querySelector('.book-row, .book-card')) { observer.disconnect(); resolve(performance.now() - started); }
    });
    observer.observe(list, { childList: true });
    window.refreshBooks();
  }), century);
}

async function main() {
  const stack = await startStack({ server: false });
  try {
    const page = await bootedPage(stack, '/?route=%2Flibrary', (p) => routeLibrary(p, stack.serverOrigin, { delayWorks: () => SERVER_MS }));
    const server = [];
    const device = [];
    for (let i = 0; i < REPEAT; i++) {
      // A century never asked before has no stored answer: the server answers.
      server.push(await timeRefresh(page, 1000 + i));
      // The same address again: the stored answer is drawn first.
      device.push(await timeRefresh(page, 1000 + i));
      await page.waitForTimeout(SERVER_MS + 50); // let the background refresh finish
    }
    const row = (label, values) => `${label.padEnd(34)} median ${percentile(values, 50).toFixed(1).padStart(7)} ms  p95 ${percentile(values, 95).toFixed(1).padStart(7)} ms`;
    console.log(row(`server answers (${SERVER_MS} ms), baseline`, server));
    console.log(row('stored answer on the device', device));
    console.log(`ratio device/server (median): ${(percentile(device, 50) / percentile(server, 50)).toFixed(2)}`);
    await page.close();
  } finally {
    await stack.stop();
  }
}

main().catch((error) => { console.error(error); process.exit(1); });
