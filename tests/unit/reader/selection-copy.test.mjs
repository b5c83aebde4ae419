import { test } from 'node:test';
import assert from 'node:assert/strict';
import { foldPresentationForms, installSelectionCopy } from '../../../src/reader/selection-copy.js';

test('presentation forms fold to letters; other text stays', () => {
  const cases = [
    ['\uFED3\uFEEC\uFEAE\uFEB1', 'فهرس'],
    ['\uFEFB', 'لا'],
    ['فهرس', 'فهرس'],
    ['Page 12', 'Page 12'],
    ['موسیٰ', 'موسیٰ'],
  ];
  for (const [input, expected] of cases) assert.equal(foldPresentationForms(input), expected, input);
});

test('a copy of presentation forms puts the folded text on the clipboard', () => {
  let handler;
  const container = { addEventListener: (name, fn) => { if (name === 'copy') handler = fn; } };
  const doc = { getSelection: () => ({ toString: () => '\uFED3\uFEEC\uFEAE\uFEB1' }) };
  installSelectionCopy(container, { doc });
  const data = {};
  let prevented = false;
  handler({ clipboardData: { setData: (type, value) => { data[type] = value; } }, preventDefault: () => { prevented = true; } });
  assert.deepEqual(data, { 'text/plain': 'فهرس' });
  assert.equal(prevented, true);
});
