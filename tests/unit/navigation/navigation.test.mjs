// The route table of navigateToPath and preselectScreenFromPath against a
// minimal document: which screen is shown and which features are called.
import { test, beforeEach, mock } from 'node:test';
import assert from 'node:assert/strict';

globalThis.__SAFHAR_PLATFORM__ = 'desktop';

class FakeElement {
  constructor(id, classes = []) {
    this.id = id;
    this.attrs = {};
    this.style = {};
    const set = new Set(classes);
    this.classList = {
      add: (c) => set.add(c), remove: (c) => set.delete(c), contains: (c) => set.has(c),
      replace: (a, b) => { set.delete(a); set.add(b); },
      toggle: (c, on) => { const want = on ?? !set.has(c); if (want) set.add(c); else set.delete(c); return want; },
    };
  }
  getAttribute(k) { return k in this.attrs ? this.attrs[k] : null; }
  setAttribute(k, v) { this.attrs[k] = String(v); }
  hasAttribute(k) { return k in this.attrs; }
  removeAttribute(k) { delete this.attrs[k]; }
  remove() { this.removed = true; delete elements[this.id]; }
  appendChild(child) { (this.children ||= []).push(child); if (child.id) elements[child.id] = child; return child; }
  replaceChildren() { this.children = []; }
}

const SCREENS = ['home', 'library', 'search', 'book', 'reading-lists', 'profile', 'articles', 'my-drafts', 'author-profile'];
let elements;
let calls;
let pushed;
let replaced;
const root = new FakeElement('html');

function resetPage() {
  elements = {};
  for (const s of SCREENS) elements['screen-' + s] = new FakeElement('screen-' + s, ['screen']);
  for (const id of ['library-tabs-bar', 'search-filter-panel', 'offline-tabs-bar', 'articles-list']) elements[id] = new FakeElement(id);
  calls = [];
  pushed = [];
  replaced = [];
  const spy = (name) => (...args) => { calls.push([name, ...args]); };
  globalThis.window = {
    AppState: { currentScreen: 'home' },
    history: { state: null, pushState: (s, t, url) => pushed.push(url) },
    location: { pathname: '/', search: '' },
    getComputedStyle: () => ({ display: 'none' }),
  };
  for (const name of ['switchLibraryTab', 'restoreLibrarySelectionFromHistory', 'switchOfflineTab', 'restoreOfflineSelectionFromHistory',
    'restoreDedicatedSearchFromUrl', 'selectAuthorById', 'selectCategoryById', 'openArticle', 'loadBookPage', 'loadArticles',
    'preselectLibrarySelectionFromHistory', 'preselectOfflineFromHistory', 'openAuthModal', 'initReadingListsScreen']) {
    globalThis.window[name] = spy(name);
  }
  globalThis.document = {
    documentElement: root,
    body: new FakeElement('body'),
    createElement: () => new FakeElement(''),
    getElementById: (id) => elements[id] || null,
    querySelector: () => null,
    querySelectorAll: (sel) => (sel === '.screen' ? SCREENS.map((s) => elements['screen-' + s]) : []),
  };
}

resetPage();
const nav = await import('../../../src/app/navigation.js');
nav.documentNavigator.replace = (url) => replaced.push(url);

beforeEach(resetPage);

const activeScreens = () => SCREENS.filter((s) => elements['screen-' + s].classList.contains('active'));

test('navigateToPath route table', () => {
  const cases = [
    ['/', 'library', [], ['/?route=%2F']],
    ['/library', 'library', [['switchLibraryTab', 'all-books', false]]],
    ['/library/authors', 'library', [['switchLibraryTab', 'authors', false], ['restoreLibrarySelectionFromHistory', 'authors']]],
    ['/library/categories/page/3', 'library', [['switchLibraryTab', 'categories', false]]],
    ['/library/recent', 'library', [['switchLibraryTab', 'recent-books', false]]],
    ['/offline', 'library', [['switchOfflineTab', 'all-books', false], ['restoreOfflineSelectionFromHistory']]],
    ['/search?q=x', 'search', [['restoreDedicatedSearchFromUrl']], ['/?route=%2Fsearch&q=x']],
    ['/authors/57', 'library', [['switchLibraryTab', 'authors', false], ['selectAuthorById', 57, '']]],
    ['/authors/ibn-x', 'library', [['switchLibraryTab', 'authors', false]]],
    ['/categories/4', 'library', [['switchLibraryTab', 'categories', false], ['selectCategoryById', 4, '']]],
    ['/articles/12-title', 'articles', [['loadArticles'], ['openArticle', '12']]],
    ['/articles', 'articles', [['loadArticles']]],
    ['/books/%D8%B5%D8%AD%D9%8A%D8%AD', 'book', [['loadBookPage', 'صحيح']]],
    ['/download', 'library', []],
    ['/no/such/route', 'library', []],
  ];
  for (const [path, screen, expectedCalls, expectedPush] of cases) {
    resetPage();
    nav.navigateToPath(path);
    assert.deepEqual(activeScreens(), [screen === 'offline' ? 'library' : screen], path);
    assert.deepEqual(calls, expectedCalls, path);
    if (expectedPush) assert.deepEqual(pushed, expectedPush, path);
  }
});

