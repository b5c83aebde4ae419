import { test } from 'node:test';
import assert from 'node:assert/strict';
import { fitWidthFor, normalLayout, pagesAcross, parseScrollMode, parseSpreadMode, spreadsApply } from '../../../src/reader/page-layout.js';

test('stored scroll and spread modes: only the known ones, anything else is the default', () => {
  const cases = [['vertical', 'vertical'], ['horizontal', 'horizontal'], ['wrapped', 'wrapped'], ['page', 'vertical'],
    ['<script>', 'vertical'], ['', 'vertical'], [null, 'vertical'], ['{"a":1}', 'vertical']];
  for (const [stored, mode] of cases) assert.equal(parseScrollMode(stored), mode, String(stored));
  for (const [stored, mode] of [['odd', 'odd'], ['even', 'even'], ['none', 'none'], ['ODD', 'none'], [undefined, 'none']]) {
    assert.equal(parseSpreadMode(stored), mode, String(stored));
  }
  // The presentation's one page at a time is a layout, never a stored choice.
  assert.deepEqual(normalLayout({ scroll: 'page', spread: 'x' }), { scroll: 'page', spread: 'none' });
});

test('spreads pair pages in the one-column mode only, and a fit makes room for both', () => {
  assert.equal(spreadsApply({ scroll: 'vertical', spread: 'odd' }), true);
  assert.equal(spreadsApply({ scroll: 'horizontal', spread: 'odd' }), false);
  assert.equal(spreadsApply({ scroll: 'wrapped', spread: 'even' }), false);
  assert.equal(pagesAcross({ scroll: 'vertical', spread: 'none' }), 1);
  assert.equal(fitWidthFor(400, { scroll: 'vertical', spread: 'even' }), 802);
  assert.equal(fitWidthFor(400, { scroll: 'horizontal', spread: 'even' }), 400);
});
