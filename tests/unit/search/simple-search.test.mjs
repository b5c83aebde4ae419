import { test } from 'node:test';
import assert from 'node:assert/strict';
import { scoreBooks, levenshtein } from '../../../src/app/search/simple-search.js';

test('Levenshtein distance with unit costs', () => {
  for (const [a, b, d] of [['', 'abc', 3], ['kitten', 'sitting', 3], ['same', 'same', 0], ['abcd', 'abce', 1]]) {
    assert.equal(levenshtein(a, b), d, `${a}/${b}`);
  }
});

test('scores title over author over category over extract, and drops books without a score', () => {
  const books = [
    { id: 'extract', title: 'zzz', author: 'q', category: 'q', raw_text_extract: 'about fiqh' },
    { id: 'none', title: 'zzz', author: 'q', category: 'q' },
    { id: 'category', title: 'zzz', author: 'q', category: 'fiqh books' },
    { id: 'author', title: 'zzz', author: 'fiqh', category: 'q' },
    { id: 'title', title: 'fiqh', author: 'q', category: 'q' },
    { id: 'tag', title: 'zzz', author: 'q', category: 'q', tags: ['fiqh'] },
  ];
  assert.deepEqual(scoreBooks(books, '  FIQH ').map((b) => b.id), ['title', 'author', 'tag', 'category', 'extract']);
});

test('near spellings of a title word count, equal scores keep the list order, a blank query keeps all', () => {
  const books = [{ id: 1, title: 'tahara' }, { id: 2, title: 'taharah' }, { id: 3, title: 'taharat' }, { id: 4, title: 'salat' }];
  assert.deepEqual(scoreBooks(books, 'tahara').map((b) => b.id), [1, 2, 3]);
  assert.deepEqual(scoreBooks(books, '   ').map((b) => b.id), [1, 2, 3, 4]);
});
