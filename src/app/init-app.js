// The page's init routine: 33 ordered steps that wire every feature. Each step
// looks its feature up by name — in `initHooks` (functions main.js hands over)
// or on the page's global object — so a feature that is not built is skipped
// and the sequence still reaches its last line, also without a connection.
import { ACCOUNTS_ENABLED, IS_NATIVE, STORE_ENV, absoluteUrl } from '../shared/platform.js';
import { appLogger } from '../shared/app-logger.js';

export const FINAL_LOG_LINE = 'Radidiv Oririva Daduziz App Initialized (Express API mode).';
export const UPDATE_CHECK_DELAY_MS = 8000;
export const STORAGE_REFRESH_MS = 60000;

/** Functions that are not page globals, registered by main.js. */
export const initHooks = {};

function win() { return globalThis.window || globalThis; }

function hook(name) {
  const own = initHooks[name];
  if (typeof own === 'function') return own;
  const global = win()[name];
  return typeof global === 'function' ? global : null;
}

/** Calls a feature by name when it exists; returns its result (or undefined). */
function call(name, ...args) {
  const fn = hook(name);
  return fn ? fn(...args) : undefined;
}

/** Starts a feature without waiting for it; a rejection is only logged. */
function start(name, ...args) {
  try {
    const result = call(name, ...args);
    if (result && typeof result.then === 'function') {
      result.catch((err) => appLogger.warn(`${name} failed:`, err && err.message ? err.message : err));
    }
    return result;
  } catch (err) {
    appLogger.warn(`${name} failed:`, err && err.message ? err.message : err);
    return undefined;
  }
}

async function step(number, work) {
  try {
    await work();
  } catch (err) {
    // One broken feature must not keep the later ones from starting.
    appLogger.error(`init step ${number} failed:`, err);
  }
}

function refreshIcons() {
  const lucide = win().lucide;
  try { if (lucide && typeof lucide.createIcons === 'function') lucide.createIcons({ icons: lucide.icons }); } catch { /* decoration only */ }
}

function routePath() {
  const fromHook = call('currentPath');
  if (typeof fromHook === 'string') return fromHook;
  return (globalThis.location && globalThis.location.pathname) || '/';
}

// Support panel (step 30): the content is fetched once and drawn again after a
// language change. Its section lies on the home screen, which may be absent.
let supportContent = null;

function supportText(value) {
  if (value && typeof value === 'object') {
    const getLang = hook('getCurrentLanguage');
    const lang = getLang ? getLang() : (globalThis.document && globalThis.document.documentElement.lang) || 'ar';
    return String(value[lang] || value.ar || value.en || '');
  }
  return value === null || value === undefined ? '' : String(value);
}

export function renderSupportPanel() {
  if (supportContent === null || !globalThis.document) return;
  const target = globalThis.document.getElementById('support-us-content');
  // Site content comes from the server: shown as text, never parsed as markup.
  if (target) target.textContent = supportText(supportContent);
}

async function loadSupportPanel() {
  try {
    const res = await globalThis.fetch(absoluteUrl('/api/site-content/support_us'), { headers: { Accept: 'application/json' } });
    if (!res.ok) return;
    const body = await res.json();
    supportContent = body && body.value !== undefined ? body.value : null;
    renderSupportPanel();
  } catch (err) {
    appLogger.warn('support panel could not be loaded:', err && err.message ? err.message : err);
  }
}

/** Registers `/service-worker.js` only for a non-native build outside automation. */
export function applyServiceWorkerRule(nav = globalThis.navigator) {
  if (IS_NATIVE || !nav || !('serviceWorker' in nav) || nav.webdriver) return false;
  const w = win();
  // The application script may run after the page's load event.
  const afterLoad = (fn) => (globalThis.document.readyState === 'complete' ? fn() : w.addEventListener('load', fn));
  afterLoad(() => {
    nav.serviceWorker.register('/service-worker.js?v=57').catch(() => {});
    let reloaded = false;
    nav.serviceWorker.addEventListener('controllerchange', () => {
      if (reloaded) return;
      reloaded = true;
      const reload = () => w.location.reload();
      if (globalThis.document.visibilityState === 'visible') reload();
      else globalThis.document.addEventListener('visibilitychange', function once() {
        if (globalThis.document.visibilityState !== 'visible') return;
        globalThis.document.removeEventListener('visibilitychange', once);
        reload();
      });
    });
  });
  return true;
}

