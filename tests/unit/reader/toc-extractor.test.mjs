import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createTocExtractor, contentsFromLines } from '../../../src/reader/toc/toc-extractor.js';
import { groupIntoLines, samplePages, readSampledLines } from '../../../src/reader/toc/toc-lines.js';
import { normalizeForMatch, printedPageNumber } from '../../../src/reader/toc/toc-text.js';

// A tree as [title, page, children?] for compact comparison.
const shape = (nodes) => nodes.map((n) => (n.items.length ? [n.title, n.dest[0] + 1, shape(n.items)] : [n.title, n.dest[0] + 1]));
const onPage = (page, ...texts) => texts.map((text) => ({ text, page }));

const CASES = [
  { name: 'printed index: trailing Arabic-Indic and leading Western numbers',
    lines: onPage(4, 'فهرس الموضوعات', 'المقدمة ....... ١٥', '15 الباب الأول'),
    want: [['المقدمة', 15], ['الباب الأول', 15]] },
  { name: 'an entry after a main topic nests; the same entry first is top-level; فصل is itself a main topic',
    lines: onPage(9, 'الفهرس', 'مسألة في كذا .... 27', 'باب الطهارة ... 30', 'مسألة في كذا .... 27', 'فصل في كذا .... 31'),
    want: [['مسألة في كذا', 27], ['باب الطهارة', 30, [['مسألة في كذا', 27]]], ['فصل في كذا', 31]] },
  { name: 'lines before the index heading are ignored; the section runs to the last line',
    lines: [...onPage(1, 'باب لا يرى ..... 3'), ...onPage(7, 'محتويات الكتاب', 'كتاب العلم ... 2'), ...onPage(8, 'تتمة النص بلا رقم', '12')],
    want: [['كتاب العلم', 2, [['تتمة النص بلا رقم', 8]]]] },
  { name: 'short titles are skipped; no number means the page the line was read from; 0 too',
    lines: onPage(5, 'فهرس', 'أب .... 4', 'Chapter One ...... 0', 'Part two - — _ · 11'),
    want: [['Chapter One', 5], ['Part two', 11]] },
  { name: 'الجزء, جزء and Urdu spellings are main topics in normalised form; five digits are no page number',
    lines: onPage(3, 'فہرست', 'تمہید ۔ ۲', 'الجزء الثاني .... 40', 'مسألة فرعية 12345', 'جزءٌ آخر 50'),
    want: [['تمہید ۔', 2], ['الجزء الثاني', 40, [['مسألة فرعية', 3]]], ['جزءٌ آخر', 50]] },
  { name: 'headings without an index: الباب opens a branch, الفصل nests',
    lines: [...onPage(2, 'الفصل الأول في المقدمات', 'الباب الأول'), ...onPage(3, 'نص عادي', 'الفصل الأول'), ...onPage(6, 'الباب الثاني ', 'المبحث الأول')],
    want: [['الفصل الأول في المقدمات', 2], ['الباب الأول', 2, [['الفصل الأول', 3]]], ['الباب الثاني', 6, [['المبحث الأول', 6]]]] },
  { name: 'the main-topic words work for الجزء in stage 2 (its ء normalised) and not for bare text',
    lines: onPage(1, 'الجزء الأول', 'درس اول', 'Chapter 1', 'کتاب الصلوٰۃ'),
    want: [['الجزء الأول', 1, [['درس اول', 1]]], ['کتاب الصلوٰۃ', 1]] },
  { name: 'presentation forms were folded before classifying',
    lines: onPage(2, 'ﻓﻬﺮﺱ'.normalize('NFKC'), 'ﺑﺎﺏ ﺍﻟﺼﻼﺓ ... 9'.normalize('NFKC')),
    want: [['باب الصلاة', 9]] },
  { name: 'nothing recognisable', lines: onPage(1, 'نص عادي', 'آخر'), want: [] },
];

test('contents from a table of line sets', () => {
  for (const { name, lines, want } of CASES) assert.deepEqual(shape(contentsFromLines(lines)), want, name);
});

test('normalisation and printed numbers', () => {
  assert.equal(normalizeForMatch('الْجُزْءُ ـ ی ے ہ ۃ گ پ'), 'الجزا  ي ي ه ۃ ك ب');
  assert.equal(printedPageNumber('باب ٍ ۱۲۳'), 123);
  assert.equal(printedPageNumber('٤٥ باب'), 45);
  assert.equal(printedPageNumber('باب 12345'), 0);
});

test('sampling: every page up to 30 pages, once; then the first and last 15', () => {
  assert.deepEqual(samplePages(20), Array.from({ length: 20 }, (_, i) => i + 1));
  assert.deepEqual(samplePages(0), []);
  const long = samplePages(506);
  assert.equal(long.length, 30);
  assert.deepEqual([long[14], long[15], long[29]], [15, 492, 506]);
  assert.deepEqual(samplePages(31), Array.from({ length: 31 }, (_, i) => i + 1).filter((p) => p <= 15 || p >= 17));
});

test('lines: 4-unit buckets top to bottom, Arabic runs reversed, digits and leaders kept in place', () => {
  const item = (str, y) => ({ str, transform: [1, 0, 0, 1, 0, y] });
  const lines = groupIntoLines([
    item('12', 601), item('....', 600), item('الصلاة', 599), item('كتاب', 600.5),
    item('  ', 500), item('ﺑﺎﺏ', 700), item('Latin', 700),
  ]);
  assert.deepEqual(lines, ['باب Latin', '12 .... كتاب الصلاة']);
  // Punctuation between two Arabic items is part of their run; at the edge it stays.
  assert.deepEqual(groupIntoLines([item('4', 10), item('مقدمہ', 10), item(':', 10), item('اول', 10), item('باب', 10), item('-', 10)]),
    ['4 باب اول : مقدمہ -']);
});

test('extractToc: a scan sets noTextLayer, a failing page is skipped, no document is empty', async () => {
  const pageWith = (items) => ({ getTextContent: async () => ({ items }) });
  const docOf = (pages) => ({ numPages: pages.length, getPage: async (n) => { const p = pages[n - 1]; if (p instanceof Error) throw p; return p; } });
  const extractor = createTocExtractor();
  const scan = await extractor.extractToc(docOf([pageWith([]), pageWith([{ str: ' ', transform: [1, 0, 0, 1, 0, 0] }])]));
  assert.deepEqual([scan.length, extractor.noTextLayer, scan.noTextLayer], [0, true, true]);
  const heading = { str: 'باب الصيام', transform: [1, 0, 0, 1, 0, 10] };
  const book = await extractor.extractToc(docOf([new Error('broken page'), pageWith([heading])]));
  assert.deepEqual([shape(book), extractor.noTextLayer], [[['باب الصيام', 2]], false]);
  assert.deepEqual(await extractor.extractToc(null), []);
  assert.deepEqual(await readSampledLines(docOf([])), []);
});
