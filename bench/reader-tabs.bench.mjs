#!/usr/bin/env node
// Reader tabs in Chromium through the host's browser mode, each figure against
// a baseline measured in the same run:
//
//   node bench/reader-tabs.bench.mjs [--repeat 5]
//
// - switching to a warm tab until its drawn pages are painted, against a cold
//   open of the same book in a new tab (resolution, download, parse, layout,
//   page 1 painted) (target ≥ 10× faster);
// - the browser's memory with 12 tabs open against one tab, with the canvases
//   alive in parked tabs (the newest four keep theirs, the rest none).
// Needs the built host and the demo library (bin/build, bin/demo-library).
import { startStack } from '../tests/e2e/harness.mjs';
import { numberOption, percentile, treeRssMiB } from './bench-support.mjs';

const REPEAT = numberOption('repeat', 5);

const TAB_BOOKS = [
  'tafsir-al-jalalayn', 'maariful-quran', 'bulugh-al-maram', 'jami-al-bayan', 'al-itqan', 'jami-al-tirmidhi',
  'riyad-al-salihin', 'al-arbain-al-nawawiyyah', 'umdat-al-qari', 'irshad-al-sari', 'mirqat-al-mafatih', 'nayl-al-awtar',
];

/** Installs `__painted()`: until every visible page of the tab on screen has its canvas, plus the frame that paints it. */
const installPainted = (page) => page.evaluate(() => {
  window.__painted = async () => {
    const viewer = document.getElementById('viewer-container');
    for (;;) {
      const v = viewer.getBoundingClientRect();
      const visible = [...PdfRenderer.pageCache.values()].filter((e) => { const r = e.wrapper.getBoundingClientRect(); return r.bottom > v.top && r.top < v.bottom; });
      if (PdfRenderer.isDocumentReady() && visible.length && visible.every((e) => e.canvas)) break;
      await new Promise((r) => setTimeout(r, 2));
    }
    await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
  };
});

async function benchTabs(stack, page) {
  await page.goto(`${stack.appUrl}/vlereader/?slug=${TAB_BOOKS[0]}`);
  await page.waitForFunction(() => window.Tabs?.snapshot().find((t) => t.active)?.status === 'ready' && PdfRenderer.isSettled(), null, { timeout: 60000 });
  // Only this book: the tabs of the runs above go.
  await page.evaluate(() => { for (const tab of [...Tabs.list]) if (tab.id !== Tabs.activeId) Tabs.close(tab.id); });
  await installPainted(page);
  const openTab = (slug) => page.evaluate(async (slug) => {
    const started = performance.now();
    Tabs.openLibraryBook(slug, slug);
    await window.__painted();
    return performance.now() - started;
  }, slug);
  const switchTo = (index) => page.evaluate(async (index) => {
    const started = performance.now();
    Tabs.activate(Tabs.list[index].id);
    await window.__painted();
    return performance.now() - started;
  }, index);
  const settle = () => page.waitForFunction(() => PdfRenderer.isSettled() && !Toolbar.fitPending, null, { timeout: 60000 });

  const cold = [];
  const warm = [];
  for (let i = 0; i < REPEAT; i++) {
    // Cold: a new tab for the second book (closed again after the warm runs).
    cold.push(await openTab(TAB_BOOKS[1]));
    await settle();
    await switchTo(0);
    await settle();
    warm.push(await switchTo(1));
    await settle();
    await page.evaluate(() => Tabs.close(Tabs.list[1].id));
    await settle();
  }
  const coldMs = percentile(cold, 50);
  const warmMs = percentile(warm, 50);
  console.log(`tab switch: cold open median ${coldMs.toFixed(1)} ms, warm switch median ${warmMs.toFixed(1)} ms, ratio ${(coldMs / warmMs).toFixed(1)}× (target ≥ 10×)`);

  await page.waitForTimeout(1000);
  const oneTab = treeRssMiB(process.pid) - process.memoryUsage().rss / 2 ** 20;
  for (const slug of TAB_BOOKS.slice(1)) {
    await openTab(slug);
    await settle();
  }
  await page.waitForTimeout(1500);
  const twelve = treeRssMiB(process.pid) - process.memoryUsage().rss / 2 ** 20;
  const tabs = await page.evaluate(() => Tabs.snapshot());
  const parkedCanvases = tabs.filter((t) => !t.active).map((t) => t.canvases);
  console.log(`12 tabs: memory ${twelve.toFixed(0)} MiB against ${oneTab.toFixed(0)} MiB with one, ratio ${(twelve / oneTab).toFixed(2)};`
    + ` ${tabs.filter((t) => t.warm).length} warm tabs, canvases kept by parked tabs: ${parkedCanvases.join(' ')} (only the newest four may keep any)`);
}

async function main() {
  const stack = await startStack({ demo: true });
  try {
    const page = await stack.context.newPage();
    await page.setViewportSize({ width: 1280, height: 860 });
    await benchTabs(stack, page);
    await page.close();
  } finally {
    await stack.stop();
  }
}

main().catch((error) => { console.error(error); process.exit(1); });
