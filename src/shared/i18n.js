// The page's translation module: the current language, the locale tables,
// `t` lookups, the markup translation pass and language switching.
//
// The static markup has already been translated once by the generated
// /i18n-boot.js before the first paint; this module loads the full locale
// files after parsing, translates the markup again and serves every later
// lookup. Both stages pick the same language so the page never flips.

export const SUPPORTED_LANGS = Object.freeze(['ar', 'ur', 'en']);

const STORAGE_KEY = 'ui_lang';
const FALLBACK_LANG = 'ar';
const LOG_PREFIX = '[i18n]';

// Applied in this order, both here and in the boot script.
export const TRANSLATION_ATTRIBUTES = Object.freeze([
  { attribute: 'data-i18n', apply: (el, text) => { el.textContent = text; } },
  { attribute: 'data-i18n-placeholder', apply: (el, text) => el.setAttribute('placeholder', text) },
  { attribute: 'data-i18n-title', apply: (el, text) => el.setAttribute('title', text) },
  { attribute: 'data-i18n-aria', apply: (el, text) => el.setAttribute('aria-label', text) },
]);

const PLACEHOLDER = /\{\{\s*([A-Za-z_$][\w$]*)\s*\}\}/g;
const DATE_ONLY = /^\d{4}-\d{2}-\d{2}$/;
const DATE_LOCALES = { ar: 'ar-SA', ur: 'ur-PK' };

/** Tables loaded so far, language → { key: text }; a failed load holds {}. */
const tables = new Map();
/** In-flight or finished loads, so a file is fetched once per page life. */
const loads = new Map();

let currentLang = null;
let languageStore = null;

function pageWindow() {
  return typeof window !== 'undefined' ? window : undefined;
}

function pageDocument() {
  return typeof document !== 'undefined' ? document : undefined;
}

export function isSupportedLang(lang) {
  return typeof lang === 'string' && SUPPORTED_LANGS.includes(lang);
}

export function directionOf(lang) {
  return lang === 'en' ? 'ltr' : 'rtl';
}

/** The mobile shell defaults to Arabic; the desktop and web builds to English. */
export function defaultLanguage(platform) {
  return platform === 'mobile' ? 'ar' : 'en';
}

// Same rule as the head boot script: the platform tag on the root element.
function platformDefault() {
  const doc = pageDocument();
  const platform = doc && doc.documentElement && doc.documentElement.getAttribute('data-platform');
  return defaultLanguage(platform);
}

/**
 * Where `ui_lang` lives: the state store when it is up, else the storage shim,
 * else local storage. The store is backed by local storage, so the boot
 * scripts and the reader page see the same value.
 */
function resolveStore() {
  if (languageStore) return languageStore;
  const win = pageWindow();
  const stateStore = win && win.SafharStateStore;
  if (stateStore && typeof stateStore.get === 'function' && typeof stateStore.set === 'function') {
    return { get: (k) => stateStore.get(k, null), set: (k, v) => stateStore.set(k, v) };
  }
  const storage = (win && win.safeStorage) || (typeof localStorage !== 'undefined' ? localStorage : null);
  if (storage) return { get: (k) => storage.getItem(k), set: (k, v) => storage.setItem(k, v) };
  return { get: () => null, set: () => {} };
}

/** Lets the application hand over its state store (or a test its own). */
export function useLanguageStore(store) {
  languageStore = store || null;
}

function readStoredLang() {
  try {
    return resolveStore().get(STORAGE_KEY);
  } catch {
    return null;
  }
}

function storeLang(lang) {
  try {
    resolveStore().set(STORAGE_KEY, lang);
  } catch (err) {
    console.warn(LOG_PREFIX, 'could not store the language', err);
  }
}

/** The stored language when supported, else the platform default. */
export function initialLanguage() {
  const stored = readStoredLang();
  return isSupportedLang(stored) ? stored : platformDefault();
}

export function getCurrentLanguage() {
  if (!currentLang) currentLang = initialLanguage();
  return currentLang;
}

function textOf(lang, key) {
  const table = tables.get(lang);
  const text = table ? table[key] : undefined;
  return typeof text === 'string' && text !== '' ? text : null;
}

function interpolate(text, variables) {
  if (!variables || typeof variables !== 'object') return text;
  return text.replace(PLACEHOLDER, (whole, name) => (
    Object.prototype.hasOwnProperty.call(variables, name) ? String(variables[name]) : whole
  ));
}

/**
 * The text of `key` in the current language, else in Arabic, else the key
 * itself. An empty text counts as missing. With `variables`, each `{{name}}`
 * that names one of its properties is replaced; the others stay as written.
 */
export function t(key, variables) {
  const text = textOf(getCurrentLanguage(), key) ?? textOf(FALLBACK_LANG, key) ?? String(key);
  return interpolate(text, variables);
}

/** The plural category of `count` in `lang` ("zero", "one", "two", "few", "many" or "other"). */
export function pluralCategory(count, lang = getCurrentLanguage()) {
  try {
    return new Intl.PluralRules(lang).select(Number(count));
  } catch {
    return 'other';
  }
}

/**
 * A text that counts something: the form `key.<category>` of the current
 * language when it has one, else `key` itself, which holds the general
 * ("other") form. `count` goes into `{{count}}` unless `variables` sets it
 * (a formatted "1,234+" for instance); the category comes from the number.
 */
export function tCount(key, count, variables) {
  const lang = getCurrentLanguage();
  const vars = { count, ...(variables || {}) };
  const text = textOf(lang, `${key}.${pluralCategory(count, lang)}`) ?? textOf(lang, key)
    ?? textOf(FALLBACK_LANG, key) ?? String(key);
  return interpolate(text, vars);
}

