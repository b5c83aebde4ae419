// Runs the entry document's two head scripts (storage shim and boot state) in
// a sandbox with a minimal document, the way the web view runs them.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import vm from 'node:vm';

const html = fs.readFileSync(new URL('../../../public/index.html', import.meta.url), 'utf8');
const head = html.slice(0, html.indexOf('</head>'));
const headScripts = [...head.matchAll(/<script>([\s\S]*?)<\/script>/g)].map((m) => m[1]);

function fakeLocalStorage(entries = {}) {
  const map = new Map(Object.entries(entries));
  return {
    getItem: (k) => (map.has(k) ? map.get(k) : null),
    setItem: (k, v) => { map.set(k, String(v)); },
    removeItem: (k) => { map.delete(k); },
    clear: () => map.clear(),
  };
}

function boot({ url = '/', stored = {}, historyState = null, storage, platformAttr = 'desktop', extraGlobals = {} } = {}) {
  const attrs = { lang: 'en', dir: 'ltr', 'data-theme': 'light' };
  if (platformAttr !== null) attrs['data-platform'] = platformAttr;
  const meta = { content: '#F6F4EF', setAttribute(k, v) { this[k] = v; } };
  const parsed = new URL(url, 'http://127.0.0.1:9000');
  const window = {
    location: { pathname: parsed.pathname, search: parsed.search },
    history: { state: historyState },
    URLSearchParams,
    document: {
      documentElement: {
        getAttribute: (k) => (k in attrs ? attrs[k] : null),
        setAttribute: (k, v) => { attrs[k] = String(v); },
      },
      querySelector: (sel) => (sel === 'meta[name="theme-color"]' ? meta : null),
    },
    ...extraGlobals,
  };
  window.window = window;
  if (storage !== undefined) Object.defineProperty(window, 'localStorage', { get: storage });
  else window.localStorage = fakeLocalStorage(stored);
  const context = vm.createContext(window);
  for (const source of headScripts) vm.runInContext(source, context);
  return { attrs, meta, window };
}

test('the head holds the storage shim and the boot-state script, in that order', () => {
  assert.equal(headScripts.length, 2);
  assert.match(headScripts[0], /safeStorage/);
  assert.match(headScripts[1], /data-boot-screen/);
});

test('a fresh installation paints light, English, left to right, the library', () => {
  const { attrs, meta } = boot();
  assert.equal(attrs['data-theme'], 'light');
  assert.equal(meta.content, '#F6F4EF');
  assert.equal(attrs.lang, 'en');
  assert.equal(attrs.dir, 'ltr');
  assert.equal(attrs['data-boot-screen'], 'library');
  assert.equal(attrs['data-boot-tab'], undefined);
});

test('stored theme and language', () => {
  const cases = [
    [{ lib_theme: 'sepia', ui_lang: 'fr' }, 'light', '#F6F4EF', 'en', 'ltr'],
    [{ lib_theme: 'dark', ui_lang: 'ur' }, 'dark', '#1C1B19', 'ur', 'rtl'],
    [{ lib_theme: 'purple', ui_lang: 'ar' }, 'light', '#F6F4EF', 'ar', 'rtl'],
  ];
  for (const [stored, theme, color, lang, dir] of cases) {
    const { attrs, meta } = boot({ stored });
    assert.deepEqual([attrs['data-theme'], meta.content, attrs.lang, attrs.dir], [theme, color, lang, dir], JSON.stringify(stored));
  }
  assert.equal(boot({ platformAttr: 'mobile' }).attrs.lang, 'ar', 'the mobile build defaults to Arabic');
});

test('boot screen and tab of the address', () => {
  const cases = [
    ['/', 'library', undefined],
    ['/library', 'library', undefined],
    ['/?route=%2Flibrary%2Fauthors', 'library', 'authors'],
    ['/?route=/library/categories', 'library', 'categories'],
    ['/?route=%2Flibrary%2Frecent', 'library', 'recent-books'],
    ['/?route=%2Flibrary%2Fauthors%2F12', 'library', 'authors'],
    ['/?route=%2Fauthors%2F57', 'library', 'authors'],
    ['/?route=%2Fcategories%2F3', 'library', 'categories'],
    ['/?route=%2Foffline', 'library', 'offline'],
    ['/?route=%2Freader%2Fabc', 'reader', undefined],
    ['/?route=%2Freader', 'reader', undefined],
    ['/?pdf=https%3A%2F%2Fx%2Fa.pdf', 'reader', undefined],
    ['/?route=%2Fbooks%2Fsahih', 'book', undefined],
    ['/?route=%2Farticles%2F9', 'articles', undefined],
    ['/?route=%2Farticles', 'articles', undefined],
    ['/?route=%2Fmy-articles', 'my-drafts', undefined],
    ['/?route=%2Fmy-drafts', 'my-drafts', undefined],
    ['/?route=%2Fsearch&q=x', 'search', undefined],
    ['/?route=%2Freading-lists', 'reading-lists', undefined],
    ['/?route=%2Fprofile', 'profile', undefined],
    ['/?route=%2Fdownload', 'library', undefined],
    ['/?route=library', 'library', undefined],
    ['/books/abc', 'book', undefined],
  ];
  for (const [url, screen, tab] of cases) {
    const { attrs } = boot({ url });
    assert.equal(attrs['data-boot-screen'], screen, url);
    assert.equal(attrs['data-boot-tab'], tab, url);
  }
});

test('a history entry that selected the tab marks the detail view', () => {
  const detail = boot({ url: '/?route=%2Flibrary%2Fauthors', historyState: { librarySelection: { tab: 'authors' } } });
  assert.equal(detail.attrs['data-boot-tab'], 'authors detail');
  const other = boot({ url: '/?route=%2Flibrary%2Fauthors', historyState: { librarySelection: { tab: 'categories' } } });
  assert.equal(other.attrs['data-boot-tab'], 'authors');
});

test('platform is sniffed only when the markup has none', () => {
  assert.equal(boot({ platformAttr: null, extraGlobals: { __SAFHAR__: {} } }).attrs['data-platform'], 'desktop');
  assert.equal(boot({ platformAttr: null }).attrs['data-platform'], 'web');
  assert.equal(boot({ platformAttr: 'desktop', extraGlobals: {} }).attrs['data-platform'], 'desktop');
});

test('unavailable local storage: defaults painted and the shim keeps values in memory', () => {
  const { attrs, window } = boot({ storage: () => { throw new Error('SecurityError'); } });
  assert.equal(attrs['data-theme'], 'light');
  assert.equal(attrs.lang, 'en');
  window.safeStorage.setItem('ui_lang', 'ur');
  assert.equal(window.safeStorage.getItem('ui_lang'), 'ur');
  window.safeStorage.removeItem('ui_lang');
  assert.equal(window.safeStorage.getItem('ui_lang'), null);
});

test('the shim answers from the seed only when storage holds nothing', () => {
  const { window } = boot({ stored: { ui_lang: 'ar' }, extraGlobals: { __SAFHAR_STATE__: { ui_lang: 'ur', lib_theme: 'dark', n: 3 } } });
  assert.equal(window.safeStorage.getItem('ui_lang'), 'ar');
  assert.equal(window.safeStorage.getItem('lib_theme'), 'dark');
  assert.equal(window.safeStorage.getItem('n'), '3');
});
