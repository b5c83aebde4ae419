// Catalogue sync in the real window: the demo catalogue comes to the device
// through the sync worker, and the index snapshot is written by its worker,
// both loaded from the application's own scheme.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';

import { startLibraryServer } from '../support/library-server.mjs';
import { storedSnapshotMatchesIndex } from '../support/catalog-snapshot-check.mjs';
import { startWindow } from './window-harness.mjs';

let library;
let win;
before(async () => {
  library = await startLibraryServer({ demo: true });
  win = await startWindow();
});
after(async () => {
  await win?.stop();
  await library?.stop();
});

test('a pass brings the catalogue through the sync worker and its snapshot is written by the other worker', async () => {
  const synced = await win.run(async () => {
    for (let i = 0; i < 200 && typeof window.runCatalogSync !== 'function'; i += 1) await new Promise((r) => setTimeout(r, 50));
    const warnings = [];
    const warn = console.warn;
    console.warn = (...args) => { warnings.push(args.join(' ')); warn.apply(console, args); };
    const result = await window.runCatalogSync();
    console.warn = warn;
    return {
      ok: result.ok,
      size: window.catalogStore.size,
      warnings,
    };
  });
  assert.equal(synced.ok, true);
  assert.ok(synced.size > 0);
  assert.equal(await win.run(storedSnapshotMatchesIndex), true);
  assert.deepEqual(synced.warnings.filter((w) => /snapshot|sync worker/.test(w)), [], 'pages and snapshot written by their workers');
});
