import assert from 'node:assert/strict';
import test from 'node:test';

import { CacheAdapter } from '../../../src/storage/cache-adapter.js';
import { DesktopFSAdapter } from '../../../src/storage/desktop-fs-adapter.js';
import { MetadataIndex } from '../../../src/storage/metadata-index.js';
import { OPFSAdapter } from '../../../src/storage/opfs-adapter.js';
import { OpfsStore } from '../../../src/storage/opfs-store.js';
import { StorageManager } from '../../../src/storage/storage-manager.js';
import { FakeDirectory, capturing } from './fake-opfs.mjs';
import { fakeHost, fetchOf } from './fake-host.mjs';

// Cache Storage in node: enough of it for the temporary tier.
function fakeCaches() {
  const stores = new Map();
  return {
    async open(name) {
      if (!stores.has(name)) {
        const entries = new Map();
        stores.set(name, {
          async put(key, response) {
            if (!/^https?:/.test(key)) throw new TypeError('Request url is not HTTP/HTTPS');
            entries.set(key, await response.blob());
          },
          async match(key) { return entries.has(key) ? new Response(entries.get(key)) : undefined; },
          async delete(key) { return entries.delete(key); },
          async keys() { return [...entries.keys()].map((url) => ({ url })); },
        });
      }
      return stores.get(name);
    },
    async delete(name) { return stores.delete(name); },
  };
}

function stack({ host = fakeHost(), fetchFn, storage = { persist: async () => true, estimate: async () => ({ usage: 0, quota: 0 }) } } = {}) {
  const dir = new FakeDirectory();
  const store = new OpfsStore({ getRoot: async () => dir, estimate: storage.estimate });
  globalThis.window = { opfsStorage: store };
  const listeners = {};
  const doc = { visibilityState: 'visible', addEventListener: (t, f) => { listeners[t] = f; }, removeEventListener: (t) => { delete listeners[t]; } };
  const manager = new StorageManager({
    envType: 'DESKTOP',
    index: new MetadataIndex({ store }),
    createAdapter: (tier) => (tier === 'temporary' ? new CacheAdapter({ caches: fakeCaches() }) : new DesktopFSAdapter({ bridge: host.bridge, fetch: fetchFn })),
    createFallbackAdapter: () => new OPFSAdapter({ store }),
    fetch: fetchFn,
    storage,
    document: doc,
  });
  return { manager, host, dir, store, doc, listeners };
}

async function ready(s) {
  await capturing('log', () => s.manager.init());
  return s;
}

test('a streamed save records the entry, saves the cover and opens by range source', async () => {
  const pdf = new Uint8Array([37, 80, 68, 70, 45, 49]);
  const fetchFn = async (url) => (url.endsWith('.jpg')
    ? new Response(new Blob([new Uint8Array([1, 2, 3])], { type: 'image/png' }))
    : fetchOf([pdf])());
  const { manager, store } = await ready(stack({ fetchFn }));
  assert.equal(manager.isReady, true);
  assert.deepEqual(manager.features, { persistentStorage: true, temporaryStorage: true, userVisibleFiles: false, unlimitedStorage: true });
  assert.equal(manager.canSaveFromUrl(), true);
  const size = await manager.saveForOfflineViewFromUrl('12', 'https://cdn/12.pdf', { title: 'كتاب', slug: 'kitab', coverUrl: 'https://cdn/12.jpg' });
  assert.equal(size, 6);
  const entry = manager.index.lookup('12');
  assert.equal(entry.tier, 'persistent');
  assert.equal(entry.size, 6);
  assert.equal(await store.getCover('12'), 'data:image/png;base64,AQID');
  const source = await manager.getBookRangeSource('12');
  assert.deepEqual([...(await source.read(0, 4))], [37, 80, 68, 70]);
  assert.equal(await manager.hasBook('12'), true);
  assert.equal((await manager.getBookBlob('12')).tier, 'persistent');
  assert.equal(await manager.getBookUrl('12'), null);

  assert.equal(await manager.removeOfflineBook('12'), true);
  assert.equal(manager.index.lookup('12'), undefined);
  assert.equal(await store.getCover('12'), null);
  assert.equal(await manager.getBookRangeSource('12'), null);
});

