import { test } from 'node:test';
import assert from 'node:assert/strict';

const { StateStore, createStateStore } = await import('../../../src/storage/state-store.js');
const { LocalStorageAdapter, MemoryAdapter, DesktopStoreFileAdapter, selectAdapter } = await import('../../../src/storage/state-store-adapters.js');

/** A local storage double that records every backend call. */
function recordingStorage(initial = {}, { quota = Infinity, broken = false } = {}) {
  const map = new Map(Object.entries(initial));
  const calls = [];
  const storage = {
    get length() { return map.size; },
    key: (i) => Array.from(map.keys())[i] ?? null,
    getItem: (k) => (map.has(k) ? map.get(k) : null),
    setItem: (k, v) => {
      if (broken) throw new Error('SecurityError');
      if (k !== '__safhar_probe__') calls.push(['set', k, v]);
      if (String(v).length > quota) throw new Error('QuotaExceededError');
      map.set(k, String(v));
    },
    removeItem: (k) => { if (broken) throw new Error('SecurityError'); if (k !== '__safhar_probe__') calls.push(['remove', k]); map.delete(k); },
    clear: () => { calls.push(['clear']); map.clear(); },
  };
  return { storage, map, calls };
}

const tick = () => new Promise((r) => setTimeout(r, 0));

test('local storage hydrates synchronously and reads answer at once', () => {
  const { storage } = recordingStorage({ ui_lang: 'ur', prefs: '{"a":1}' });
  const store = new StateStore(new LocalStorageAdapter(storage));
  assert.equal(store.isReady(), true);
  assert.equal(store.get('ui_lang'), 'ur');
  assert.equal(store.get('missing'), null);
  assert.equal(store.get('missing', 'x'), 'x');
  assert.deepEqual(store.getJSON('prefs'), { a: 1 });
  assert.equal(store.has('ui_lang'), true);
  assert.deepEqual(store.keys().sort(), ['prefs', 'ui_lang']);
});

test('getJSON falls back for null, invalid and absent values', () => {
  const { storage } = recordingStorage({ a: 'null', b: '{bad', c: '0' });
  const store = new StateStore(new LocalStorageAdapter(storage));
  assert.equal(store.getJSON('a', 'fb'), 'fb');
  assert.equal(store.getJSON('b', 'fb'), 'fb');
  assert.equal(store.getJSON('zz', 'fb'), 'fb');
  assert.equal(store.getJSON('c', 'fb'), 0);
});

test('writes are coalesced per microtask', async () => {
  const { storage, map, calls } = recordingStorage({ kept: 'same' });
  const store = new StateStore(new LocalStorageAdapter(storage));
  store.set('k', 1);
  store.set('k', 2);
  store.set('k', 3);
  store.set('kept', 'same');
  assert.equal(store.get('k'), '3', 'the cache answers before the backend is written');
  assert.deepEqual(calls, [], 'nothing written synchronously');
  await Promise.resolve();
  assert.deepEqual(calls, [['set', 'k', '3']]);

  calls.length = 0;
  store.set('x', 'v');
  store.set('x', 'v');
  store.set('t', 'tmp');
  store.remove('t');
  store.remove('never-there');
  await store.flush();
  assert.deepEqual(calls, [['set', 'x', 'v'], ['remove', 't']]);
  assert.equal(map.has('t'), false);
  assert.equal(store.has('t'), false);
});

test('setJSON ignores values that cannot be serialised', async () => {
  const { storage, calls } = recordingStorage();
  const store = new StateStore(new LocalStorageAdapter(storage));
  const loop = {};
  loop.self = loop;
  store.setJSON('loop', loop);
  store.setJSON('undef', undefined);
  store.setJSON('fn', () => 1);
  store.setJSON('ok', { a: [1] });
  await store.flush();
  assert.deepEqual(calls, [['set', 'ok', '{"a":[1]}']]);
});

