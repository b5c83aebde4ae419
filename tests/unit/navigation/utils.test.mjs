import { test } from 'node:test';
import assert from 'node:assert/strict';

const { escapeHtml, toEnglishSlug } = await import('../../../src/shared/utils.js');
const { transliterateSlug } = await import('../../../src/shared/slug.js');

test('escapeHtml', () => {
  assert.equal(escapeHtml('<a href="x" title=\'y\'>&amp;</a>'), '&lt;a href=&quot;x&quot; title=&#39;y&#39;&gt;&amp;amp;&lt;/a&gt;');
  assert.equal(escapeHtml(''), '');
  assert.equal(escapeHtml(null), '');
  assert.equal(escapeHtml(undefined), '');
  assert.equal(escapeHtml(0), '0');
  assert.equal(escapeHtml('كتاب'), 'كتاب');
});

test('toEnglishSlug', () => {
  const cases = [
    [['صحيح البخاري', 12], '12-sahih-al-bukhari'],
    [['Fath al-Bari!'], 'fath-al-bari'],
    [['الكتاب'], 'al-kitab'],
    [['', undefined], 'book'],
    [[null, null], 'book'],
    [['سنن الترمذي'], 'sunan-at-tirmidhi'],
    [['رياض الصالحين', 104531], '104531-riyad-as-saliheen'],
    [['فتح'], 'fth'],
    [['الْقُرْآن'], 'al-quran', ],
    [['مجمع-الزوائد'], 'majma-al-zwayd'],
    [['already-clean-slug-2'], 'already-clean-slug-2'],
    [['12-sahih-al-bukhari', 12], '12-sahih-al-bukhari'],
    [['12', 12], '12'],
    [['%D8%B5%D8%AD%D9%8A%D8%AD', 5], '5-sahih'],
    [['!!!'], 'book'],
    [['', 77], '77'],
  ];
  for (const [args, expected] of cases) assert.equal(toEnglishSlug(...args), expected, JSON.stringify(args));
});

test('the reader form has no id and gives "" for empty input', () => {
  assert.equal(transliterateSlug(''), '');
  assert.equal(transliterateSlug('صحيح البخاري'), 'sahih-al-bukhari');
  assert.equal(transliterateSlug('  Some Title  '), 'some-title');
});
