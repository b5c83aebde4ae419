import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import * as pdfjs from 'pdfjs-dist/legacy/build/pdf.mjs';
import { orderTextForReading } from '../../../src/reader/text-order.js';
import { ROOT } from '../../support/paths.mjs';

const item = (str, x, y, width = 10) => ({ str, transform: [12, 0, 0, 12, x, y], width, height: 12, hasEOL: false });
const lines = (content) => {
  const out = [''];
  for (const it of content.items) { out[out.length - 1] += it.str; if (it.hasEOL) out.push(''); }
  return out.filter(Boolean);
};

test('right-to-left pieces of a line come out right to left, lines top to bottom', () => {
  const content = { items: [
    item('قرآن', 100, 700, 40), item('معارف ال', 150, 704, 60),
    item('1', 100, 650), item(' ', 110, 650, 3), item('جلد', 113, 650, 20),
    item('Volume 2', 50, 600, 60),
  ] };
  assert.deepEqual(lines(orderTextForReading(content)), ['معارف القرآن', 'جلد 1', 'Volume 2']);
});

test('rotated text is left as it is', () => {
  const content = { items: [{ ...item('a', 0, 0), transform: [0, 12, -12, 0, 0, 0] }, item('b', 0, 10)] };
  assert.equal(orderTextForReading(content), content);
});

test('the Urdu demo title page reads in order from the reordered items', async () => {
  const data = new Uint8Array(readFileSync(join(ROOT, 'var/demo/files/books/maariful-quran/vol-1.pdf')));
  const doc = await pdfjs.getDocument({ data, verbosity: 0 }).promise;
  const content = orderTextForReading(await (await doc.getPage(1)).getTextContent({ disableNormalization: true }));
  const printed = JSON.parse(readFileSync(join(ROOT, 'var/demo/printed-lines.json'), 'utf8'))['books/maariful-quran/vol-1.pdf'];
  assert.deepEqual(lines(content).map((l) => l.replace(/\s+/g, ' ').trim()), printed.titlePage);
  await doc.destroy();
});
