import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createRL } from '../../../src/reader/reader-l10n.js';
import { READER_STRINGS } from '../../../src/reader/reader-strings.js';

test('the string table has its 102 keys and those added for storage, page modes, layouts and page images, each in three languages', () => {
  const added = ['storageFull', 'pageMode', 'scrollVertical', 'scrollHorizontal', 'scrollWrapped', 'secPage', 'presentationExit',
    'pageNotReady', 'pageCopied', 'copyRefused', 'downloadStarted', 'downloadFailed', 'cropHint', 'cropTooSmall'];
  assert.equal(Object.keys(READER_STRINGS).length, 102 + added.length);
  for (const key of added) assert.ok(READER_STRINGS[key], key);
  for (const [key, row] of Object.entries(READER_STRINGS)) {
    assert.equal(row.length, 3, key);
    row.forEach((s) => assert.ok(typeof s === 'string' && s.length, key));
  }
});

test('RL chooses the stored language once; anything else is Arabic', () => {
  const cases = [['ar', 'ar'], ['ur', 'ur'], ['en', 'en'], ['fr', 'ar'], [null, 'ar']];
  for (const [stored, lang] of cases) assert.equal(createRL({ doc: null, lang: stored }).lang, lang);
});

test('RL.t falls back to the key; annName and tipLine pick their line', () => {
  const rl = createRL({ doc: null, lang: 'ur' });
  assert.equal(rl.t('volumeLabel'), 'جلد');
  assert.equal(rl.t('noSuchKey'), 'noSuchKey');
  assert.equal(rl.annName('pen'), 'قلم');
  assert.equal(createRL({ doc: null, lang: 'en' }).annName('hl'), 'Highlight');
  const el = (tip) => ({ getAttribute: () => tip });
  assert.equal(rl.tipLine(el('عربي\nاردو\nEnglish')), 'اردو');
  assert.equal(createRL({ doc: null, lang: 'en' }).tipLine(el('عربي')), 'عربي');
});
