// Application script (bundled into /app.js, a classic script run at the end of
// the body). Evaluation order matters: the platform profile and the state store
// come first because everything after them reads settings synchronously.
import { PLATFORM, IS_NATIVE, STORE_ENV, ACCOUNTS_ENABLED, SERVER_ORIGIN, absoluteUrl, isServerApiUrl, applyPlatformAttribute } from '../shared/platform.js';
import { stateStore } from '../storage/state-store.js';
import { startI18n, publishI18n, useLanguageStore, translatePage, getCurrentLanguage } from '../shared/i18n.js';
import { createAppState } from './app-state.js';
import { installClientErrorReporting, reportClientError } from '../shared/client-error-reporter.js';
import { appLogger } from '../shared/app-logger.js';
import { authFetch, installDeviceHeader, publishApiGlobals } from '../shared/api-adapter.js';
import { publishCatalogGlobals, installRefreshAfterSync } from './catalog/catalog-globals.js';
import { sessionSnapshot } from '../storage/session-snapshot.js';
import { installDataActionDispatcher } from './data-action.js';
import { initApp, initHooks } from './init-app.js';
import { MobileNav, installMobileNav } from '../shared/mobile-nav.js';
import { showScreen, navigateToPath, preselectScreenFromPath, installRouterListeners } from './navigation.js';
import { currentPath } from './route-url.js';
import {
  updateAuthNavbar, toggleSettingsDropdown, applySettingsLabels, applyPrivacyLinks, openMoreSheet, closeMoreSheet,
  installNavbarAutoHide, installSettingsOutsideClick, installPrivacyLinkOpener,
} from './navbar.js';
import { installSplitPanels } from './split-panels.js';
import { applyTheme, getCurrentTheme, initTheme } from '../shared/theme.js';
import { showToast, escapeHtml, toEnglishSlug, openModal, closeModal, modalBody } from '../shared/utils.js';
import { checkForUpdate } from './update-check.js';
import { initStorageManager, installStorageLayer } from '../storage/storage-setup.js';
import { publishLibraryGlobals } from './library/library-globals.js';
import { publishBrowseGlobals } from './browse/browse-globals.js';
import { publishOfflineGlobals } from './offline/offline-globals.js';
import { publishBookGlobals } from './book/book-globals.js';
import { publishArticlesGlobals } from './articles/articles-globals.js';
import { publishWriterGlobals } from './articles/writer/writer-globals.js';
import { buildReaderUrl } from '../reader/reader-url.js';
import { publishReadingQueue } from './reading-queue.js';
import { publishAccountGlobals } from './account/account-globals.js';
import { publishListsGlobals } from './lists/lists-globals.js';
import { publishProfileGlobals } from './profile/profile-globals.js';
import { createPdfReaderUtil } from '../shared/pdf-reader.js';

const page = globalThis.window;

// Language: read from the store now, first translation pass on DOMContentLoaded.
useLanguageStore({ get: (k) => stateStore.get(k, null), set: (k, v) => stateStore.set(k, v) });
startI18n();

page.AppState = createAppState(stateStore);

sessionSnapshot.configureSessionTransport({ fetch: authFetch });

Object.assign(initHooks, {
  installMobileNav,
  installRouterListeners: () => { installRouterListeners(); installSettingsOutsideClick(); installPrivacyLinkOpener(); },
  installNavbarAutoHide,
  installSplitPanels,
  currentPath: () => currentPath(),
  checkForUpdate,
  // Step 14: the storage layer (window.opfsStorage, window.storageManager).
  initStorageManager: () => initStorageManager(page),
  listOfflineBooks: (filter) => page.storageManager.listOfflineBooks(filter),
  translatePage: () => translatePage(getCurrentLanguage()),
  getCurrentLanguage,
  applyPrivacyLinks,
  initTheme,
  installDataActionDispatcher: () => installDataActionDispatcher(),
});

installClientErrorReporting(page);
applyPlatformAttribute();
appLogger.init(page);
installDeviceHeader(page);
sessionSnapshot.loadSessionSnapshot();

// Page-global entry points of the bootstrap, the store and the modules above.
Object.assign(page, {
  PLATFORM, IS_NATIVE, STORE_ENV, ACCOUNTS_ENABLED, SERVER_ORIGIN,
  absoluteUrl, isServerApiUrl, reportClientError, appLogger,
  SafharStateStore: stateStore,
  loadSessionSnapshot: sessionSnapshot.loadSessionSnapshot,
  updateSessionSnapshot: sessionSnapshot.updateSessionSnapshot,
  flushSessionSnapshot: sessionSnapshot.flushSessionSnapshot,
  rememberBrowseState: sessionSnapshot.rememberBrowseState,
  rememberScroll: sessionSnapshot.rememberScroll,
  recallScroll: sessionSnapshot.recallScroll,
  forgetScroll: sessionSnapshot.forgetScroll,
  setSessionSync: sessionSnapshot.setSessionSync,
  pullSessionSnapshot: sessionSnapshot.pullSessionSnapshot,
  resetSessionSnapshot: sessionSnapshot.resetSessionSnapshot,
  showToast, escapeHtml, toEnglishSlug, openModal, closeModal, modalBody, checkForUpdate, buildReaderUrl,
  showScreen, navigateToPath, preselectScreenFromPath,
  updateAuthNavbar, toggleSettingsDropdown, applySettingsLabels, openMoreSheet, closeMoreSheet,
  applyTheme, getCurrentTheme, MobileNav,
});
publishI18n(page);
publishApiGlobals(page);
publishCatalogGlobals(page);
publishOfflineGlobals(page);
publishLibraryGlobals(page);
publishBrowseGlobals(page);
publishReadingQueue(page);
page.pdfReaderUtil = createPdfReaderUtil({ win: page });
publishBookGlobals(page);
publishAccountGlobals(page);
publishArticlesGlobals(page);
publishWriterGlobals(page);
publishListsGlobals(page);
publishProfileGlobals(page);
console.log('📡 API Adapter initialized — PWA connected to Express backend');
installRefreshAfterSync(page);
installStorageLayer(page);

if (globalThis.document.readyState === 'loading') {
  globalThis.document.addEventListener('DOMContentLoaded', () => { initApp(); }, { once: true });
} else {
  initApp();
}
