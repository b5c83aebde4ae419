import { test } from 'node:test';
import assert from 'node:assert/strict';
import { cropPixels, imageFileName } from '../../../../src/reader/features/page-image-names.js';

test('a download\'s file name keeps the title and drops what a file system would read as a path or a control', () => {
  const cases = [
    [['تفسير الجلالين', 3], 'تفسير الجلالين - 3.png'],
    [['../../etc/passwd', 1], 'etc passwd - 1.png'],
    [['a\\b:c*?"<>|d', 2], 'a b c d - 2.png'],
    [['\u202etxt.exe\u0000\n', 4], 'txt.exe - 4.png'],
    [['...', 5], 'safhar - 5.png'],
    [['', 1], 'safhar - 1.png'],
    [[null, 1, 'png', 'crop'], 'safhar - 1 crop.png'],
    [['Book', null, 'pdf'], 'Book.pdf'],
    [['x'.repeat(300), 1], `${'x'.repeat(80)} - 1.png`],
  ];
  for (const [args, name] of cases) assert.equal(imageFileName(...args), name, JSON.stringify(args));
});

test('a chosen rectangle becomes pixels inside the canvas, never empty or outside', () => {
  const canvas = { width: 1000, height: 1400 };
  assert.deepEqual(cropPixels({ x: 0.25, y: 0.2, w: 0.5, h: 0.4 }, canvas), { x: 250, y: 280, w: 500, h: 560 });
  assert.deepEqual(cropPixels({ x: 0.9, y: 0.9, w: 0.5, h: 0.5 }, canvas), { x: 900, y: 1260, w: 100, h: 140 });
  assert.deepEqual(cropPixels({ x: 1, y: 1, w: 0.0001, h: 0.0001 }, canvas), { x: 999, y: 1399, w: 1, h: 1 });
  for (const bad of [{ x: 0, y: 0, w: 0, h: 0.5 }, { x: NaN, y: 0, w: 1, h: 1 }, null]) assert.equal(cropPixels(bad, canvas), null);
  assert.equal(cropPixels({ x: 0, y: 0, w: 1, h: 1 }, { width: 0, height: 10 }), null);
});
