// The three locale files must agree with each other and with every key the
// page's code and markup read. The source scan keeps working as features are
// added: any new t('…') call, translation attribute or key-shaped string
// literal must have its text in all three files.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../..');
const LANGS = ['ar', 'ur', 'en'];
const locales = Object.fromEntries(LANGS.map((lang) => [
  lang, JSON.parse(fs.readFileSync(path.join(ROOT, 'public/locales', `${lang}.json`), 'utf8')),
]));
const allKeys = new Set(Object.keys(locales.ar));

// Double-brace variables; auth.welcomeBack's single-brace {name} is replaced by its caller.
function placeholders(text) {
  return [...text.matchAll(/\{\{\s*(\w+)\s*\}\}|\{(\w+)\}/g)].map((m) => m[1] || `{${m[2]}}`).sort();
}

function sourceFiles(dir, extensions) {
  const out = [];
  if (!fs.existsSync(dir)) return out;
  for (const entry of fs.readdirSync(dir, { withFileTypes: true })) {
    const file = path.join(dir, entry.name);
    if (entry.isDirectory()) {
      if (entry.name !== 'node_modules' && entry.name !== 'locales') out.push(...sourceFiles(file, extensions));
    } else if (extensions.some((ext) => entry.name.endsWith(ext))) out.push(file);
  }
  return out;
}

const FAMILIES = new Set([...allKeys].map((key) => key.split('.')[0]));
// A string literal that is a whole locale key of a known family; file names
// such as "tabs.js" are not keys.
const KEY_SHAPE = /^([a-z][A-Za-z]*)\.[a-z][A-Za-z0-9]*(\.[a-z][A-Za-z0-9]*)?$/;
const NOT_KEYS = /\.(js|mjs|css|json|html|pdf|png|svg|woff2?|ico|txt|md)$/;

function keysUsedIn(file) {
  const text = fs.readFileSync(file, 'utf8');
  const used = new Set();
  for (const m of text.matchAll(/\bdata-i18n(?:-placeholder|-title|-aria)?\s*=\s*["']([^"'$]+)["']/g)) used.add(m[1].trim());
  for (const m of text.matchAll(/\bt\(\s*(["'`])([\w.]+)\1/g)) used.add(m[2]);
  if (/\.(m?js)$/.test(file)) {
    for (const m of text.matchAll(/(["'])([a-z][A-Za-z0-9.]+)\1/g)) {
      const literal = m[2];
      const family = KEY_SHAPE.exec(literal);
      if (family && FAMILIES.has(family[1]) && !NOT_KEYS.test(literal)) used.add(literal);
    }
  }
  return used;
}

test('the three locale files have the same keys and the same placeholders per key', () => {
  for (const lang of LANGS) {
    assert.deepEqual(Object.keys(locales[lang]).sort(), [...allKeys].sort(), `keys of ${lang}.json`);
  }
  for (const key of allKeys) {
    const expected = placeholders(locales.en[key]);
    for (const lang of LANGS) {
      assert.equal(typeof locales[lang][key], 'string', `${lang} ${key}`);
      assert.notEqual(locales[lang][key].trim(), '', `${lang} ${key} is empty`);
      assert.deepEqual(placeholders(locales[lang][key]), expected, `placeholders of ${key} in ${lang}`);
    }
  }
});

test('keys follow the dotted lower-camel scheme', () => {
  for (const key of allKeys) assert.match(key, /^[a-z][A-Za-z0-9]*(\.[a-z][A-Za-z0-9]*){1,2}$/, key);
});

test('every Arabic and Urdu text is written in Arabic script', () => {
  for (const key of allKeys) {
    for (const lang of ['ar', 'ur']) {
      assert.match(locales[lang][key], /[\u0600-\u06FF]/, `${lang} ${key} looks untranslated`);
    }
  }
});

test('the keys reached by composition exist: a work language labels with "filter." + its code', () => {
  for (const code of ['arabic', 'urdu', 'english', 'bilingual', 'other', 'persian', 'turkish', 'malay', 'indonesian', 'french', 'german', 'spanish']) {
    assert.ok(allKeys.has(`filter.${code}`), `filter.${code}`);
  }
});

test('every key that the page code, markup and reader read exists in the locale files', () => {
  // The reader page reads its own string table (RL), not the locale files.
  const readerOwn = path.join(ROOT, 'src', 'reader') + path.sep;
  const files = [
    ...sourceFiles(path.join(ROOT, 'src'), ['.js', '.mjs']).filter((f) => !f.startsWith(readerOwn)),
    ...sourceFiles(path.join(ROOT, 'public'), ['.html', '.js', '.mjs']),
  ];
  const missing = [];
  for (const file of files) {
    for (const key of keysUsedIn(file)) {
      if (!allKeys.has(key)) missing.push(`${path.relative(ROOT, file)}: ${key}`);
    }
  }
  assert.deepEqual(missing, []);
});

test('the quoted texts stand as written', () => {
  const quoted = {
    'auth.desktopSignInOpened': 'Continue signing in in your browser',
    'author.bookCount': '{{count}} books',
    'author.deathYearFormat': 'd. {{year}} AH',
    'category.loadError': 'Error loading categories: {{message}}',
    'readingLists.confirmDelete': 'Delete list "{{name}}"?',
    'auth.welcomeBack': 'Welcome back, {name}',
    'tabs.openBooks': 'Open Books',
    'readingQueue.added': 'Added to open books: {{title}}',
    'opfs.volumesSavedPartial': '{{saved}} of {{total}} volumes saved',
    'update.available': 'Version {{version}} is available',
    'books.allShown': '— All {{count}} books shown —',
  };
  for (const [key, text] of Object.entries(quoted)) assert.equal(locales.en[key], text, key);
  assert.equal(locales.ar['tabs.openBooks'], 'الكتب المفتوحة');
  assert.equal(locales.ur['tabs.openBooks'], 'کھلی ہوئی کتابیں');
  assert.equal(locales.ar['readingQueue.added'], 'أُضيف إلى الكتب المفتوحة: {{title}}');
  assert.equal(locales.ar['readingQueue.alreadyOpen'], 'موجود في الكتب المفتوحة: {{title}}');
});
