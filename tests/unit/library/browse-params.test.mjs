import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  applyRelevanceRule, DEFAULT_FILTERS, filtersFromParams, filtersFromSnapshot, formatBookCount, scrollPageSize, validateBrowseValue,
} from '../../../src/app/library/browse-params.js';

test('address parameters: valid values are taken, invalid ones reset their filter', () => {
  const { changes, present } = filtersFromParams(new URLSearchParams({
    q: '  ' + 'ب'.repeat(300) + ' ', lang: 'klingon', century: '1234567890123', sort: 'title-asc',
  }));
  assert.equal(present, true);
  assert.equal(changes.query.length, 200);
  assert.equal(changes.language, 'all');
  assert.equal(changes.century, '0', 'thirteen digits are too many');
  assert.equal(changes.sortBy, 'title-asc');
  assert.equal(changes.sortExplicit, true);
  assert.deepEqual(filtersFromParams(new URLSearchParams('century=7x&sort=relevance')).changes,
    { century: '0', sortBy: 'death-desc', sortExplicit: false }, 'relevance is only valid when the menu offers it');
  assert.equal(filtersFromParams(new URLSearchParams('route=/library')).present, false);
});

test('the menus on the page decide which languages and sorts are valid', () => {
  const offered = { languages: ['all', 'arabic'], sorts: ['relevance', 'death-desc'] };
  assert.deepEqual(validateBrowseValue('sortBy', 'relevance', offered), { valid: true, value: 'relevance' });
  assert.deepEqual(validateBrowseValue('language', 'urdu', offered), { valid: false });
  assert.deepEqual(validateBrowseValue('century', '12', offered), { valid: true, value: '12' });
  assert.deepEqual(validateBrowseValue('query', '   ', offered), { valid: false });
});

test('snapshot filters: only values that differ from the default and still pass', () => {
  const changes = filtersFromSnapshot({ language: 'urdu', century: '0', sortBy: 'popularity', sortExplicit: true }, 'نحو');
  assert.deepEqual(changes, { query: 'نحو', language: 'urdu' }, 'a sort no longer offered is ignored');
  assert.deepEqual(filtersFromSnapshot({ sortBy: 'death-asc', sortExplicit: true }, ''), { sortBy: 'death-asc', sortExplicit: true });
  assert.deepEqual(filtersFromSnapshot(null, ''), {});
});

test('relevance rule: a typed query switches the default sort, clearing it switches back', () => {
  const cases = [
    [{ query: 'x', sortBy: 'death-desc', sortExplicit: false }, 'relevance', false],
    [{ query: 'x', sortBy: 'death-desc', sortExplicit: true }, 'death-desc', true],
    [{ query: 'x', sortBy: 'title-asc', sortExplicit: true }, 'title-asc', true],
    [{ query: '  ', sortBy: 'relevance', sortExplicit: true }, 'death-desc', false],
    [{ query: '', sortBy: 'author-asc', sortExplicit: true }, 'author-asc', true],
  ];
  for (const [filters, sortBy, explicit] of cases) {
    const f = { ...DEFAULT_FILTERS, ...filters };
    applyRelevanceRule(f);
    assert.equal(f.sortBy, sortBy, JSON.stringify(filters));
    assert.equal(f.sortExplicit, explicit, JSON.stringify(filters));
  }
});

test('counts and remembered page sizes', () => {
  assert.equal(formatBookCount(1234, true), '1,234+');
  assert.equal(formatBookCount(1234567, false), '1,234,567');
  assert.equal(formatBookCount(null, false), '0');
  for (const [entry, size] of [[null, 50], [{ count: 20 }, 50], [{ count: 120 }, 120], [{ count: 900 }, 300]]) {
    assert.equal(scrollPageSize(entry), size, JSON.stringify(entry));
  }
});