test('with the book directory unusable the manager falls back to OPFS and still saves', async () => {
  const s = stack({ host: fakeHost({ listFails: true }) });
  const { lines } = await capturing('warn', () => capturing('error', () => capturing('log', () => s.manager.init())));
  assert.ok(lines.includes('StorageManager: DESKTOP filesystem unavailable — falling back to OPFS'), lines.join('\n'));
  assert.equal(s.manager.isReady, true);
  assert.equal(s.manager.usingOpfsFallback, true);
  assert.equal(s.manager.features.unlimitedStorage, false);
  assert.equal(s.manager.canSaveFromUrl(), false);
  await assert.rejects(s.manager.saveForOfflineViewFromUrl('1', 'u', {}), /native download is not available here/);
  assert.equal(await s.manager.saveForOfflineView('1', new Blob(['%PDF']), { title: 't' }), true);
  assert.ok(s.dir.files.has('1.pdf'));
  assert.equal((await (await s.manager.getBookBlob('1')).blob.text()), '%PDF');
});

test('volumes group under their work with savedVolumeNumbers and the latest savedAt', async () => {
  const { manager } = await ready(stack());
  manager.index.upsert('500_v1', { tier: 'persistent', groupId: '500', isMultiVolume: true, volumeNumber: 1, slug: 'w', savedAt: 10 });
  manager.index.upsert('500_v3', { tier: 'persistent', groupId: '500', isMultiVolume: true, volumeNumber: 3, slug: 'w', savedAt: 30 });
  manager.index.upsert('7', { tier: 'persistent', slug: 'single', savedAt: 20 });
  manager.index.upsert('8', { tier: 'temporary', savedAt: 40 });
  const groups = await manager.listOfflineBooks();
  assert.deepEqual(groups.map((g) => [g.bookId, g.savedAt, g.savedVolumeNumbers]), [['500', 30, [1, 3]], ['7', 20, []]]);

  assert.equal(manager.findOfflineBookBySlug('w', 3), '500_v3');
  assert.equal(manager.findOfflineBookBySlug('w', '1'), '500_v1');
  assert.equal(manager.findOfflineBookBySlug('w', ''), null, 'no volume wanted: volumes never match');
  assert.equal(manager.findOfflineBookBySlug('single', null), '7');
  assert.equal(manager.findOfflineBookBySlug('single', 2), null);
  const decomposed = 'قُرآن'.normalize('NFD');
  manager.index.upsert('9', { tier: 'persistent', slug: 'قُرآن'.normalize('NFC') });
  assert.equal(manager.findOfflineBookBySlug(decomposed), '9');
});

test('invalidating book 12 removes 12 and its volumes but not 123', async () => {
  const { manager, host } = await ready(stack());
  for (const id of ['12', '12_v1', '12_v3', '123']) {
    host.files.set(`${id}.pdf`, new Uint8Array([1]));
    manager.index.upsert(id, { tier: 'persistent' });
  }
  assert.equal(await manager.invalidateBook('12'), true);
  assert.deepEqual([...manager.index.allIds()], ['123']);
  assert.deepEqual([...host.files.keys()], ['123.pdf']);
});

test('the temporary tier keeps books under https keys and makes room oldest first', async () => {
  let usage = 0;
  const storage = { persist: async () => true, estimate: async () => ({ usage, quota: 1000 }) };
  const s = await ready(stack({ host: fakeHost({ listFails: true }), storage }));
  for (const [id, at] of [['old', 1], ['mid', 2], ['new', 3]]) {
    assert.equal(await s.manager.saveForOnlineView(id, new Blob(['x'.repeat(100)])), true);
    s.manager.index.upsert(id, { size: 100, savedAt: at });
  }
  assert.deepEqual((await s.manager.adapters.get('temporary').listFiles()).sort(), ['mid', 'new', 'old']);
  usage = 750;
  await s.manager.saveForOfflineView('big', new Blob(['y'.repeat(100)]), {});
  assert.deepEqual(s.manager.index.getEntriesByTier('temporary').map((r) => r.bookId), ['new']);
  assert.equal(await s.manager.hasBook('old'), false);
});

test('hiding the page flushes the index; a checksum mismatch is an error', async () => {
  const s = await ready(stack());
  s.manager.index.upsert('1', { tier: 'persistent' });
  s.doc.visibilityState = 'hidden';
  s.listeners.visibilitychange();
  await new Promise((r) => setImmediate(r));
  assert.ok(s.dir.files.has('_storage_index.json'));
  s.manager.destroy();
  assert.equal(s.listeners.visibilitychange, undefined);
  await assert.rejects(
    s.manager.saveForOfflineView('2', new Blob(['abc']), { sha256Hash: '00' }),
    /Checksum mismatch: downloaded file is corrupt or altered\./,
  );
  const good = 'ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad';
  assert.equal(await s.manager.saveForOfflineView('2', new Blob(['abc']), { sha256Hash: good.toUpperCase() }), true);
});