test('a failing backend never makes the store throw', async () => {
  const { storage } = recordingStorage({}, { quota: 3 });
  const store = new StateStore(new LocalStorageAdapter(storage));
  store.set('big', 'too long for the quota');
  await store.flush();
  assert.equal(store.get('big'), 'too long for the quota', 'the page keeps the value for this run');
  store.set('big2', 'also too long');
  assert.equal(store.persistNow('big2'), false, 'persistNow reports the refusal');
  assert.equal(store.persistNow('nothing-queued'), true);
});

test('adapter selection', () => {
  const working = () => new LocalStorageAdapter(recordingStorage().storage);
  const broken = () => new LocalStorageAdapter(recordingStorage({}, { broken: true }).storage);
  const desktopFile = new DesktopStoreFileAdapter({ load: async () => ({}), save: async () => {} });
  const mobile = new MemoryAdapter();
  mobile.name = 'mobile-prefs';
  assert.equal(selectAdapter('DESKTOP', { local: working() }).name, 'local-storage', 'no host store facility here');
  assert.equal(selectAdapter('DESKTOP', { local: working(), desktop: desktopFile }).name, 'desktop-store-file');
  assert.equal(selectAdapter('DESKTOP', { local: broken() }).name, 'memory');
  assert.equal(selectAdapter('WEB', { local: working() }).name, 'local-storage');
  assert.equal(selectAdapter('WEB', { local: broken() }).name, 'memory');
  assert.equal(selectAdapter('MOBILE', { local: working(), mobile }).name, 'mobile-prefs');
  assert.equal(selectAdapter('MOBILE', { local: working() }).name, 'local-storage');
  assert.equal(new LocalStorageAdapter(null).isAvailable(), false);
});

test('unavailable local storage: the store falls back to memory and still works', async () => {
  const store = createStateStore('DESKTOP', { local: new LocalStorageAdapter(recordingStorage({}, { broken: true }).storage) }, null);
  assert.equal(store.adapter.name, 'memory');
  store.set('ui_lang', 'ar');
  await store.flush();
  assert.equal(store.get('ui_lang'), 'ar');
});

test('an asynchronous backend: seed, init, onHydrated, boot writes win', async () => {
  let saved = null;
  const facility = { load: async () => ({ a: 'persisted', b: 'persisted', n: 5 }), save: async (obj) => { saved = obj; } };
  const store = new StateStore(new DesktopStoreFileAdapter(facility), { b: 'seed', s: { x: 1 }, z: null });
  assert.equal(store.isReady(), false);
  assert.equal(store.get('s'), '{"x":1}');
  assert.equal(store.has('z'), false);
  const seen = [];
  store.onHydrated((s) => seen.push(['first', s.get('a')]));
  const off = store.onHydrated(() => seen.push(['unregistered']));
  off();
  store.onHydrated(() => { throw new Error('listener failure is ignored'); });
  store.onHydrated('not a function');
  store.set('a', 'boot');
  const p1 = store.init();
  const p2 = store.init();
  assert.equal(p1, p2, 'hydration is single-flight');
  await p1;
  assert.equal(store.isReady(), true);
  assert.equal(store.get('a'), 'boot');
  assert.equal(store.get('b'), 'seed');
  assert.equal(store.get('n'), '5');
  assert.deepEqual(seen, [['first', 'boot']]);
  store.onHydrated((s) => seen.push(['late', s === store]));
  assert.deepEqual(seen.at(-1), ['late', true]);
  await store.flush();
  await tick();
  assert.equal(saved.a, 'boot');
});

test('clear empties cache, queue and backend', async () => {
  const { storage, map } = recordingStorage({ a: '1' });
  const store = new StateStore(new LocalStorageAdapter(storage));
  store.set('b', '2');
  store.clear();
  await store.flush();
  assert.equal(store.keys().length, 0);
  assert.equal(map.size, 0);
});