test('the offline tab comes from the history entry, else the local view', () => {
  window.history.state = { offlineTab: 'authors' };
  nav.navigateToPath('/offline', false);
  assert.deepEqual(calls[0], ['switchOfflineTab', 'authors', false]);
  resetPage();
  window.AppState.localBooksView = 'recent';
  nav.navigateToPath('/offline', false);
  assert.deepEqual(calls[0], ['switchOfflineTab', 'recent-books', false]);
  assert.equal(window.AppState.currentScreen, 'offline');
  assert.equal(elements['offline-tabs-bar'].style.display, '');
  assert.equal(elements['library-tabs-bar'].style.display, 'none');
});

test('the ssr-landing block names the entity and is removed outside book routes', () => {
  elements['ssr-landing'] = new FakeElement('ssr-landing');
  elements['ssr-landing'].setAttribute('data-entity', 'author');
  elements['ssr-landing'].setAttribute('data-entity-id', '99');
  nav.navigateToPath('/authors/some-slug', false);
  assert.deepEqual(calls.at(-1), ['selectAuthorById', 99, '']);
  assert.equal(elements['ssr-landing'], undefined);
  resetPage();
  const block = new FakeElement('ssr-landing');
  elements['ssr-landing'] = block;
  nav.navigateToPath('/books/x', false);
  assert.equal(block.removed, undefined);
});

test('reader routes', () => {
  const cases = [
    ['/reader/abc/page/12', ['/vlereader/?slug=abc&page=12']],
    ['/reader/abc/7', ['/vlereader/?slug=abc&page=7']],
    ['/reader/%D8%A7/x', ['/vlereader/?slug=%D8%A7']],
  ];
  for (const [path, expected] of cases) {
    resetPage();
    nav.navigateToPath(path, false);
    assert.deepEqual(replaced, expected, path);
  }
  resetPage();
  nav.navigateToPath('/reader', false);
  assert.deepEqual(pushed, ['/?route=%2Flibrary']);
  assert.deepEqual(activeScreens(), ['library']);
});

test('showScreen replaces home and guards screens that need a user', (t) => {
  mock.timers.enable({ apis: ['setTimeout'] });
  t.after(() => { mock.timers.tick(5000); mock.timers.reset(); });
  nav.showScreen('home');
  assert.deepEqual(pushed, ['/?route=%2Flibrary']);
  assert.equal(window.AppState.currentScreen, 'library');
  resetPage();
  nav.showScreen('my-drafts');
  assert.deepEqual(pushed, ['/?route=%2Fmy-articles', '/?route=%2Farticles']);
  assert.deepEqual(activeScreens(), ['articles']);
  assert.deepEqual(calls.map((c) => c[0]), ['openAuthModal', 'loadArticles']);
  assert.equal(elements['global-toast-container'].children[0].textContent, 'Please log in first');
  resetPage();
  window.AppState.currentUser = { id: 1 };
  nav.showScreen('reading-lists', false);
  assert.deepEqual(activeScreens(), ['reading-lists']);
  assert.deepEqual(calls, [['initReadingListsScreen']]);
});

test('preselection shows the screen, defers the sign-in guard and clears the boot marks', () => {
  const cases = [
    ['/library/authors', 'library', [['switchLibraryTab', 'authors', false, true], ['preselectLibrarySelectionFromHistory', 'authors']]],
    ['/authors/57', 'library', [['switchLibraryTab', 'authors', false, true]]],
    ['/library/categories/8', 'library', [['switchLibraryTab', 'categories', false, true]]],
    ['/reading-lists', 'reading-lists', []],
    ['/my-drafts', 'my-drafts', []],
    ['/books/x', 'book', [['loadBookPage', 'x']]],
    ['/', 'library', [['switchLibraryTab', 'all-books', false, true]]],
    ['/offline', 'home', [['preselectOfflineFromHistory']]],
  ];
  for (const [path, screen, expectedCalls] of cases) {
    resetPage();
    elements['screen-home'].classList.add('active');
    root.setAttribute('data-boot-screen', 'x');
    root.setAttribute('data-boot-tab', 'y');
    nav.preselectScreenFromPath(path);
    assert.deepEqual(activeScreens(), [screen], path);
    assert.deepEqual(calls, expectedCalls, path);
    assert.deepEqual(pushed, [], path);
    assert.equal(root.hasAttribute('data-boot-screen') || root.hasAttribute('data-boot-tab'), false, path);
  }
});
