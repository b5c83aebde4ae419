// The router: which screen is shown, the route in the address, history, and
// the interception of in-page links. Entry points of features that may not be
// built are looked up on the page's global object and skipped when missing.
import { PLATFORM } from '../shared/platform.js';
import { closeAllLayers } from '../shared/mobile-nav.js';
import { refreshIcons, showToast, tr } from '../shared/utils.js';
import { buildRouteUrl, currentPath, splitRoute } from './route-url.js';
import { callPage } from '../shared/page-globals.js';

const REPLACEMENTS = {
  desktop: { home: 'library', 'contact-support': 'library', download: 'library' },
  mobile: Object.fromEntries(['home', 'contact-support', 'download', 'search', 'profile', 'my-drafts', 'my-articles',
    'reading-lists', 'articles', 'author-profile'].map((name) => [name, 'library'])),
  web: {},
};
const OFFLINE_TABS = ['all-books', 'authors', 'categories', 'recent-books', 'upload'];
const LOCAL_VIEW_TABS = { all: 'all-books', author: 'authors', category: 'categories', recent: 'recent-books', upload: 'upload' };

function win() { return globalThis.window; }
function doc() { return globalThis.document; }
function state() { return win().AppState || (win().AppState = {}); }

function replacementsFor(platform = PLATFORM) {
  return REPLACEMENTS[platform] || REPLACEMENTS.web;
}

export function resolveScreenName(name, platform = PLATFORM) {
  const table = replacementsFor(platform);
  return Object.prototype.hasOwnProperty.call(table, name) ? table[name] : name;
}

export function isScreenAvailable(name, platform = PLATFORM) {
  return !Object.prototype.hasOwnProperty.call(replacementsFor(platform), name);
}


function pushRoute(path, search = '', hash = '') {
  win().history.pushState(null, '', buildRouteUrl(path, search, hash));
}

function setShown(id, shown) {
  const el = doc().getElementById(id);
  if (el) el.style.display = shown ? '' : 'none';
}

function signedInUser() {
  return state().currentUser || null;
}

function showSection(name) {
  const sectionName = name === 'offline' ? 'library' : (name === 'my-articles' || name === 'my-drafts') ? 'my-drafts' : name;
  for (const screen of doc().querySelectorAll('.screen')) {
    screen.classList.remove('active');
    screen.style.display = '';
  }
  for (const link of doc().querySelectorAll('.nav-link')) link.classList.remove('active');
  const section = doc().getElementById('screen-' + sectionName);
  if (section) {
    section.classList.add('active');
    state().currentScreen = name;
  }
}

/** The narrow layout's bottom bar marks the screen shown, whoever routed to it. */
function markBottomBar(name) {
  for (const item of doc().querySelectorAll('.mobile-bottom-nav .mbn-item[data-screen]')) {
    const active = item.getAttribute('data-screen') === name;
    item.classList.toggle('active', active);
    if (active) item.setAttribute('aria-current', 'page');
    else item.removeAttribute('aria-current');
  }
}

/**
 * Shows a screen. `options.deferSignInGuard` is used while booting, when the
 * signed-in user is not known yet: the screen is shown and the guard runs when
 * the address is routed again with data.
 */
export function showScreen(requested, push = true, options = {}) {
  const name = resolveScreenName(requested);
  closeAllLayers();
  const userDropdown = doc().getElementById('user-dropdown');
  if (userDropdown) userDropdown.classList.remove('open');
  const userBackdrop = doc().getElementById('user-dropdown-backdrop');
  if (userBackdrop) userBackdrop.classList.remove('active');

  showSection(name);
  if (push) pushRoute(name === 'my-articles' || name === 'my-drafts' ? '/my-articles' : '/' + name);
  if (doc().body) doc().body.classList.remove('writer-immersive-mode');
  if (name === 'profile') callPage('populateProfileScreen');
  if (name === 'author-profile') callPage('populateAuthorProfileScreen');
  for (const link of doc().querySelectorAll('.nav-link')) {
    if (link.getAttribute('href') === '/' + name) link.classList.add('active');
  }
  markBottomBar(name);
  setShown('library-tabs-bar', name === 'library');
  setShown('search-filter-panel', name === 'library');
  setShown('offline-tabs-bar', name === 'offline');

  if (name === 'reading-lists' && !options.deferSignInGuard) {
    if (!signedInUser()) {
      showToast(tr('readingLists.loginRequired', 'Log in to save this book'), 'info');
      callPage('openAuthModal');
      showScreen('library');
      return;
    }
    callPage('initReadingListsScreen');
  }
  if ((name === 'my-drafts' || name === 'my-articles') && !options.deferSignInGuard) {
    if (!signedInUser()) {
      showToast(tr('auth.loginRequired', 'Please log in first'), 'info');
      callPage('openAuthModal');
      showScreen('articles');
      return;
    }
    callPage('loadMyDraftsScreen');
  }
  if (name === 'articles') {
    const list = doc().getElementById('articles-list');
    if (list && !list.hasAttribute('data-loaded')) {
      callPage('loadArticles');
      if (signedInUser()) {
        callPage('loadMyArticles');
        setShown('btn-my-articles', true);
      }
    }
  }
  refreshIcons();
}

