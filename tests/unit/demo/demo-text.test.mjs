// The demo books carry the text they print: what pdf.js extracts from a page,
// read line by line, is what the generator put there (bin/demo-library builds
// var/demo before the unit tests run).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import * as pdfjs from 'pdfjs-dist/legacy/build/pdf.mjs';
import { ROOT } from '../../support/paths.mjs';
import { textLines, normaliseSpace } from '../../support/pdf-text-lines.mjs';

const demo = join(ROOT, 'var/demo');
const printed = JSON.parse(readFileSync(join(demo, 'printed-lines.json'), 'utf8'));

async function openBook(key) {
  return pdfjs.getDocument({
    data: new Uint8Array(readFileSync(join(demo, 'files', key))),
    standardFontDataUrl: join(ROOT, 'node_modules/pdfjs-dist/standard_fonts/'),
    cMapUrl: join(ROOT, 'node_modules/pdfjs-dist/cmaps/'),
    cMapPacked: true,
    verbosity: 0,
  }).promise;
}

const BOOKS = [
  { script: 'Arabic (Naskh)', key: 'books/tafsir-al-jalalayn/book.pdf' },
  { script: 'Urdu (Nastaliq)', key: 'books/maariful-quran/vol-1.pdf' },
  { script: 'Arabic, second volume', key: 'books/sahih-muslim/vol-2.pdf' },
];

for (const { script, key } of BOOKS) {
  test(`${script}: the title page reads line by line as printed`, async () => {
    const doc = await openBook(key);
    const page = await doc.getPage(1);
    assert.deepEqual(textLines(await page.getTextContent(), { rtl: printed[key].rtl }), printed[key].titlePage);
    await doc.destroy();
  });

  test(`${script}: a chapter page reads as its printed heading, paragraphs and folio`, async () => {
    const { page: n, text } = printed[key].chapterPage;
    const doc = await openBook(key);
    const page = await doc.getPage(n);
    assert.equal(textLines(await page.getTextContent(), { rtl: printed[key].rtl }).join(' '), normaliseSpace(text));
    await doc.destroy();
  });
}

test('no demo book extracts presentation forms or NUL glyphs', async () => {
  for (const { key } of BOOKS) {
    const doc = await openBook(key);
    for (let n = 1; n <= Math.min(doc.numPages, 4); n++) {
      const { items } = await (await doc.getPage(n)).getTextContent();
      const text = items.map((it) => it.str).join('');
      assert.doesNotMatch(text, /[\uFB50-\uFDFF\uFE70-\uFEFF\0]/, `${key} page ${n}`);
    }
    await doc.destroy();
  }
});
