import { test, mock } from 'node:test';
import assert from 'node:assert/strict';

globalThis.__SAFHAR_PLATFORM__ = 'desktop';
globalThis.__SAFHAR_SERVER_ORIGIN__ = 'http://127.0.0.1:1';

test('initApp runs its steps in order, skips missing features and survives failures and no connection', async (t) => {
  mock.timers.enable({ apis: ['setInterval'] });
  t.after(() => mock.timers.reset());
  const calls = [];
  const listeners = {};
  const record = (name, result) => (...args) => { calls.push([name, ...args]); return result; };
  globalThis.window = {
    addEventListener: (type, fn) => { (listeners[type] ||= []).push(fn); },
    AppState: { token: 'tok' },
    SafharStateStore: { init: async () => { calls.push(['store.init']); } },
    preselectScreenFromPath: record('preselectScreenFromPath'),
    initLibrary: () => { calls.push(['initLibrary']); throw new Error('library broke'); },
    refreshBooks: () => { calls.push(['refreshBooks']); return Promise.reject(new Error('offline')); },
    navigateToPath: record('navigateToPath'),
    setSessionSync: record('setSessionSync'),
    pullSessionSnapshot: async () => { calls.push(['pullSessionSnapshot']); return null; },
    updateOPFSStats: record('updateOPFSStats'),
  };
  globalThis.location = { pathname: '/' };
  const fetchMock = mock.method(globalThis, 'fetch', async () => { throw new TypeError('Failed to fetch'); });
  t.after(() => fetchMock.mock.restore());
  const logs = [];
  const logMock = mock.method(console, 'log', (...args) => logs.push(args.join(' ')));
  const errMock = mock.method(console, 'error', () => {});
  const warnMock = mock.method(console, 'warn', () => {});
  t.after(() => { logMock.mock.restore(); errMock.mock.restore(); warnMock.mock.restore(); });

  const { initApp, initHooks, FINAL_LOG_LINE } = await import('../../../src/app/init-app.js');
  initHooks.installMobileNav = record('installMobileNav');
  initHooks.currentPath = () => '/library/authors';
  initHooks.checkForUpdate = async (opts) => { calls.push(['checkForUpdate', opts.delayMs]); throw new Error('no network'); };
  initHooks.translatePage = async () => { calls.push(['translatePage']); };
  initHooks.installDataActionDispatcher = record('installDataActionDispatcher');

  await initApp();
  await initApp();

  assert.equal(logs.filter((l) => l === FINAL_LOG_LINE).length, 1, 'reaches the final line once');
  const names = calls.map((c) => c[0]);
  assert.deepEqual(names, [
    'installMobileNav', 'initLibrary', 'preselectScreenFromPath', 'checkForUpdate', 'store.init', 'translatePage',
    'setSessionSync', 'pullSessionSnapshot', 'refreshBooks', 'navigateToPath', 'updateOPFSStats', 'installDataActionDispatcher',
  ]);
  assert.deepEqual(calls.find((c) => c[0] === 'preselectScreenFromPath'), ['preselectScreenFromPath', '/library/authors']);
  assert.deepEqual(calls.find((c) => c[0] === 'navigateToPath'), ['navigateToPath', '/library/authors', false]);
  assert.deepEqual(calls.find((c) => c[0] === 'checkForUpdate'), ['checkForUpdate', 8000]);
  assert.equal(listeners.languagechange.length, 1);

  mock.timers.tick(60000);
  assert.equal(calls.filter((c) => c[0] === 'updateOPFSStats').length, 2, 'storage refresh every 60 s');
  delete globalThis.window;
  delete globalThis.location;
});