function offlineTabFromState() {
  const entry = win().history.state;
  if (entry && OFFLINE_TABS.includes(entry.offlineTab)) return entry.offlineTab;
  const view = state().localBooksView;
  return LOCAL_VIEW_TABS[view] || 'all-books';
}

/** Reader address for the legacy "/reader/..." routes. */
function readerUrl(slug, page) {
  if (typeof win().buildReaderUrl === 'function') return win().buildReaderUrl(slug, { page, absolute: false });
  let url = '/vlereader/?slug=' + encodeURIComponent(slug);
  if (page !== null && page !== undefined) url += '&page=' + encodeURIComponent(page);
  return url;
}

/** Where the legacy reader routes send the document; replaced in tests. */
export const documentNavigator = {
  replace: (url) => win().location.replace(url),
};

function decodeSegment(segment) {
  try { return decodeURIComponent(segment); } catch { return segment; }
}

function ssrEntityId(entity, segment) {
  const block = doc().getElementById('ssr-landing');
  if (block && block.getAttribute('data-entity') === entity) {
    const id = block.getAttribute('data-entity-id');
    if (id && /^\d+$/.test(id)) return Number(id);
  }
  return segment && /^\d+$/.test(segment) ? Number(segment) : null;
}

function route(path) {
  const segments = path.split('/');
  if (path === '/' || path === '/home' || path === '/index.html') { showScreen('home', false); return; }
  if (path === '/library') { showScreen('library', false); callPage('switchLibraryTab', 'all-books', false); return; }
  if (path.startsWith('/library/authors/page/') || path.startsWith('/library/categories/page/')) {
    showScreen('library', false);
    callPage('switchLibraryTab', path.startsWith('/library/authors/') ? 'authors' : 'categories', false);
    return;
  }
  if (path === '/library/authors' || path === '/library/categories') {
    const tab = path === '/library/authors' ? 'authors' : 'categories';
    showScreen('library', false);
    callPage('switchLibraryTab', tab, false);
    callPage('restoreLibrarySelectionFromHistory', tab);
    return;
  }
  if (path === '/library/recent') { showScreen('library', false); callPage('switchLibraryTab', 'recent-books', false); return; }
  if (path === '/offline') {
    showScreen('offline', false);
    callPage('switchOfflineTab', offlineTabFromState(), false);
    callPage('restoreOfflineSelectionFromHistory');
    return;
  }
  if (path === '/reader') { navigateToPath('/library', true); return; }
  if (path.startsWith('/reader/')) {
    const parts = segments.map(decodeSegment);
    const slug = parts[2];
    if (!slug) { navigateToPath('/library'); return; }
    let page = null;
    const pageAt = parts.indexOf('page', 3);
    if (pageAt > 0 && /^\d+$/.test(parts[pageAt + 1] || '')) page = Number(parts[pageAt + 1]);
    else if (/^\d+$/.test(parts[3] || '')) page = Number(parts[3]);
    documentNavigator.replace(readerUrl(slug, page));
    return;
  }
  if (path === '/search') { showScreen('search', false); callPage('restoreDedicatedSearchFromUrl'); return; }
  if (path.startsWith('/authors/') || path.startsWith('/categories/')) {
    const isAuthor = path.startsWith('/authors/');
    showScreen('library', false);
    callPage('switchLibraryTab', isAuthor ? 'authors' : 'categories', false);
    const id = ssrEntityId(isAuthor ? 'author' : 'category', segments[2]);
    if (Number.isInteger(id)) callPage(isAuthor ? 'selectAuthorById' : 'selectCategoryById', id, '');
    return;
  }
  if (path.startsWith('/articles/')) {
    showScreen('articles', false);
    const match = /^\/articles\/(\d+)/.exec(path);
    if (match && isScreenAvailable('articles')) callPage('openArticle', match[1]);
    return;
  }
  if (path === '/articles') { showScreen('articles', false); return; }
  if (path === '/my-articles' || path === '/my-drafts') { showScreen('my-articles', false); return; }
  if (['/download', '/contact-support', '/reading-lists', '/profile'].includes(path)) { showScreen(path.slice(1), false); return; }
  if (path.startsWith('/books/')) {
    const slug = decodeSegment(segments[2] || '');
    if (!slug) { navigateToPath('/library'); return; }
    showScreen('book', false);
    callPage('loadBookPage', slug);
    return;
  }
  showScreen('home', false);
}

