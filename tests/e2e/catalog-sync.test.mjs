// Catalogue sync in Chromium: the demo library comes to the device and stays
// browsable after the library server has gone away.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startStack } from './harness.mjs';
import { startLibraryServer } from '../support/library-server.mjs';
import { storedSnapshotMatchesIndex } from '../support/catalog-snapshot-check.mjs';

const FINAL_LINE = 'Radidiv Oririva Daduziz App Initialized (Express API mode).';
let h;
let library;

before(async () => {
  h = await startStack({ server: false });
  library = await startLibraryServer({ origin: h.serverOrigin, demo: true });
});
after(async () => {
  if (library) await library.stop();
  if (h) await h.stop();
});

async function boot(page, action) {
  const done = new Promise((resolve) => page.on('console', (m) => { if (m.text() === FINAL_LINE) resolve(); }));
  await action();
  await done;
}

test('the synced catalogue survives a reload without the server', async () => {
  const page = await h.context.newPage();
  await boot(page, () => page.goto(h.appUrl + '/'));

  const warnings = [];
  page.on('console', (m) => { if (m.type() === 'warning') warnings.push(m.text()); });
  const synced = await page.evaluate(async () => {
    const result = await window.runCatalogSync();
    const ids = window.catalogStore.index.entries().map((e) => e.id).sort((a, b) => a - b);
    const [row] = await window.catalogStore.getWorks([ids[0]]);
    return { result, size: window.catalogStore.size, firstId: ids[0], title: window.expressWorkToPwa(row).title };
  });
  // The snapshot the worker wrote holds the index as it is.
  synced.snapshotMatches = await page.evaluate(storedSnapshotMatchesIndex);
  assert.equal(synced.result.ok, true, JSON.stringify(synced.result));
  assert.equal(synced.snapshotMatches, true);
  assert.deepEqual(warnings.filter((w) => /snapshot|sync worker/.test(w)), [], 'written by the workers, with no fallback');
  assert.ok(page.workers().some((w) => w.url().endsWith('/catalog-sync-worker.js')), 'the pages went through the sync worker');
  assert.ok(synced.result.applied > 0);
  assert.equal(synced.size, synced.result.applied);
  assert.notEqual(synced.title, '—');

  const again = await page.evaluate(() => window.runCatalogSync());
  assert.deepEqual(again, { ok: true, pages: 1, applied: 0, removed: 0 }, 'a second pass finds nothing new');

  await library.stop();
  library = null;
  await boot(page, () => page.reload());
  const offline = await page.evaluate(async (id) => {
    const hasRows = await window.catalogStore.open();
    const [row] = await window.catalogStore.getWorks([id]);
    const pass = await window.runCatalogSync();
    return { hasRows, size: window.catalogStore.size, title: row && window.expressWorkToPwa(row).title, pass };
  }, synced.firstId);
  assert.equal(offline.hasRows, true);
  assert.equal(offline.size, synced.size);
  assert.equal(offline.title, synced.title);
  assert.equal(offline.pass.ok, false);
  assert.match(offline.pass.reason, /^fetch failed: /);
  await page.close();
});
