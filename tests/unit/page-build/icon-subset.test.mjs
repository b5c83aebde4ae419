// The served icon library holds the icons the sources name, found by their
// quoted kebab-case names, under the export names Lucide's createIcons looks up.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

import { toPascalCase, usedIcons } from '../../../bin/icon-subset.mjs';

const EXPORTED = new Set(['BookOpen', 'Sun', 'MoreHorizontal', 'Loader2', 'Check', 'ChevronLeft']);

test('icon names are found in markup, script strings and templates; other words are not icons', (t) => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'icons-'));
  t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
  fs.mkdirSync(path.join(dir, 'nested'));
  fs.writeFileSync(path.join(dir, 'page.html'), '<i data-lucide="book-open"></i><div class="sun"></div>');
  fs.writeFileSync(path.join(dir, 'nested', 'a.js'), "const icon = saved ? 'check' : `loader-2`; el.dataset.lucide = \"more-horizontal\"; const x = 'chevron-' + side; const y = 'not-an-icon';");
  fs.writeFileSync(path.join(dir, 'notes.txt'), "'chevron-left'");
  assert.deepEqual(usedIcons([dir, path.join(dir, 'missing')], EXPORTED), ['BookOpen', 'Check', 'Loader2', 'MoreHorizontal', 'Sun']);
});

test('kebab-case names map to the export names createIcons looks up', () => {
  for (const [name, exportName] of [['book-open', 'BookOpen'], ['loader-2', 'Loader2'], ['sun', 'Sun'], ['a-arrow-down', 'AArrowDown']]) {
    assert.equal(toPascalCase(name), exportName);
  }
});
