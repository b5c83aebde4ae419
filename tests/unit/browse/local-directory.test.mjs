// Authors and categories counted from the device's catalogue: the answers the
// screens draw when the server cannot be reached, in the server's shapes.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { fakeCatalogue, work } from '../search/fake-catalogue.mjs';
import { localAuthors, localCategories, localCenturyGroups, localEntityWorks } from '../../../src/app/browse/local-directory.js';

const author = (id, name, death, latin) => ({
  primary_author_id: id, author_name: name, author_name_arabic: name, author_name_latin: latin || null,
  author_death_hijri: death === null ? null : String(death), century_id: death === null ? null : Math.ceil(death / 100),
});
const rows = [
  work(1, 'الأذكار', { ...author(10, 'النووي', 676, 'Al-Nawawi'), category_id: 2, category_name: 'الحديث' }),
  work(2, 'المنهاج', { ...author(10, 'النووي', 676, 'Al-Nawawi'), category_id: 3, category_name: 'الفقه' }),
  work(3, 'فتح الباري', { ...author(11, 'ابن حجر', 852), category_id: 2, category_name: 'الحديث', language: 'urdu' }),
  work(4, 'مجهول العنوان', { ...author(12, 'مجهول', null), category_id: 2, category_name: 'الحديث' }),
  work(5, 'الرسالة', { ...author(13, 'الشافعي', 204), category_id: null }),
];

test('century groups count authors, known centuries first, the unknown group last', () => {
  const store = fakeCatalogue(rows);
  assert.deepEqual(localCenturyGroups(store), {
    centuries: [{ century_id: 3, author_count: 1 }, { century_id: 7, author_count: 1 }, { century_id: 9, author_count: 1 },
      { century_id: null, author_count: 1 }],
    total: 4,
  });
});

test('authors of a group, by name search and sort, with their book counts; names read one row each', async () => {
  const store = fakeCatalogue(rows);
  const seventh = await localAuthors({ century: '7' }, store);
  assert.deepEqual(seventh.authors.map((a) => [a.author_id, a.name_arabic, a.name_latin, a.book_count, a.death_year_hijri]),
    [[10, 'النووي', 'Al-Nawawi', 2, 676]]);
  assert.equal((await localAuthors({ century: 'none' }, store)).authors[0].author_id, 12);
  const found = await localAuthors({ q: 'nawawi' }, store);
  assert.deepEqual(found.authors.map((a) => a.author_id), [10], 'the Latin name is searched too');
  const all = await localAuthors({ sort: 'death-desc', limit: 2, offset: 1 }, store);
  assert.deepEqual([all.total, all.authors.map((a) => a.author_id)], [4, [10, 13]], 'unknown years last, then paged');
});

test('categories with counts; an author\'s works filtered and sorted like the server would', async () => {
  const store = fakeCatalogue(rows);
  const { categories } = await localCategories({}, store);
  assert.deepEqual(categories.map((c) => [c.category_id, c.name_arabic, c.book_count]), [[2, 'الحديث', 3], [3, 'الفقه', 1]]);
  assert.deepEqual((await localCategories({ q: 'فقه' }, store)).categories.map((c) => c.category_id), [3]);
  const works = await localEntityWorks('category', '2', new URLSearchParams({ sort: 'title-desc', lang: 'arabic', limit: '50', offset: '0' }), store);
  assert.deepEqual([works.total, works.works.map((w) => w.work_id)], [2, [4, 1]]);
  const mine = await localEntityWorks('author', '10', new URLSearchParams({ q: 'منهاج', sort: 'relevance', limit: '50', offset: '0' }), store);
  assert.deepEqual(mine.works.map((w) => w.work_id), [2]);
});
