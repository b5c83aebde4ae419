import '../../unit/api/fake-server.mjs';
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { exchangeIndexText } from '../../../src/storage/index-text.js';
import { searchLocalCatalogue } from '../../../src/app/search/local-search.js';
import { normalizeSearchText } from '../../../src/shared/search-normalize.js';
import { fakeCatalogue, work } from './fake-catalogue.mjs';

test('the index form trades characters one for one and is its own inverse', () => {
  const every = Array.from({ length: 0x10000 }, (_, code) => String.fromCharCode(code)).join('');
  const exchanged = exchangeIndexText(every);
  assert.equal(exchanged.length, every.length);
  assert.equal(new Set(Array.from({ length: 0x10000 }, (_, i) => exchanged.charCodeAt(i))).size, 0x10000, 'no two characters become one');
  assert.equal(exchangeIndexText(exchanged), every);
  assert.equal(exchangeIndexText(''), '');
  // Longer than one conversion chunk.
  const long = 'كتاب café ٹ '.repeat(2000);
  assert.equal(exchangeIndexText(exchangeIndexText(long)), long);
});

test('normalised Arabic, Urdu and Latin texts are held below U+0100', () => {
  const texts = ['صحيح البخاري ١٢٣ ۱۲۳', 'الصلوٰۃ کی اہمیت ٹوپی ڈاک بڑا پانی چاے ژالہ گھر میں ۓ', 'the book of prayer 42', 'ٱلحمد لله، ؟ ؛'];
  for (const text of texts) {
    const held = exchangeIndexText(normalizeSearchText(text));
    assert.ok(/^[\u0000-\u00ff]*$/.test(held), `${text} -> ${[...held].filter((c) => c.charCodeAt(0) > 0xff).join('')}`);
  }
});

test('characters the exchange moves are still found only where they are', async () => {
  const store = fakeCatalogue([
    work(1, 'café noir'), work(2, 'كتاب'), work(3, 'Ã ك'), work(4, 'ﻙ presentation form'), work(5, 'naïve كتب'),
  ]);
  const cases = [['é', [1]], ['ك', [2, 3, 5]], ['Ã', [3]], ['ﻙ', [4]], ['ï', [5]], ['كتا', [2]], ['naïve كتب', [5]]];
  for (const [query, expected] of cases) {
    const answer = await searchLocalCatalogue(query, {}, store);
    assert.deepEqual(answer.rows.map((row) => row.work_id).sort(), expected, query);
  }
  assert.equal(store.index.entry(1).text, 'café noir', 'entries show the text itself');
});