let started = false;

export async function initApp() {
  if (started) return;
  started = true;
  const state = win().AppState || {};

  await step(1, () => call('installMobileNav'));
  await step(2, () => { start('initHomepage'); });
  await step(3, () => { start('initLibrary'); });
  await step(4, () => { start('initReadingQueueButtons'); });
  await step(5, () => { start('initArticles'); });
  await step(6, () => { start('initWriterConnectivity'); });
  await step(7, () => { if (ACCOUNTS_ENABLED) start('initAccountListeners'); });
  await step(8, () => {
    start('installRouterListeners');
    start('installNavbarAutoHide');
    start('installSplitPanels');
    start('initSearchDebounce');
    start('initInfiniteScroll');
    start('initOfflineTabBar');
  });
  await step(9, () => call('preselectScreenFromPath', routePath()));
  await step(10, () => { applyServiceWorkerRule(); });
  await step(11, () => {
    if (STORE_ENV !== 'MOBILE') return;
    start('installMobileBackButton');
    start('installMobileBottomBar');
    start('installMobileFilterSheet');
  });
  await step(12, () => {
    const check = hook('checkForUpdate');
    if (!check) return;
    Promise.resolve()
      .then(() => check({ delayMs: UPDATE_CHECK_DELAY_MS }))
      .catch((err) => console.warn('update check failed:', err && err.message ? err.message : err));
  });
  await step(13, async () => {
    const store = win().SafharStateStore;
    if (store && typeof store.init === 'function') await store.init();
  });
  await step(14, async () => {
    const ready = await call('initStorageManager');
    if (ready === true || (ready && ready.ready)) {
      const books = (await call('listOfflineBooks')) || [];
      win()._opfsCachedIds = new Set(books.map((b) => String(b && (b.bookId ?? b.id))));
    }
  });
  await step(15, () => { start('loadSavedSettings'); });
  await step(16, () => call('translatePage'));
  await step(17, () => call('updateAuthNavbar'));
  await step(18, () => {
    win().addEventListener('languagechange', () => {
      start('updateAuthNavbar');
      refreshIcons();
      start('loadCenturies');
      start('loadFilterCategories');
      start('loadFilterAuthors');
      start('applySortLabels');
      start('applySettingsLabels');
      start('applyPrivacyLinks');
      renderSupportPanel();
    });
  });
  await step(19, () => {
    refreshIcons();
    start('applySettingsLabels');
    start('applyPrivacyLinks');
    start('initListViewOptions');
    start('initBlurOnScroll');
    start('initTheme');
    start('initDisplayModeToggle');
  });
  await step(20, () => call('restoreSession'));
  await step(21, () => call('checkUserSession'));
  await step(22, () => { start('handleAuthReturnParams'); });
  await step(23, () => { if (IS_NATIVE) start('startCatalogSync'); });
  await step(24, () => call('attachDeepLinkListener'));
  await step(25, () => {
    if (!state.currentUser && !state.token) return;
    start('setSessionSync', true);
    start('pullSessionSnapshot');
  });
  await step(26, async () => {
    const loads = [start('loadCenturies'), start('loadFilterCategories'), start('loadFilterAuthors')];
    call('restoreBrowseState');
    loads.push(start('refreshBooks'));
    await Promise.all(loads.map((p) => Promise.resolve(p).catch(() => {})));
  });
  await step(27, () => { start('sizeStaticFilterSelects'); });
  await step(28, () => call('navigateToPath', routePath(), false));
  await step(29, () => {
    start('updateOPFSStats');
    start('renderRecentBooksShelf');
    start('loadHomepageStats');
  });
  await step(30, () => { loadSupportPanel(); });
  await step(31, () => { setInterval(() => start('updateOPFSStats'), STORAGE_REFRESH_MS); });
  await step(32, () => call('installDataActionDispatcher'));
  // Tests and the gallery wait for this before acting like a reader: routing
  // at step 28 closes whatever layer was opened earlier.
  win().__safharInitDone = true;
  console.log(FINAL_LOG_LINE);
}
