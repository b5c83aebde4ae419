#!/usr/bin/env node
// The reader's thumbnails in Chromium through the host's browser mode: the
// pages pane of the 506-page demo book scrolled end to end, with the most
// canvases alive at once and memory against before the pane was opened (each
// drawn thumbnail is kept as an image, not a canvas).
//
//   node bench/reader-thumbnails.bench.mjs
// Needs the built host and the demo library (bin/build, bin/demo-library).
import { startStack } from '../tests/e2e/harness.mjs';
import { treeRssMiB } from './bench-support.mjs';

async function benchThumbnails(page) {
  await page.evaluate(() => { ReaderState.openSidebar(); Sidebar.activateTab('outline'); });
  await page.waitForTimeout(1000);
  const before = treeRssMiB(process.pid) - process.memoryUsage().rss / 2 ** 20;
  const result = await page.evaluate(async () => {
    Sidebar.activateTab('thumbnails');
    const sidebar = document.getElementById('vl-sidebar');
    let canvases = 0;
    for (let y = 0; y <= sidebar.scrollHeight; y += sidebar.clientHeight / 2) {
      sidebar.scrollTop = y;
      await new Promise((r) => setTimeout(r, 40));
      canvases = Math.max(canvases, document.querySelectorAll('.vl-thumb-item canvas').length);
    }
    const end = Date.now() + 20000;
    while (Date.now() < end && !Sidebar.drawnThumbnails().includes(ReaderState.totalPages)) await new Promise((r) => setTimeout(r, 50));
    return { drawn: Sidebar.drawnThumbnails().length, canvases, pages: ReaderState.totalPages };
  });
  await page.waitForTimeout(1500);
  const afterScroll = treeRssMiB(process.pid) - process.memoryUsage().rss / 2 ** 20;
  console.log(`thumbnails of ${result.pages} pages scrolled end to end: ${result.drawn} drawn, at most ${result.canvases} canvases alive at once; `
    + `memory ${afterScroll.toFixed(0)} MiB against ${before.toFixed(0)} MiB before the pane was opened, ratio ${(afterScroll / before).toFixed(2)}`);
  await page.evaluate(() => Sidebar.activateTab('outline'));
}

async function main() {
  const stack = await startStack({ demo: true });
  try {
    const page = await stack.context.newPage();
    await page.setViewportSize({ width: 1280, height: 860 });
    await page.goto(`${stack.appUrl}/vlereader/?slug=jami-al-bayan`);
    await page.waitForFunction(() => window.PdfRenderer?.isSettled() && window.Toolbar && !Toolbar.fitPending, null, { timeout: 60000 });
    await benchThumbnails(page);
    await page.close();
  } finally {
    await stack.stop();
  }
}

main().catch((error) => { console.error(error); process.exit(1); });
