import { test, beforeEach, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import {
  t, tCount, setLanguage, translatePage, loadLocale, formatDate, getCurrentLanguage, I18n,
  useLanguageStore, resetI18nForTests, startI18n, publishI18n, SUPPORTED_LANGS,
} from '../../../src/shared/i18n.js';
import { StubElement, installDom, installLocaleFetch, memoryStore } from './dom-stub.mjs';

const LOCALES = {
  ar: { 'author.bookCount': '{{count}} كتاب', 'nav.library': 'المكتبة', 'only.arabic': 'نص عربي', 'multi.vars': '{{saved}} من {{total}}' },
  en: { 'author.bookCount': '{{count}} books', 'nav.library': 'Library', 'only.arabic': '', 'multi.vars': '{{saved}} of {{total}}' },
  ur: { 'author.bookCount': '{{count}} کتابیں', 'nav.library': 'لائبریری', 'only.arabic': '' },
};

let dom;
let net;
let store;
const warnings = [];
const originalWarn = console.warn;

beforeEach(() => {
  resetI18nForTests();
  dom = installDom();
  net = installLocaleFetch(LOCALES);
  store = memoryStore();
  useLanguageStore(store);
  warnings.length = 0;
  console.warn = (...args) => warnings.push(args);
});

afterEach(() => {
  console.warn = originalWarn;
  net.restore();
  dom.restore();
});

test('t looks up the current language, then Arabic, then the key', async () => {
  await translatePage('en');
  const cases = [
    ['nav.library', undefined, 'Library'],
    ['only.arabic', undefined, 'نص عربي'], // empty English text counts as missing
    ['no.such.key', undefined, 'no.such.key'],
    ['author.bookCount', { count: 12 }, '12 books'],
    ['author.bookCount', undefined, '{{count}} books'],
    ['author.bookCount', { other: 1 }, '{{count}} books'], // missing variable stays verbatim
    ['multi.vars', { saved: 0, total: 3 }, '0 of 3'],
    ['multi.vars', { saved: 2 }, '2 of {{total}}'],
    ['author.bookCount', { count: 'toString' }, 'toString books'],
    ['multi.vars', Object.create({ saved: 'inherited' }), '{{saved}} of {{total}}'],
  ];
  for (const [key, vars, expected] of cases) assert.equal(t(key, vars), expected, `${key} ${JSON.stringify(vars)}`);
});

test('the language comes from ui_lang when supported, else the platform default', () => {
  const cases = [
    [{ ui_lang: 'ur' }, 'desktop', 'ur'],
    [{ ui_lang: 'fr' }, 'desktop', 'en'],
    [{}, 'desktop', 'en'],
    [{}, 'web', 'en'],
    [{}, 'mobile', 'ar'],
  ];
  for (const [stored, platform, expected] of cases) {
    resetI18nForTests();
    dom.restore();
    dom = installDom([], { platform });
    useLanguageStore(memoryStore(stored));
    assert.equal(getCurrentLanguage(), expected, `${JSON.stringify(stored)} on ${platform}`);
  }
});

test('each locale file is fetched once; a failed file becomes an empty table without retry', async () => {
  net.restore();
  net = installLocaleFetch({ ar: LOCALES.ar, en: '{ not json' });
  await Promise.all([translatePage('en'), translatePage('en')]);
  await loadLocale('en');
  assert.deepEqual(net.calls.sort(), ['/locales/ar.json', '/locales/en.json']);
  assert.equal(warnings.length, 1);
  assert.equal(warnings[0][0], '[i18n] Failed to load locale');
  assert.equal(warnings[0][1], 'en');
  assert.equal(t('nav.library'), 'المكتبة'); // falls back to Arabic
  await loadLocale('ur'); // a 404 also counts as a failure
  assert.equal(warnings.length, 2);
});

test('without the Arabic file a key missing in the current language shows as the key', async () => {
  net.restore();
  net = installLocaleFetch({ en: LOCALES.en });
  await translatePage('en');
  assert.equal(t('only.arabic'), 'only.arabic');
  assert.equal(t('nav.library'), 'Library');
});

test('setLanguage switches, stores, translates and announces; an unsupported value does nothing', async () => {
  const label = new StubElement({ 'data-i18n': 'nav.library' }, 'Library');
  const input = new StubElement({ 'data-i18n-placeholder': 'nav.library', 'data-i18n-title': 'author.bookCount', 'data-i18n-aria': 'nav.library' });
  const urButton = new StubElement({ class: 'lang-btn', 'data-lang': 'ur' });
  const enButton = new StubElement({ class: 'lang-btn active', 'data-lang': 'en' });
  dom.restore();
  dom = installDom([label, input, urButton, enButton]);
  await translatePage('en');

  await setLanguage('fr');
  assert.equal(getCurrentLanguage(), 'en');
  assert.equal(dom.events.length, 0);
  assert.equal(store.values.has('ui_lang'), false);

  await setLanguage('ur');
  assert.equal(getCurrentLanguage(), 'ur');
  assert.equal(store.values.get('ui_lang'), 'ur');
  assert.equal(dom.root.getAttribute('lang'), 'ur');
  assert.equal(dom.root.getAttribute('dir'), 'rtl');
  assert.equal(label.textContent, 'لائبریری');
  assert.equal(input.getAttribute('placeholder'), 'لائبریری');
  assert.equal(input.getAttribute('title'), '{{count}} کتابیں');
  assert.equal(input.getAttribute('aria-label'), 'لائبریری');
  assert.ok(urButton.classList.contains('active'));
  assert.ok(!enButton.classList.contains('active'));
  assert.equal(dom.events.length, 1);
  assert.equal(dom.events[0].type, 'languagechange');
  assert.deepEqual(dom.events[0].detail, { lang: 'ur' });

  await setLanguage('en');
  assert.equal(dom.root.getAttribute('dir'), 'ltr');
  assert.equal(label.textContent, 'Library');
});

test('the markup pass shows a key missing everywhere as the key, and a sub-tree pass leaves the root attributes alone', async () => {
  const missing = new StubElement({ 'data-i18n': 'nowhere.key' }, 'Markup text');
  const empty = new StubElement({ 'data-i18n': '' }, 'Keep me');
  const section = new StubElement({ 'data-i18n-title': 'nav.library' }, '', [missing, empty]);
  dom.restore();
  dom = installDom([section]);
  await translatePage('ar', section);
  assert.equal(dom.root.getAttribute('lang'), 'en'); // only a document pass sets lang/dir
  assert.equal(section.getAttribute('title'), 'المكتبة'); // the root itself is translated
  assert.equal(missing.textContent, 'nowhere.key');
  assert.equal(empty.textContent, 'Keep me');
  I18n.init();
  assert.equal(dom.root.getAttribute('lang'), 'ar');
  assert.equal(dom.root.getAttribute('dir'), 'rtl');
});

test('startI18n runs the first pass on DOMContentLoaded with the stored language', async () => {
  dom.restore();
  const label = new StubElement({ 'data-i18n': 'nav.library' }, 'x');
  dom = installDom([label], { readyState: 'loading' });
  useLanguageStore(memoryStore({ ui_lang: 'ar' }));
  startI18n();
  assert.equal(net.calls.length, 0);
  dom.fire('DOMContentLoaded');
  await new Promise((resolve) => setTimeout(resolve, 10));
  assert.equal(label.textContent, 'المكتبة');
  assert.equal(dom.root.getAttribute('dir'), 'rtl');
});

test('publishI18n exposes the page globals', () => {
  const target = {};
  publishI18n(target);
  assert.equal(target.t, t);
  assert.equal(target.setLanguage, setLanguage);
  assert.equal(target.I18n, I18n);
  assert.deepEqual(target.SUPPORTED_LANGS, ['ar', 'ur', 'en']);
  assert.equal(target.formatDate, formatDate);
  assert.ok(Object.isFrozen(SUPPORTED_LANGS));
});

test('formatDate gives the long form per language and never throws', () => {
  assert.equal(formatDate('2024-03-05', 'en'), 'March 5, 2024');
  assert.equal(formatDate('2024-03-05T12:00:00Z', 'en'), 'March 5, 2024');
  assert.equal(formatDate(new Date(Date.UTC(2024, 2, 5, 12)), 'en'), 'March 5, 2024');
  assert.match(formatDate('2024-03-05', 'ur'), /2024/);
  assert.match(formatDate('2024-03-05', 'ur'), /مارچ/);
  assert.notEqual(formatDate('2024-03-05'), ''); // Arabic is the default language
  assert.equal(formatDate('2024-03-05', 'fr'), 'March 5, 2024'); // other languages use en-US
  for (const bad of ['', null, undefined, 'not a date', NaN, {}]) assert.equal(formatDate(bad, 'en'), '', String(bad));
});

test('formatDate falls back to the ISO day when the locale cannot be formatted', () => {
  const original = Date.prototype.toLocaleDateString;
  Date.prototype.toLocaleDateString = () => { throw new RangeError('no locale data'); };
  try {
    assert.equal(formatDate('2024-03-05T12:00:00Z', 'ar'), '2024-03-05');
  } finally {
    Date.prototype.toLocaleDateString = original;
  }
});

test('counts take the plural form of the current language, else the general text', async () => {
  const locales = Object.fromEntries(['ar', 'ur', 'en'].map((lang) => [lang,
    JSON.parse(fs.readFileSync(new URL(`../../../public/locales/${lang}.json`, import.meta.url), 'utf8'))]));
  net.restore();
  net = installLocaleFetch(locales);
  const cases = [
    // language, count, expected text
    ['en', 0, '0 books'], ['en', 1, '1 book'], ['en', 2, '2 books'], ['en', 11, '11 books'], ['en', 100, '100 books'],
    ['ur', 1, '1 کتاب'], ['ur', 2, '2 کتابیں'], ['ur', 100, '100 کتابیں'],
    ['ar', 1, 'كتاب واحد (1)'], ['ar', 2, 'كتابان (2)'], ['ar', 3, '3 كتب'], ['ar', 10, '3 كتب'.replace('3', '10')],
    ['ar', 11, '11 كتابًا'], ['ar', 99, '99 كتابًا'], ['ar', 100, '100 كتاب'], ['ar', 0, '0 كتاب'],
  ];
  for (const [lang, count, expected] of cases) {
    await translatePage(lang);
    assert.equal(tCount('books.totalCount', count), expected, `${lang} ${count}`);
  }
  // A formatted count keeps its form: the category comes from the number.
  await translatePage('en');
  assert.equal(tCount('books.totalCount', 1234, { count: '1,234+' }), '1,234+ books');
  assert.equal(tCount('books.allShown', 1), '— The only book (1) is shown —');
  // A key without plural forms falls back to its own text.
  assert.equal(tCount('author.bookCount', 1), '1 books');
});
