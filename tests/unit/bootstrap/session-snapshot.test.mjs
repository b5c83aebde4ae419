import { test, mock } from 'node:test';
import assert from 'node:assert/strict';

const { StateStore } = await import('../../../src/storage/state-store.js');
const { LocalStorageAdapter, MemoryAdapter } = await import('../../../src/storage/state-store-adapters.js');
const { createSessionSnapshot, SESSION_KEY, defaultSnapshot } = await import('../../../src/storage/session-snapshot.js');

const DAY = 24 * 3600 * 1000;
const NOW = Date.UTC(2026, 0, 20);

function storageWith(entries = {}, quota = Infinity) {
  const map = new Map(Object.entries(entries));
  const writes = [];
  return {
    map,
    writes,
    storage: {
      get length() { return map.size; },
      key: (i) => Array.from(map.keys())[i] ?? null,
      getItem: (k) => (map.has(k) ? map.get(k) : null),
      setItem: (k, v) => {
        if (k !== '__safhar_probe__' && String(v).length > quota) throw new Error('QuotaExceededError');
        if (k !== '__safhar_probe__') writes.push([k, v]);
        map.set(k, String(v));
      },
      removeItem: (k) => map.delete(k),
      clear: () => map.clear(),
    },
  };
}

function setup({ entries = {}, quota, responses = [], userToken = null } = {}) {
  const backend = storageWith(entries, quota);
  const store = new StateStore(new LocalStorageAdapter(backend.storage));
  const requests = [];
  let clock = NOW;
  const snap = createSessionSnapshot({
    store,
    now: () => clock,
    userToken: () => userToken,
    fetch: async (path, init) => {
      requests.push({ path, init });
      const next = responses.shift();
      if (!next) throw new Error('offline');
      return next;
    },
  });
  return { backend, store, snap, requests, advance: (ms) => { clock += ms; mock.timers.tick(ms); }, now: () => clock };
}

const settle = () => new Promise((r) => setImmediate(r));
const json = (status, body) => ({ ok: status >= 200 && status < 300, status, json: async () => body });

test('stored records: version and 14-day age decide adoption', () => {
  const rows = [
    [{ v: 1, updatedAt: NOW - DAY, searchQuery: 'kept' }, 'kept'],
    [{ v: 1, updatedAt: 0, searchQuery: 'zero time is fine' }, 'zero time is fine'],
    [{ v: 1, searchQuery: 'missing time is fine' }, 'missing time is fine'],
    [{ v: 2, updatedAt: NOW, searchQuery: 'other version' }, ''],
    [{ v: 1, updatedAt: NOW - 15 * DAY, searchQuery: 'too old' }, ''],
  ];
  for (const [stored, expected] of rows) {
    const { snap, backend } = setup({ entries: { [SESSION_KEY]: JSON.stringify(stored) } });
    const record = snap.loadSessionSnapshot();
    assert.equal(record.searchQuery, expected, JSON.stringify(stored));
    assert.deepEqual(record.scroll, {});
    assert.equal(backend.map.has(SESSION_KEY), true, 'an ignored record is not deleted');
  }
  const broken = setup({ entries: { [SESSION_KEY]: '{oops' } }).snap.loadSessionSnapshot();
  assert.deepEqual(broken, defaultSnapshot());
});

test('a burst of browse changes: one local write after 400 ms of quiet, one PUT 8 s after the last write', async (t) => {
  mock.timers.enable({ apis: ['setTimeout'] });
  t.after(() => mock.timers.reset());
  const { snap, backend, requests, advance } = setup({ entries: { token: 'stored-token' }, responses: [json(200, {})] });
  snap.setSessionSync(true);
  for (let i = 0; i < 10; i += 1) {
    snap.rememberBrowseState({ query: 'q' + i, category: '0' }, 'q' + i);
    advance(200);
  }
  await Promise.resolve();
  assert.equal(backend.writes.filter(([k]) => k === SESSION_KEY).length, 0, 'still inside the quiet period');
  advance(200);
  assert.equal(backend.writes.filter(([k]) => k === SESSION_KEY).length, 1);
  const written = JSON.parse(backend.map.get(SESSION_KEY));
  assert.equal(written.searchQuery, 'q9');
  assert.equal(written.updatedAt, NOW + 2200);
  advance(7999);
  await settle();
  assert.equal(requests.length, 0);
  advance(1);
  await settle();
  assert.equal(requests.length, 1);
  const { path, init } = requests[0];
  assert.equal(path, '/api/session');
  assert.equal(init.method, 'PUT');
  assert.equal(init.keepalive, undefined);
  assert.equal(init.headers.Authorization, 'Bearer stored-token');
  assert.equal(init.headers['Content-Type'], 'application/json');
  const body = JSON.parse(init.body);
  assert.deepEqual(Object.keys(body.payload).sort(), ['activeTabId', 'filters', 'readerView', 'searchQuery', 'tabs']);
  assert.equal(body.payload.filters.query, 'q9');
  assert.equal(body.updated_at, NOW + 2200);
});

