import '../api/fake-server.mjs';
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  displayAuthorName, displayCategoryName, displayTitle, expressWorkToPwa, formatDeathYear, languageFilterValue,
} from '../../../src/app/catalog/display-records.js';
import { AUTHOR_NAME_LATIN } from '../../../src/app/catalog/author-names.js';
import { stateStore } from '../../../src/storage/state-store.js';

test('titles fall back by script for each language', () => {
  const cases = [
    [{ title_latin: 'Al-Umm', title_arabic: 'الأم' }, 'en', 'Al-Umm'],
    [{ title_latin: '   ', title_arabic: 'الأم' }, 'en', 'الأم'],
    [{ title_urdu: 'اردو', title_arabic: 'عربي' }, 'ur', 'اردو'],
    [{ title_urdu: 'اردو', title: 'عام' }, 'ar', 'عام'],
    [{}, 'ar', '—'],
  ];
  for (const [row, lang, expected] of cases) assert.equal(displayTitle(row, lang), expected, JSON.stringify([row, lang]));
});

test('author names: Latin form, then the name table, then the stored name', () => {
  assert.equal(AUTHOR_NAME_LATIN.size, 160);
  const cases = [
    [{ author_name: 'الغزالي', author_name_latin: 'al-Ghazali' }, 'en', 'al-Ghazali'],
    [{ author_name: ' الغزالي ', author_name_latin: 'الغزالي' }, 'en', 'Al-Ghazali'],
    [{ author_name: 'محمد الغزالي' }, 'en', 'محمد الغزالي'],
    [{ author_name: '—', author_urdu: 'غزالی' }, 'en', 'غزالی'],
    [{ name: 'النووي', name_urdu: 'نووی' }, 'ur', 'نووی'],
    [{ author: 'النووي', author_name_urdu: 'نووی' }, 'ar', 'النووي'],
    [{}, 'ar', ''],
  ];
  for (const [row, lang, expected] of cases) assert.equal(displayAuthorName(row, lang), expected, JSON.stringify([row, lang]));
});

test('category names use the fixed tables, else strip the Arabic in brackets for English', () => {
  const cases = [
    [{ category_name: 'Fiqh (الفقه الإسلامي)' }, 'en', 'Fiqh (Islamic Jurisprudence)'],
    [{ category_name: 'Fiqh (الفقه الإسلامي)' }, 'ur', 'فقہ اسلامی'],
    [{ category_name: 'Fiqh (الفقه الإسلامي)' }, 'ar', 'الفقه الإسلامي'],
    [{ category_name: 'Poetry (الشعر العربي)' }, 'en', 'Poetry'],
    [{ category_name: 'الشعر' }, 'en', 'الشعر'],
    [{ category_name: 'Poetry (الشعر)', category_name_urdu: 'شاعری' }, 'ur', 'شاعری'],
    [{ category: 'Poetry (الشعر)' }, 'ar', 'Poetry (الشعر)'],
  ];
  for (const [row, lang, expected] of cases) assert.equal(displayCategoryName(row, lang), expected, JSON.stringify([row, lang]));
});

test('death-year labels keep the digits as written', () => {
  const cases = [[505, 'ت 505 هـ'], [' 505 ', 'ت 505 هـ'], ['٥٠٥', 'ت ٥٠٥ هـ'], ['505 هـ', '505 هـ'], ['c. 505', 'c. 505'], ['', ''], [null, '']];
  for (const [value, expected] of cases) assert.equal(formatDeathYear(value), expected, String(value));
  assert.equal(languageFilterValue('Urdu (الأوردية)'), 'urdu');
  assert.equal(languageFilterValue('all'), 'all');
});

test('expressWorkToPwa makes the flat record in the interface language', () => {
  stateStore.set('ui_lang', 'en');
  globalThis.__cdnUrl = null;
  const work = {
    work_id: 42, slug: 'al-umm', title_arabic: 'الأم', title_latin: 'Al-Umm', author_name: 'الشافعي',
    author_death_hijri: '204', category_name: 'Fiqh (الفقه الإسلامي)', language: 'urdu', total_volume_count: 8,
    is_multi_volume: true, thumbnail_url: '/t.jpg', primary_b2_key: 'books/al umm.pdf', verification: 'flagged',
  };
  const record = expressWorkToPwa(work);
  assert.deepEqual(
    [record.id, record.title, record.author, record.death_year_hijri, record.category, record.language, record.volumes, record.cover_url, record.status],
    [42, 'Al-Umm', "Al-Shafi'i", 'ت 204 هـ', 'Fiqh (Islamic Jurisprudence)', 'Urdu (الأوردية)', '8', '/t.jpg', 'pending'],
  );
  assert.equal(record.pdf_url, 'http://library.test/api/pdf?key=books%2Fal%20umm.pdf');
  globalThis.__cdnUrl = 'https://cdn.test/files/';
  assert.equal(expressWorkToPwa(work).pdf_url, 'https://cdn.test/files/books%2Fal%20umm.pdf');

  const bare = expressWorkToPwa({ work_id: 1 });
  assert.deepEqual(
    [bare.language, bare.volumes, bare.total_volume_count, bare.is_multi_volume, bare.pdf_url, bare.status, bare.tags, bare.publisher_count],
    ['Arabic (العربية)', '1', 0, false, '', 'approved', [], 1],
  );
  assert.equal(expressWorkToPwa({ verification: 'approved' }).status, 'verified');
});
