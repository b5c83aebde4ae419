import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { normalizeSearchText } from '../../../src/shared/search-normalize.js';

const vectors = JSON.parse(readFileSync(new URL('../../vectors/normalize-search-text.json', import.meta.url), 'utf8'));

test('every shared vector normalises to the text the server stores', () => {
  assert.ok(vectors.length > 0);
  for (const { input, expected } of vectors) assert.equal(normalizeSearchText(input), expected, JSON.stringify(input));
});

test('variant spellings of a query meet the bare form', () => {
  const cases = [
    ['الصَّلَاةُ', 'صلاه'],
    ['إحـيـاء علوم الدين', 'احياا علوم دين'],
    ['گلستان', 'گلستان'],
    ['ڭ', 'ڭ'],
    ['الم', 'الم'],
    [null, ''],
  ];
  for (const [input, expected] of cases) assert.equal(normalizeSearchText(input), expected, String(input));
});
