import { installFakeServer, json } from '../api/fake-server.mjs';
import { test, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import { catalogStore } from '../../../src/storage/catalog-store.js';
import {
  CATALOG_SYNC_EVENT, catalogueStatus, installRefreshAfterSync, isReadableNow, offlineCatalogueNotice, runCatalogSync, startCatalogSync,
} from '../../../src/app/catalog/catalog-sync.js';

// The page's global object is the event target of the sync event.
const events = new EventTarget();
globalThis.addEventListener = events.addEventListener.bind(events);
globalThis.removeEventListener = events.removeEventListener.bind(events);
globalThis.dispatchEvent = events.dispatchEvent.bind(events);
const setOnline = (onLine) => Object.defineProperty(globalThis, 'navigator', { value: { onLine }, configurable: true });

const work = (id, updated) => ({ work_id: id, updated_at: updated, search_text: `work ${id}` });

/**
 * A catalogue server over `works`, paging by (updated_at, work_id) the way
 * the library server does; `tweak` may rewrite each answer.
 */
function serveCatalogue(works, tweak = (answer) => answer) {
  const sorted = [...works].sort((a, b) => a.updated_at.localeCompare(b.updated_at) || a.work_id - b.work_id);
  return installFakeServer((call) => {
    const q = new URL(call.url).searchParams;
    const since = q.get('since');
    const sinceId = Number(q.get('since_id'));
    const limit = Number(q.get('limit'));
    const after = since === null ? sorted
      : sorted.filter((w) => w.updated_at > since || (w.updated_at === since && w.work_id > sinceId));
    const page = after.slice(0, limit);
    const last = page.at(-1);
    return json(tweak({
      changes: page, removed: [], has_more: after.length > limit,
      cursor: last ? { updated_at: last.updated_at, work_id: last.work_id } : null,
    }, call));
  });
}

const queryOf = (call) => Object.fromEntries(new URL(call.url).searchParams);

beforeEach(async () => {
  setOnline(true);
  if (!catalogStore.ready) await catalogStore.open();
  await catalogStore.clear();
});

test('a first pass sends only the limit, a later pass continues from the stored cursor', async () => {
  const works = [work(1, '2026-01-01'), work(2, '2026-01-01'), work(3, '2026-01-02')];
  let calls = serveCatalogue(works);
  const progress = [];
  const result = await runCatalogSync({ pageSize: 2, onProgress: (r) => progress.push(r.pages) });
  assert.deepEqual(result, { ok: true, pages: 2, applied: 3, removed: 0 });
  assert.deepEqual(progress, [1, 2]);
  assert.deepEqual(queryOf(calls[0]), { limit: '2' });
  assert.equal(calls[0].headers.get('accept'), 'application/json');
  assert.equal(calls[0].headers.get('authorization'), null);
  assert.equal(catalogStore.size, 3);

  calls = serveCatalogue([...works, work(4, '2026-01-03')]);
  const later = await runCatalogSync();
  assert.deepEqual(queryOf(calls[0]), { since: '2026-01-02', since_id: '3', limit: '1000' });
  assert.deepEqual(later, { ok: true, pages: 1, applied: 1, removed: 0 });
});

test('a page without changes is not written and does not move the stored cursor', async () => {
  serveCatalogue([work(1, '2026-01-01')]);
  await runCatalogSync();
  const stored = await catalogStore.getCursor();
  installFakeServer(() => json({ has_more: false, cursor: { updated_at: '2027-01-01', work_id: 9 } }));
  assert.deepEqual(await runCatalogSync(), { ok: true, pages: 1, applied: 0, removed: 0 });
  assert.deepEqual(await catalogStore.getCursor(), stored);
});

test('every early stop has its reason', async (t) => {
  const warn = t.mock.method(console, 'warn', () => {});
  const error = t.mock.method(console, 'error', () => {});
  const cases = [
    { name: 'more announced without a cursor', answer: () => json({ changes: [work(1, 'a')], has_more: true }),
      expect: { ok: false, pages: 1, applied: 1, removed: 0, reason: 'server reported has_more with no cursor' } },
    { name: 'server error', answer: () => json({ error: 'down' }, 503),
      expect: { ok: false, pages: 0, applied: 0, removed: 0, reason: 'fetch failed: HTTP 503' } },
    { name: 'network failure', answer: () => { throw new TypeError('Failed to fetch'); },
      expect: { ok: false, pages: 0, applied: 0, removed: 0, reason: 'fetch failed: Failed to fetch' } },
    { name: 'rows the store refuses', answer: () => json({ changes: [{ title: 'no id' }], has_more: false, cursor: { updated_at: 'z', work_id: 1 } }),
      expect: { ok: false, pages: 0, applied: 0, removed: 0, reason: 'store write failed: ' } },
    { name: 'refused rows while the next page is on its way', answer: () => json({ changes: [{ title: 'no id' }], has_more: true, cursor: { updated_at: 'z', work_id: 1 } }),
      expect: { ok: false, pages: 0, applied: 0, removed: 0, reason: 'store write failed: ' } },
  ];
  for (const c of cases) {
    await t.test(c.name, async () => {
      await catalogStore.clear();
      installFakeServer(c.answer);
      const result = await runCatalogSync();
      if (c.expect.reason.endsWith(': ')) {
        assert.ok(result.reason.startsWith(c.expect.reason), result.reason);
        result.reason = c.expect.reason;
      }
      assert.deepEqual(result, c.expect);
    });
  }
  assert.deepEqual(error.mock.calls.map((call) => call.arguments[0]), ['catalog-sync: stopping,', 'catalog-sync: stopping,']);
  assert.equal(warn.mock.callCount(), 3);
  assert.equal(await catalogStore.getCursor(), null, 'the refused page left no cursor');
});

test('a server that never ends stops after exactly 200 pages', async () => {
  let served = 0;
  installFakeServer(() => {
    served += 1;
    return json({ changes: [work(served, 'x')], has_more: true, cursor: { updated_at: 'x', work_id: served } });
  });
  const result = await runCatalogSync();
  assert.equal(served, 200);
  assert.deepEqual(result, { ok: false, pages: 200, applied: 200, removed: 0, reason: 'stopped at the 200-page cap; will continue next pass' });
  assert.deepEqual(await catalogStore.getCursor(), { updated_at: 'x', work_id: 200 });
});

test('concurrent calls share one series of requests, announced by the sync event', async () => {
  const calls = serveCatalogue([work(1, 'a'), work(2, 'b'), work(3, 'c')]);
  const seen = [];
  const listener = (e) => seen.push(e.detail);
  globalThis.addEventListener(CATALOG_SYNC_EVENT, listener);
  const first = runCatalogSync({ pageSize: 1 });
  const second = runCatalogSync({ pageSize: 1 });
  assert.equal(first, second);
  assert.equal(catalogueStatus().syncing, true);
  const [a, b] = await Promise.all([first, second]);
  globalThis.removeEventListener(CATALOG_SYNC_EVENT, listener);
  assert.equal(a, b);
  assert.equal(calls.length, 3);
  assert.deepEqual(seen, [{ syncing: true, size: 0 }, { syncing: false, size: 3 }]);
  assert.deepEqual(catalogueStatus(), { online: true, ready: true, size: 3, syncing: false });
});

test('a full pass completes a running migration', async (t) => {
  t.mock.method(console, 'log', () => {});
  await catalogStore.applyPage({ changes: [work(1, 'a'), work(2, 'a')] });
  // As if the rows had been written under an older schema.
  catalogStore.migration = { from: 1, to: 2, started: new Date().toISOString() };
  const tx = catalogStore.db.transaction('works', 'readwrite');
  await Promise.all([tx.store.put({ ...work(2, 'a'), _v: 1 }), tx.done]);
  serveCatalogue([work(1, 'a')]);
  const result = await runCatalogSync();
  assert.deepEqual(result.migrationFinalized, { finalized: true, dropped: 1 });
  assert.equal(catalogStore.size, 1);
});

test('offline notices and the offline availability check', async (t) => {
  const warn = t.mock.method(console, 'warn', () => {});
  setOnline(false);
  assert.deepEqual(offlineCatalogueNotice(0), { reason: 'empty', titleKey: 'offline.catalogEmptyTitle', descKey: 'offline.catalogEmptyDesc' });
  assert.equal(offlineCatalogueNotice(5), null);

  let release;
  installFakeServer(() => new Promise((resolve) => { release = () => resolve(json({ changes: [work(1, 'a')], has_more: false })); }));
  const pass = runCatalogSync();
  assert.equal(offlineCatalogueNotice(0).reason, 'syncing');
  await new Promise((r) => setTimeout(r, 5));
  release();
  await pass;
  assert.equal(offlineCatalogueNotice(0), null, 'the catalogue has rows now');
  setOnline(true);
  await catalogStore.clear();
  assert.equal(offlineCatalogueNotice(0), null, 'online: no notice');

  setOnline(false);
  globalThis.storageManager = { hasBook: async (id) => id === '7' };
  assert.deepEqual([await isReadableNow(7), await isReadableNow(8), await isReadableNow('')], [true, false, true]);
  globalThis.storageManager = { hasBook: async () => { throw new Error('index unreadable'); } };
  assert.equal(await isReadableNow(8), true);
  assert.deepEqual(warn.mock.calls.at(-1).arguments, ['catalog-status: offline availability check failed:', 'index unreadable']);
  setOnline(true);
  assert.equal(await isReadableNow(8), true);
});

test('an offline notice on screen is replaced once a pass brings rows', async (t) => {
  const warn = t.mock.method(console, 'warn', () => {});
  let noticeShown = true;
  globalThis.document = { querySelector: (sel) => (sel === '[data-offline-notice]' && noticeShown ? {} : null) };
  let reloads = 0;
  globalThis.refreshBooks = async () => { reloads += 1; if (reloads === 2) throw new Error('list failed'); };
  const remove = installRefreshAfterSync();
  const fire = async (detail) => { globalThis.dispatchEvent(new CustomEvent(CATALOG_SYNC_EVENT, { detail })); await new Promise((r) => setTimeout(r, 0)); };
  await fire({ syncing: false, size: 0 });
  await fire({ syncing: false, size: 3 });
  await fire({ syncing: false, size: 3 });
  noticeShown = false;
  await fire({ syncing: false, size: 3 });
  remove();
  delete globalThis.document;
  assert.equal(reloads, 2);
  assert.deepEqual(warn.mock.calls.map((c) => c.arguments), [['library: refresh after catalog sync failed:', 'list failed']]);
});

test('startCatalogSync arms the triggers once: open at 1.2 s, pass at 4 s, online, visible', async (t) => {
  t.mock.method(console, 'log', () => {});
  const logged = [];
  t.mock.method(console, 'warn', (...args) => logged.push(args.join(' ')));
  const doc = new EventTarget();
  doc.visibilityState = 'hidden';
  globalThis.document = doc;
  t.after(() => { delete globalThis.document; });
  const open = t.mock.method(catalogStore, 'open');
  const calls = serveCatalogue([]);
  t.mock.timers.enable({ apis: ['setTimeout'] });

  assert.equal(startCatalogSync(), true);
  assert.equal(startCatalogSync(), true, 'already armed');
  t.mock.timers.tick(1199);
  assert.equal(open.mock.callCount(), 0);
  t.mock.timers.tick(1);
  assert.equal(open.mock.callCount(), 1);
  assert.equal(calls.length, 0, 'opening only, no request yet');
  t.mock.timers.tick(2800);
  t.mock.timers.reset();
  await settleSync();
  assert.equal(calls.length, 1, 'the start-up pass');

  doc.dispatchEvent(new Event('visibilitychange'));
  await settleSync();
  assert.equal(calls.length, 1, 'hidden: no pass');
  doc.visibilityState = 'visible';
  setOnline(false);
  doc.dispatchEvent(new Event('visibilitychange'));
  await settleSync();
  assert.equal(calls.length, 1, 'offline: no pass');
  setOnline(true);
  doc.dispatchEvent(new Event('visibilitychange'));
  await settleSync();
  globalThis.dispatchEvent(new Event('online'));
  await settleSync();
  assert.equal(calls.length, 3);
  assert.deepEqual(logged, []);
});

async function settleSync() {
  for (let i = 0; i < 5; i++) await new Promise((r) => setImmediate(r));
  const running = catalogueStatus().syncing ? runCatalogSync() : null;
  if (running) await running;
}

test('the next pages are fetched while a page is being written, at most two ahead', async (t) => {
  const works = Array.from({ length: 6 }, (_, i) => work(i + 1, `2026-01-0${i + 1}`));
  const calls = serveCatalogue(works);
  const apply = catalogStore.applyPage.bind(catalogStore);
  let release;
  const firstWriteHeld = new Promise((resolve) => { release = resolve; });
  let writes = 0;
  t.mock.method(catalogStore, 'applyPage', async (page) => {
    writes += 1;
    if (writes === 1) await firstWriteHeld;
    return apply(page);
  });
  const pass = runCatalogSync({ pageSize: 1 });
  for (let i = 0; i < 20; i++) await new Promise((r) => setImmediate(r));
  assert.equal(calls.length, 3, 'the page being written and two more');
  release();
  assert.deepEqual(await pass, { ok: true, pages: 6, applied: 6, removed: 0 });
  assert.equal(calls.length, 6, 'no page was asked for twice');
  assert.deepEqual(catalogStore.index.entries().map((e) => e.id).sort(), [1, 2, 3, 4, 5, 6]);
});

test('a pass stopped mid-way keeps the pages it wrote, and the next pass continues from there without loss', async (t) => {
  t.mock.method(console, 'warn', () => {});
  t.mock.method(console, 'error', () => {});
  const works = Array.from({ length: 5 }, (_, i) => work(i + 1, `2026-02-0${i + 1}`));
  const cases = [
    { name: 'the server fails on the third page', spoil: (answer, n) => (n === 3 ? null : answer), reason: /^fetch failed: HTTP 503/ },
    { name: 'the third page cannot be written', spoil: (answer, n) => (n === 3 ? { ...answer, changes: [{ title: 'no id' }] } : answer), reason: /^store write failed: / },
  ];
  for (const c of cases) {
    await t.test(c.name, async () => {
      await catalogStore.clear();
      let served = 0;
      const sorted = works;
      installFakeServer((call) => {
        served += 1;
        const q = new URL(call.url).searchParams;
        const sinceId = q.has('since_id') ? Number(q.get('since_id')) : 0;
        const page = sorted.filter((w) => w.work_id > sinceId).slice(0, 1);
        const last = page.at(-1);
        const answer = { changes: page, removed: [], has_more: last.work_id < 5, cursor: { updated_at: last.updated_at, work_id: last.work_id } };
        const spoiled = c.spoil(answer, served);
        return spoiled ? json(spoiled) : json({ error: 'down' }, 503);
      });
      const generationBefore = catalogStore.generation;
      const stopped = await runCatalogSync({ pageSize: 1 });
      assert.equal(stopped.ok, false);
      assert.match(stopped.reason, c.reason);
      assert.equal(stopped.applied, 2);
      assert.deepEqual(await catalogStore.getCursor(), { updated_at: '2026-02-02', work_id: 2 }, 'the cursor of the last page written');
      assert.deepEqual(catalogStore.index.entries().map((e) => e.id), [1, 2]);
      assert.equal(catalogStore.generation, generationBefore + 2, 'one generation per page written');
      assert.deepEqual((await catalogStore.getWorks([1, 2, 3])).map((row) => row.work_id), [1, 2]);

      serveCatalogue(works);
      const resumed = await runCatalogSync({ pageSize: 1 });
      assert.deepEqual(resumed, { ok: true, pages: 3, applied: 3, removed: 0 });
      assert.deepEqual(catalogStore.index.entries().map((e) => e.id).sort(), [1, 2, 3, 4, 5]);
      assert.deepEqual((await catalogStore.getWorks([1, 2, 3, 4, 5])).map((row) => row.search_text), works.map((w) => w.search_text));
    });
  }
});
