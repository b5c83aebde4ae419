// Deeply nested pasted markup is flattened below the depth limit, keeping its
// text; ordinary markup passes unchanged.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { limitPastedHtml } from '../../../src/app/articles/writer/paste-limits.js';

test('pasted markup: ordinary passes unchanged, deep nesting is flattened with its text kept', () => {
  const ordinary = '<p lang="ur">one <b>two<br><i>three</i></b></p><ul><li>x</li></ul><img src="a.png"/>';
  assert.equal(limitPastedHtml(ordinary), ordinary);
  assert.equal(limitPastedHtml(ordinary, 2), '<p lang="ur">one <b>twothree</b></p><ul><li>x</li></ul><img src="a.png"/>');

  const deep = `${'<div><span>'.repeat(20000)}deep${'</span></div>'.repeat(20000)}after`;
  const started = Date.now();
  const flat = limitPastedHtml(deep);
  assert.ok(Date.now() - started < 1000);
  assert.equal(flat, `${'<div><span>'.repeat(24)}deep${'</span></div>'.repeat(24)}after`);
  assert.equal(limitPastedHtml(null), '');
});