async function fetchLocale(lang) {
  try {
    const response = await fetch(`/locales/${lang}.json`);
    if (!response.ok) throw new Error(`HTTP ${response.status}`);
    const table = await response.json();
    if (!table || typeof table !== 'object' || Array.isArray(table)) throw new Error('not a flat object');
    tables.set(lang, table);
  } catch (err) {
    console.warn(`${LOG_PREFIX} Failed to load locale`, lang, err);
    // An empty table stops any retry until the page reloads; lookups fall back.
    tables.set(lang, {});
  }
  return tables.get(lang);
}

/** Loads a locale file at most once per page life; never rejects. */
export function loadLocale(lang) {
  if (!isSupportedLang(lang)) return Promise.resolve({});
  if (!loads.has(lang)) loads.set(lang, fetchLocale(lang));
  return loads.get(lang);
}

function applyDocumentLanguage(lang) {
  const doc = pageDocument();
  const root = doc && doc.documentElement;
  if (!root) return;
  root.setAttribute('lang', lang);
  root.setAttribute('dir', directionOf(lang));
}

function markLanguageButtons(lang) {
  const doc = pageDocument();
  if (!doc || typeof doc.querySelectorAll !== 'function') return;
  for (const button of doc.querySelectorAll('.lang-btn')) {
    button.classList.toggle('active', button.getAttribute('data-lang') === lang);
  }
}

function elementsWith(root, attribute) {
  const found = Array.from(root.querySelectorAll(`[${attribute}]`));
  if (typeof root.hasAttribute === 'function' && root.hasAttribute(attribute)) found.unshift(root);
  return found;
}

export const I18n = {
  /** Translates the four markup attributes under `root` (default: the document). */
  init(root) {
    const doc = pageDocument();
    const scope = root || doc;
    if (!scope || typeof scope.querySelectorAll !== 'function') return;
    const lang = getCurrentLanguage();
    if (scope === doc) applyDocumentLanguage(lang);
    markLanguageButtons(lang);
    for (const { attribute, apply } of TRANSLATION_ATTRIBUTES) {
      for (const el of elementsWith(scope, attribute)) {
        const key = el.getAttribute(attribute);
        if (key) apply(el, t(key));
      }
    }
  },
};

/**
 * Makes `lang` current (without storing it), loads the Arabic file and the
 * file of `lang`, and translates `root`.
 */
export async function translatePage(lang = getCurrentLanguage(), root) {
  if (isSupportedLang(lang)) currentLang = lang;
  const current = getCurrentLanguage();
  await Promise.all([loadLocale(FALLBACK_LANG), loadLocale(current)]);
  I18n.init(root);
}

const beforeChange = new Set();

/**
 * Registers `fn` to run just before the document takes a new language, while
 * the page is still laid out in the old one (to note what the reader looks at).
 * @returns {() => void} removes it
 */
export function onBeforeLanguageChange(fn) {
  beforeChange.add(fn);
  return () => beforeChange.delete(fn);
}

/** Switches the interface language; an unsupported value does nothing. */
export async function setLanguage(lang) {
  if (!isSupportedLang(lang)) return;
  for (const fn of beforeChange) {
    try { fn(lang); } catch (err) { console.warn(LOG_PREFIX, 'before-change listener failed:', err); }
  }
  currentLang = lang;
  storeLang(lang);
  applyDocumentLanguage(lang);
  await translatePage(lang);
  markLanguageButtons(lang);
  const win = pageWindow();
  if (win && typeof win.dispatchEvent === 'function' && typeof CustomEvent === 'function') {
    win.dispatchEvent(new CustomEvent('languagechange', { detail: { lang } }));
  }
}

function toDate(value) {
  if (value === null || value === undefined || value === '') return null;
  const date = value instanceof Date ? new Date(value.getTime()) : new Date(value);
  return Number.isNaN(date.getTime()) ? null : date;
}

/**
 * Long date in the language's form ("March 5, 2024"); '' for an empty or
 * invalid value; the ISO day when the locale cannot be formatted. Never throws.
 */
export function formatDate(value, lang = 'ar') {
  try {
    const date = toDate(value);
    if (!date) return '';
    const options = { year: 'numeric', month: 'long', day: 'numeric' };
    // A bare "YYYY-MM-DD" is midnight UTC; formatting it in local time would
    // show the previous day west of Greenwich.
    if (typeof value === 'string' && DATE_ONLY.test(value.trim())) options.timeZone = 'UTC';
    try {
      return date.toLocaleDateString(DATE_LOCALES[lang] || 'en-US', options);
    } catch {
      return date.toISOString().slice(0, 10);
    }
  } catch {
    return '';
  }
}

/**
 * Called once when the application script is evaluated: takes the stored
 * language and registers the first translation pass for DOMContentLoaded.
 */
export function startI18n() {
  currentLang = initialLanguage();
  const doc = pageDocument();
  if (!doc) return;
  const run = () => { translatePage(getCurrentLanguage()).catch((err) => console.warn(LOG_PREFIX, err)); };
  if (doc.readyState === 'loading') doc.addEventListener('DOMContentLoaded', run, { once: true });
  else run();
}

/** Publishes the page-global entry points of this module. */
export function publishI18n(target = pageWindow()) {
  if (!target) return;
  Object.assign(target, { t, tCount, setLanguage, I18n, SUPPORTED_LANGS, formatDate });
}

/** Forgets loaded tables and the current language (tests only). */
export function resetI18nForTests() {
  tables.clear();
  loads.clear();
  currentLang = null;
  languageStore = null;
}