test('without mirroring nothing is pushed; flush writes at once and pushes with keepalive', async (t) => {
  mock.timers.enable({ apis: ['setTimeout'] });
  t.after(() => mock.timers.reset());
  const off = setup();
  off.snap.rememberBrowseState(null, 'x');
  off.advance(20000);
  assert.equal(off.requests.length, 0);

  const on = setup({ userToken: 'user-token', responses: [json(200, {})] });
  on.snap.setSessionSync(true);
  on.snap.rememberBrowseState({ language: 'urdu' }, '');
  const flushing = on.snap.flushSessionSnapshot();
  mock.timers.tick(0);
  assert.equal(await flushing, true);
  assert.equal(JSON.parse(on.backend.map.get(SESSION_KEY)).filters.language, 'urdu');
  assert.equal(on.requests.length, 1);
  assert.equal(on.requests[0].init.keepalive, true);
  assert.equal(on.requests[0].init.headers.Authorization, 'Bearer user-token');
  on.advance(20000);
  assert.equal(on.requests.length, 1, 'the pending timed push was cancelled');
});

test('scroll memory', async (t) => {
  mock.timers.enable({ apis: ['setTimeout'] });
  t.after(() => mock.timers.reset());
  const { snap, advance } = setup();
  snap.rememberScroll('library:all-books|x', 123.6, 80);
  snap.rememberScroll('library:authors|', -40, undefined);
  assert.deepEqual(snap.recallScroll('library:all-books|x'), { top: 124, count: 80, at: NOW });
  assert.deepEqual(snap.recallScroll('library:authors|'), { top: 0, count: 0, at: NOW });
  assert.equal(snap.recallScroll('nope'), null);
  snap.forgetScroll('library:authors|');
  snap.forgetScroll('nope');
  assert.equal(snap.recallScroll('library:authors|'), null);
  advance(400);
});

test('a full backend: the snapshot is written again without scroll memory', (t) => {
  mock.timers.enable({ apis: ['setTimeout'] });
  t.after(() => mock.timers.reset());
  const { snap, backend } = setup({ quota: 400 });
  snap.updateSessionSnapshot({ scroll: { big: { top: 1, count: 1, at: 1, pad: 'x'.repeat(500) } }, searchQuery: 'keep me' }, true);
  const stored = JSON.parse(backend.map.get(SESSION_KEY));
  assert.equal(stored.searchQuery, 'keep me');
  assert.deepEqual(stored.scroll, {});
});

test('pull: adopts only a strictly newer server copy', async () => {
  const local = { v: 1, updatedAt: NOW - 1000, filters: { language: 'arabic' }, readerView: { zoom: 2 }, searchQuery: 'local', scroll: { a: { top: 5, count: 1, at: 1 } } };
  const entries = { [SESSION_KEY]: JSON.stringify(local) };

  const tie = setup({ entries, responses: [json(200, { payload: { searchQuery: 'server' }, updated_at: NOW - 1000 })] });
  assert.equal(await tie.snap.pullSessionSnapshot(), null);
  assert.equal(tie.snap.loadSessionSnapshot().searchQuery, 'local');

  for (const response of [json(500, {}), json(200, { updated_at: NOW }), undefined]) {
    const { snap } = setup({ entries, responses: [response].filter(Boolean) });
    assert.equal(await snap.pullSessionSnapshot(), null);
  }

  const newer = setup({ entries, responses: [json(200, { payload: { tabs: [{ id: 't1' }], activeTabId: 't1', filters: null, readerView: null }, updated_at: String(NOW) })] });
  newer.snap.setSessionSync(true);
  const adopted = await newer.snap.pullSessionSnapshot();
  assert.deepEqual(adopted.tabs, [{ id: 't1' }]);
  assert.equal(adopted.activeTabId, 't1');
  assert.deepEqual(adopted.filters, { language: 'arabic' }, 'keeps its own filters when the server has none');
  assert.deepEqual(adopted.readerView, { zoom: 2 });
  assert.equal(adopted.searchQuery, '');
  assert.equal(adopted.updatedAt, NOW);
  assert.deepEqual(adopted.scroll, local.scroll);
  await newer.store.flush();
  assert.equal(JSON.parse(newer.backend.map.get(SESSION_KEY)).updatedAt, NOW);
  assert.equal(newer.requests.length, 1, 'no push back of an adopted copy');
  assert.equal(newer.requests[0].init.method, 'GET');
});

test('reset returns to the defaults and removes the key', async () => {
  const { snap, store, backend } = setup({ entries: { [SESSION_KEY]: JSON.stringify({ v: 1, updatedAt: 0, searchQuery: 's' }) } });
  assert.equal(snap.loadSessionSnapshot().searchQuery, 's');
  assert.deepEqual(snap.resetSessionSnapshot(), defaultSnapshot());
  await store.flush();
  assert.equal(backend.map.has(SESSION_KEY), false);
});

test('memory store: values read back within the page only', async () => {
  const store = new StateStore(new MemoryAdapter());
  const snap = createSessionSnapshot({ store, fetch: async () => { throw new Error('offline'); } });
  snap.updateSessionSnapshot({ searchQuery: 'here' }, true);
  assert.equal(store.getJSON(SESSION_KEY).searchQuery, 'here');
  const afterReload = createSessionSnapshot({ store: new StateStore(new MemoryAdapter()) });
  assert.equal(afterReload.loadSessionSnapshot().searchQuery, '');
});
