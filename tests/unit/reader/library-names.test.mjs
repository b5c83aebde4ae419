// Names the in-reader library shows, per language, and the id a book on
// screen is saved under.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { authorRowName, categoryLabel, categoryRowName, workAuthor, workTitle } from '../../../src/reader/library/library-names.js';
import { saveIdFor, storedBookId } from '../../../src/reader/offline/save-id.js';

test('titles fall back in each language\'s order', () => {
  const full = { slug: 'sahih-al-bukhari', title_arabic: 'صحيح البخاري', title_urdu: 'صحیح بخاری', title_latin: 'Sahih al-Bukhari' };
  const cases = [
    [full, 'en', 'Sahih al-Bukhari'],
    [{ ...full, title_latin: '  ' }, 'en', 'Sahih Al Bukhari'],
    [{ title_arabic: 'الأم' }, 'en', 'الأم'],
    [full, 'ur', 'صحیح بخاری'],
    [{ ...full, title_urdu: null }, 'ur', 'صحيح البخاري'],
    [full, 'ar', 'صحيح البخاري'],
    [{ title_urdu: 'بہشتی زیور' }, 'ar', 'بہشتی زیور'],
    [{}, 'ar', '—'],
    [{ title_arabic: 42, slug: null }, 'en', '—'],
  ];
  for (const [work, lang, expected] of cases) assert.equal(workTitle(work, lang), expected, JSON.stringify([work, lang]));
});

test('English author and category names: the fixed tables, then the slug or the Latin part', () => {
  assert.equal(workAuthor({ author_name: ' البخاري ' }, 'en'), 'Imam Al-Bukhari');
  assert.equal(workAuthor({ author_name: 'ابن كثير', author_slug: 'ibn-kathir' }, 'en'), 'Ibn Kathir');
  assert.equal(workAuthor({ author: 'ابن كثير' }, 'en'), 'ابن كثير');
  assert.equal(workAuthor({ author_name: 'البخاري' }, 'ar'), 'البخاري');
  assert.equal(categoryLabel('Fiqh (الفقه الإسلامي)', 'en'), 'Fiqh (Islamic Jurisprudence)');
  assert.equal(categoryLabel('Logic (المنطق والكلام)', 'en'), 'Logic');
  assert.equal(categoryLabel('(المنطق)', 'en'), '(المنطق)');
  assert.equal(categoryLabel('Fiqh (الفقه الإسلامي)', 'ur'), 'Fiqh (الفقه الإسلامي)');
  assert.equal(authorRowName({ name_arabic: 'الغزالي', name_urdu: 'غزالی' }, 'ur'), 'غزالی');
  assert.equal(authorRowName({ name_arabic: 'الغزالي', name_urdu: 'غزالی' }, 'en'), 'الغزالي');
  assert.equal(authorRowName({ name_arabic: 'الغزالي' }, 'ur'), 'الغزالي');
  const tafsir = { name: 'Tafsir (تفسير القرآن)', name_arabic: 'تفسير القرآن', name_urdu: 'تفسیر' };
  assert.deepEqual(['ar', 'ur', 'en'].map((lang) => categoryRowName(tafsir, lang)), ['تفسير القرآن', 'تفسیر', 'Tafsir (Quran Exegesis)']);
});

test('save ids: the work id of a numbered slug, the slug, or the file name of an address', () => {
  const cases = [
    [{ slug: '123-sahih-al-bukhari' }, '123'],
    [{ slug: 'tafsir-al-jalalayn' }, 'tafsir-al-jalalayn'],
    [{ slug: '123', url: 'http://x/a.pdf' }, '123'],
    [{ url: 'https://cdn.example/books/Al%20Umm.PDF?sig=1' }, 'Al Umm'],
    [{ url: 'https://cdn.example/' }, null],
    [{ url: 'not a url' }, null],
    [{}, null],
  ];
  for (const [book, expected] of cases) assert.equal(saveIdFor(book), expected, JSON.stringify(book));
  assert.equal(storedBookId('123', 3), '123_v3');
  assert.equal(storedBookId('123', null), '123');
});
