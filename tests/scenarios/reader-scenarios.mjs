// Reader scenarios that run the same in the window (WebDriver) and in the
// browser mode (Playwright): drawing and text layers are the engine's work.
// Each takes `open(path)` (navigate the page to a path of the application's
// origin) and `run(fn, arg)` (evaluate a self-contained async function).
import assert from 'node:assert/strict';

const squash = (s) => s.replace(/\s+/g, '');

/** Waits in the page for page n's canvas (and text layer); answers its ink and text. */
async function drawnPage(run, n, withText = true) {
  return run(async ({ n, withText }) => {
    const started = Date.now();
    for (;;) {
      const wrap = document.querySelector(`.vl-pages:not(.vl-pages-parked) .vl-page-wrap[data-page="${n}"]`);
      const canvas = wrap?.querySelector('canvas');
      const layer = wrap?.querySelector('.textLayer');
      const error = document.querySelector('.vl-error-message')?.textContent;
      if (error) return { error };
      if (canvas && (!withText || layer)) {
        // Ink: the share of clearly dark pixels on a grid over the canvas.
        const ctx = canvas.getContext('2d');
        const { data } = ctx.getImageData(0, 0, canvas.width, canvas.height);
        let dark = 0;
        let seen = 0;
        for (let i = 0; i < data.length; i += 4 * 7) { seen++; if (data[i] + data[i + 1] + data[i + 2] < 300) dark++; }
        return { ink: dark / seen, text: layer?.textContent ?? '' };
      }
      if (Date.now() - started > 25000) return { error: 'timed out waiting for the page' };
      await new Promise((r) => setTimeout(r, 100));
    }
  }, { n, withText });
}

export async function demoBookDrawsWithItsText({ open, run }, { slug, title }) {
  await open(`/vlereader/?slug=${slug}`);
  const page = await drawnPage(run, 1);
  assert.equal(page.error, undefined, page.error);
  assert.ok(page.ink > 0.002, `page 1 has ink (${page.ink})`);
  assert.ok(squash(page.text).includes(squash(title)), `the text layer carries "${title}": ${page.text}`);
  // A server book is read by ranges, its end asked for in the first round
  // trip (across origins that takes the server's leave for the Range header).
  assert.equal(await run(async () => performance.getEntriesByName('vl-read-ranges').length), 1, 'read by ranges');
  // and the whole book follows in the background, so it stays readable offline.
  const download = await run(async () => {
    const info = await Promise.race([ReaderState.pdfDocument.getDownloadInfo(), new Promise((r) => setTimeout(() => r(null), 20000))]);
    return { loaded: info?.length ?? null, size: ReaderState.pdfSizeBytes };
  });
  assert.equal(download.loaded, download.size, 'the whole book was downloaded');
  // The worker the document's head started is the one pdf.js was handed, not a fallback.
  assert.equal(await run(async () => (await window.vlPdfWorkerReady) instanceof Worker), true);
}

export async function savedBookOpensThroughRanges({ open, run }, { id, url }) {
  // An empty reader: tabs restored from earlier tests would load their books,
  // and move the address, while the save below runs.
  await open('/vlereader/');
  await run(async () => {
    for (let i = 0; i < 100 && !window.Tabs; i++) await new Promise((r) => setTimeout(r, 50));
    window.Tabs?._endSession();
  });
  await open('/vlereader/');
  const saved = await run(async ({ id, url }) => {
    for (let i = 0; i < 100 && !window.initStorageManager; i++) await new Promise((r) => setTimeout(r, 50));
    await window.initStorageManager();
    return window.storageManager.saveForOfflineViewFromUrl(id, url, { title: id }, () => {});
  }, { id, url });
  assert.ok(saved > 0);
  await open(`/vlereader/?opfs=${encodeURIComponent(id)}`);
  const page = await drawnPage(run, 1, false);
  assert.equal(page.error, undefined, page.error);
  assert.ok(page.ink > 0.002);
  const state = await run(async () => ({ key: ReaderState.bookKey, ranged: Boolean(ReaderState.pdfSource?.storageRange) }));
  assert.deepEqual(state, { key: `opfs:${id}`, ranged: true });
}