/** Routes a path (it may carry its own query and fragment). */
export function navigateToPath(target, push = true) {
  const { path, search, hash } = splitRoute(target);
  if (push) pushRoute(path, search, hash);
  route(path);
  if (!path.startsWith('/books/')) {
    const block = doc().getElementById('ssr-landing');
    if (block) block.remove();
  }
}

const LIBRARY_TAB_ROUTES = { '/library': 'all-books', '/library/authors': 'authors', '/library/categories': 'categories', '/library/recent': 'recent-books' };
const PRESELECT_SCREENS = {
  '/search': 'search', '/articles': 'articles', '/my-articles': 'my-articles', '/my-drafts': 'my-articles',
  '/contact-support': 'contact-support', '/reading-lists': 'reading-lists', '/profile': 'profile', '/download': 'download',
};

/** Shows the address's screen at boot, before any list has loaded. */
export function preselectScreenFromPath(target) {
  const { path } = splitRoute(target);
  const boot = { deferSignInGuard: true };
  try {
    if (LIBRARY_TAB_ROUTES[path]) {
      const tab = LIBRARY_TAB_ROUTES[path];
      showScreen('library', false, boot);
      callPage('switchLibraryTab', tab, false, true);
      callPage('preselectLibrarySelectionFromHistory', tab);
    } else if (['/authors/', '/library/authors/'].some((p) => path.startsWith(p))) {
      showScreen('library', false, boot);
      callPage('switchLibraryTab', 'authors', false, true);
    } else if (['/categories/', '/library/categories/'].some((p) => path.startsWith(p))) {
      showScreen('library', false, boot);
      callPage('switchLibraryTab', 'categories', false, true);
    } else if (path.startsWith('/articles/')) {
      showScreen('articles', false, boot);
    } else if (path === '/offline') {
      callPage('preselectOfflineFromHistory');
    } else if (PRESELECT_SCREENS[path]) {
      showScreen(PRESELECT_SCREENS[path], false, boot);
    } else if (path.startsWith('/books/')) {
      showScreen('book', false, boot);
      // The book is asked for now, not after the library's lists have loaded.
      const slug = decodeSegment(path.split('/')[2] || '');
      if (slug) callPage('loadBookPage', slug);
    } else if (!isScreenAvailable('home')) {
      showScreen('library', false, boot);
      callPage('switchLibraryTab', 'all-books', false, true);
    }
  } catch (err) {
    console.warn('preselectScreenFromPath failed:', err);
  }
  const root = doc().documentElement;
  root.removeAttribute('data-boot-screen');
  root.removeAttribute('data-boot-tab');
}

function interceptableHref(anchor) {
  if (anchor.hasAttribute('download') || anchor.hasAttribute('target')) return null;
  const rel = (anchor.getAttribute('rel') || '').toLowerCase();
  if (rel.split(/\s+/).includes('external')) return null;
  const href = anchor.getAttribute('href') || '';
  if (!href.startsWith('/')) return null;
  if (href.startsWith('/api') || href.startsWith('/download/') || href.startsWith('/downloads/')) return null;
  return href;
}

function onDocumentClick(event) {
  if (event.defaultPrevented || event.button !== 0) return;
  if (event.metaKey || event.ctrlKey || event.shiftKey || event.altKey) return;
  const anchor = event.target && typeof event.target.closest === 'function' ? event.target.closest('a') : null;
  if (!anchor) return;
  const href = interceptableHref(anchor);
  if (!href) return;
  event.preventDefault();
  navigateToPath(anchor.getAttribute('data-route') || href);
}

let routerInstalled = false;

export function installRouterListeners() {
  if (routerInstalled) return;
  routerInstalled = true;
  win().addEventListener('popstate', () => navigateToPath(currentPath(), false));
  doc().addEventListener('click', onDocumentClick);
}
