// The vendored pdf.js scripts are served as ASCII: the escaped source must be
// the same program (esbuild prints both alike) and hold no wider character.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

import { transform } from 'esbuild';

import { escapeNonAscii } from '../../../bin/ascii-script.mjs';

const ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../..');
const PRINT = { charset: 'ascii', minifyWhitespace: true, format: 'esm', target: 'esnext' };

test('escaped characters keep their values in strings, regular expressions, templates and identifiers', async () => {
  const source = 'const café = "ﬅ»"; const re = /[ſé😀]/u; const t = `ſ${café}`; export default [café, re.test("😀"), t, "ﬅ".length];';
  const escaped = escapeNonAscii(source);
  assert.match(escaped, /^[\x00-\x7f]*$/);
  const run = async (code) => (await import(`data:text/javascript,${encodeURIComponent(code)}`)).default;
  assert.deepEqual(await run(escaped), await run(source));
  assert.deepEqual(await run(escaped), ['ﬅ»', true, 'ſﬅ»', 1]);
});

test('the vendored pdf.js scripts escaped are the same programs', async () => {
  for (const file of ['pdf.min.mjs', 'pdf.worker.min.mjs']) {
    const source = fs.readFileSync(path.join(ROOT, 'node_modules/pdfjs-dist/build', file), 'utf8');
    const escaped = escapeNonAscii(source);
    assert.match(escaped, /^[\x00-\x7f]*$/, file);
    assert.equal((await transform(escaped, PRINT)).code, (await transform(source, PRINT)).code, file);
  }
});
