// Urdu text inside the Arabic or English interface is tagged so it is set in
// the Urdu stack; nothing else is.
import { test } from 'node:test';
import assert from 'node:assert/strict';

import { isUrduText, urduLangAttribute } from '../../../src/shared/script-lang.js';
import { bookRowHtml } from '../../../src/app/catalog/book-rows.js';

test('Urdu is told from Arabic by the letters only Urdu uses', () => {
  const cases = [
    ['خلافت و ملوکیت', true],
    ['تفہیم القرآن', true],
    ['بہشتی زیور', true],
    ['ٹھیک', true],
    ['بڑے', true],
    ['تفسير ابن كثير', false],
    ['صحيح البخاري', false],
    ['Tafsir Ibn Kathir', false],
    ['', false],
    [null, false],
  ];
  for (const [text, urdu] of cases) assert.equal(isUrduText(text), urdu, String(text));
});

test('the attribute is given only outside the Urdu interface', () => {
  assert.equal(urduLangAttribute('خلافت و ملوکیت', 'ar'), ' lang="ur"');
  assert.equal(urduLangAttribute('خلافت و ملوکیت', 'en'), ' lang="ur"');
  assert.equal(urduLangAttribute('خلافت و ملوکیت', 'ur'), '');
  assert.equal(urduLangAttribute('صحيح البخاري', 'ar'), '');
});

test('a row of an Urdu book in the Arabic interface tags its title, author and category', () => {
  globalThis.document = { documentElement: { lang: 'ar' } };
  try {
    const html = bookRowHtml({ id: 7, title: 'خلافت و ملوکیت', author: 'ابو الاعلیٰ مودودی', category: 'تاریخ اسلام', language: 'urdu' });
    assert.match(html, /class="book-row-title"[^>]*lang="ur"/);
    assert.match(html, /class="book-row-author"[^>]*lang="ur"/);
    assert.match(html, /class="book-row-category"[^>]*lang="ur"/);
    const arabic = bookRowHtml({ id: 8, title: 'صحيح البخاري', author: 'البخاري', category: 'حديث', language: 'arabic' });
    assert.doesNotMatch(arabic, /lang="ur"/);
  } finally {
    delete globalThis.document;
  }
});
