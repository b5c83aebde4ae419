import { test } from 'node:test';
import assert from 'node:assert/strict';
import { cropRectFromPixels } from '../../../../src/reader/features/auto-crop.js';

/** An aw × ah page of `paper` grey with `ink` rectangles [x0, y0, x1, y1) of grey `tone`. */
function page(aw, ah, { paper = 250, ink = [], tone = 20 } = {}) {
  const data = new Uint8ClampedArray(aw * ah * 4).fill(255);
  for (let i = 0; i < aw * ah; i++) data.fill(paper, i * 4, i * 4 + 3);
  for (const [x0, y0, x1, y1] of ink) for (let y = y0; y < y1; y++) for (let x = x0; x < x1; x++) data.fill(tone, (y * aw + x) * 4, (y * aw + x) * 4 + 3);
  return data;
}

test('auto-crop finds the ink, padded, and leaves blank or full pages alone', () => {
  const rect = cropRectFromPixels(page(200, 300, { ink: [[40, 60, 160, 240]] }), 200, 300);
  const close = (a, b) => assert.ok(Math.abs(a - b) < 1e-9, `${a} against ${b}`);
  close(rect.left, 40 / 200 - 0.012);
  close(rect.top, 60 / 300 - 0.012);
  close(rect.right, 160 / 200 + 0.012);
  close(rect.bottom, 240 / 300 + 0.012);
  const cases = [
    ['a white page has no ink', page(200, 300), null],
    ['faint marks within 26 of the paper are not ink', page(200, 300, { ink: [[10, 10, 190, 290]], tone: 230 }), null],
    ['content filling more than 97 % both ways', page(200, 300, { ink: [[1, 1, 199, 299]] }), null],
    ['a strip narrower than 0.2 of the page', page(200, 300, { ink: [[90, 20, 110, 280]] }), null],
    ['a dark scan: the background is the third-lightest corner', page(200, 300, { paper: 40, ink: [[0, 0, 6, 6], [50, 50, 150, 250]], tone: 220 }), 'crop'],
  ];
  for (const [what, data, expected] of cases) {
    const result = cropRectFromPixels(data, 200, 300);
    assert.equal(result === null ? null : 'crop', expected, what);
  }
});

test('document properties: dates, file names and hostile values as text', async () => {
  const { documentProperties } = await import('../../../../src/reader/features/document-properties.js');
  const values = documentProperties({
    info: { Subject: '  <b>x</b> ', Keywords: 42, Creator: 'x'.repeat(1000), PDFFormatVersion: '1.7', CreationDate: "D:20240315103000+03'00'", ModDate: 'yesterday' },
    source: 'http://127.0.0.1:8801/cdn/books%2Fal-itqan%2Fbook.pdf?x=1', book: null, lang: 'en',
  });
  assert.equal(values.subject, '<b>x</b>');
  assert.equal(values.keywords, '');
  assert.equal(values.creator.length, 300);
  assert.equal(values.version, '1.7');
  assert.match(values.created, /2024/);
  assert.equal(values.modified, '');
  assert.equal(values.filename, 'books/al-itqan/book.pdf');
  assert.equal(documentProperties({ info: null, source: { storageRange: {} }, book: { opfs: 'saved-1' }, lang: 'ar' }).filename, 'saved-1');
});
