import { test } from 'node:test';
import assert from 'node:assert/strict';
import { parseReaderUrl, buildReaderUrl, toEnglishSlug } from '../../../src/reader/reader-url.js';

const at = (address) => { const u = new URL(address, 'http://127.0.0.1'); return { pathname: u.pathname, search: u.search }; };

test('parseReaderUrl reads the path and query forms', () => {
  const cases = [
    ['/vlereader/some-book/page/12', { slug: 'some-book', page: 12, mode: 'path' }],
    ['/vlereader/some-book/12', { slug: 'some-book', page: 12, mode: 'path' }],
    ['/vlereader/some-book/', { slug: 'some-book', page: null, mode: 'path' }],
    ['/vlereader/?slug=some-book&page=12', { slug: 'some-book', page: 12, mode: 'query' }],
    ['/vlereader/index.html?slug=some-book&page=12', { slug: 'some-book', page: 12, mode: 'query' }],
    ['/vlereader/?slug=some-book', { slug: 'some-book', page: null, mode: 'query' }],
    ['/vlereader/%D8%B5%D8%AD%D9%8A%D8%AD', { slug: 'صحيح', page: null, mode: 'path' }],
    ['/vlereader/index.html', null],
    ['/vlereader/', null],
    ['/vlereader/?opfs=abc&page=3', null],
    ['/vlereader/%E0%A4%A', null],
  ];
  for (const [address, expected] of cases) assert.deepEqual(parseReaderUrl(at(address)), expected, address);
});

test('buildReaderUrl: shell builds write the query form, the website build the path form', () => {
  const shell = { origin: 'http://h', shell: true };
  const web = { origin: 'http://h', shell: false };
  const cases = [
    ['a-b', {}, shell, 'http://h/vlereader/?slug=a-b'],
    ['a-b', { page: 3, volume: 2, title: 'كتاب — المجلد 2' }, shell, `http://h/vlereader/?slug=a-b&page=3&volume=2&title=${encodeURIComponent('كتاب — المجلد 2')}`],
    ['a b', { absolute: false }, shell, '/vlereader/?slug=a%20b'],
    ['a-b', { page: 3, volume: 2, title: 'x' }, web, 'http://h/vlereader/a-b/3?volume=2'],
    ['a-b', { absolute: false }, web, '/vlereader/a-b'],
  ];
  for (const [slug, options, env, expected] of cases) assert.equal(buildReaderUrl(slug, options, env), expected);
});

test('toEnglishSlug on the reader side transliterates only', () => {
  const cases = [
    ['', ''],
    ['sahih-al-bukhari', 'sahih-al-bukhari'],
    ['Sahih Al Bukhari!', 'sahih-al-bukhari'],
    ['صحيح البخاري', 'sahih-al-bukhari'],
    ['صَحِيحُ البُخَارِيّ', toEnglishSlug('صحيح البخاري')],
    ['!!!', 'book'],
    ['%D8%B5%D8%AD%D9%8A%D8%AD', 'sahih'],
  ];
  for (const [text, expected] of cases) assert.equal(toEnglishSlug(text), expected, text);
});
