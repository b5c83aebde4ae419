// Catalogue sync in the real window: the demo catalogue comes to the device,
// and the index snapshot is written by its worker, loaded from the
// application's own scheme.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';

import { startLibraryServer } from '../support/library-server.mjs';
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

test('a pass brings the catalogue and its snapshot is written by the worker', async () => {
  const synced = await win.run(async () => {
    for (let i = 0; i < 200 && typeof window.runCatalogSync !== 'function'; i += 1) await new Promise((r) => setTimeout(r, 50));
    const warnings = [];
    const warn = console.warn;
    console.warn = (...args) => { warnings.push(args.join(' ')); warn.apply(console, args); };
    const result = await window.runCatalogSync();
    console.warn = warn;
    const snapshot = await new Promise((resolve, reject) => {
      const opening = indexedDB.open('safhar-catalog');
      opening.onerror = () => reject(opening.error);
      opening.onsuccess = () => {
        const read = opening.result.transaction('meta').objectStore('meta').get('index_snapshot');
        read.onsuccess = () => { opening.result.close(); resolve(read.result); };
        read.onerror = () => reject(read.error);
      };
    });
    const index = window.catalogStore.index;
    return {
      ok: result.ok,
      size: window.catalogStore.size,
      snapshotCount: snapshot && snapshot.count,
      sameTexts: Boolean(snapshot) && snapshot.segments.join('') === index.segments.join(''),
      warnings,
    };
  });
  assert.equal(synced.ok, true);
  assert.ok(synced.size > 0);
  assert.equal(synced.snapshotCount, synced.size);
  assert.equal(synced.sameTexts, true);
  assert.deepEqual(synced.warnings.filter((w) => /snapshot/.test(w)), []);
});
