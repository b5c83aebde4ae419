import { test, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import {
  LIMITS, parseAnnotations, parseBookmarks, parseFilterLevel, parseJson, parseNotes, parsePageMode, parsePosition,
} from '../../../../src/reader/features/stored-values.js';
import { createBookData } from '../../../../src/reader/features/book-data.js';

class MemoryStorage {
  constructor() { this.map = new Map(); this.full = false; }
  getItem(k) { return this.map.has(k) ? this.map.get(k) : null; }
  setItem(k, v) { if (this.full) { const e = new Error('quota'); e.name = 'QuotaExceededError'; throw e; } this.map.set(k, String(v)); }
  removeItem(k) { this.map.delete(k); }
}
beforeEach(() => { globalThis.localStorage = new MemoryStorage(); });

const many = (n, f) => Array.from({ length: n }, (_, i) => f(i));

test('hostile stored values read as empty, trimmed or cleaned, never thrown', () => {
  const note = (over) => ({ id: 'n1', p: 3, s: 'text', ts: 5, ...over });
  const cases = [
    // [what, parser, stored text, expected]
    ['bookmarks: not JSON', parseBookmarks, '[1,2', []],
    ['bookmarks: an object', parseBookmarks, '{"0":1}', []],
    ['bookmarks: wrong types, repeats, order', parseBookmarks, '[5,"3",3.5,-1,0,null,2,5,{"p":1},true]', [2, 5]],
    ['bookmarks: a page past the limit', parseBookmarks, JSON.stringify([LIMITS.pages + 1, 7]), [7]],
    ['notes: a string', parseNotes, '"<img src=x onerror=alert(1)>"', []],
    ['notes: markup stays text, blank and broken ones dropped', parseNotes,
      JSON.stringify([note({ s: '  <b onclick="x()">hi</b>  ' }), note({ id: 'n2', s: '   ' }), note({ id: 'n3', p: '4' }), note({ id: '<x>' }), 7, null]),
      [{ id: 'n1', p: 3, s: '<b onclick="x()">hi</b>', ts: 5 }]],
    ['notes: repeated ids keep the first, sorted by page then time', parseNotes,
      JSON.stringify([note({ id: 'a', p: 9, ts: 1 }), note({ id: 'b', p: 2, ts: 9 }), note({ id: 'c', p: 2, ts: 3 }), note({ id: 'a', p: 1 })]),
      ['c', 'b', 'a']],
    ['annotations: an array', parseAnnotations, '[[{"t":"hl"}]]', {}],
    ['annotations: bad keys and kinds dropped, colour and ranges cleaned', parseAnnotations, JSON.stringify({
      '0': [{ t: 'hl', c: '#ffd43b', x: 0.1, y: 0.1, w: 0.2, h: 0.1 }],
      abc: [{ t: 'hl', x: 0.1, y: 0.1, w: 0.2, h: 0.1 }],
      '__proto__': [{ t: 'hl', x: 0.1, y: 0.1, w: 0.2, h: 0.1 }],
      '2': [
        { t: 'hl', c: 'red;} body{display:none', x: -3, y: 0.5, w: 0.2, h: 9 },
        { t: 'pen', c: '#4DABF7', pts: [[0.1, 0.1], ['x', 1], [0.2, 2]] },
        { t: 'pen', pts: [[0.1, 0.1]] },
        { t: 'text', x: 0.5, y: 0.5, s: '  <script>alert(1)</script> ' },
        { t: 'text', x: 0.5, y: 0.5, s: 42 },
        { t: 'script' },
      ],
      '3': [],
    }), { '2': [
      { t: 'hl', c: '#ffd43b', x: 0, y: 0.5, w: 0.2, h: 0.5 },
      { t: 'pen', c: '#4dabf7', pts: [[0.1, 0.1], [0.2, 1]] },
      { t: 'text', c: '#ffd43b', x: 0.5, y: 0.5, s: '<script>alert(1)</script>' },
    ] }],
    ['position: text', parsePosition, 'twelve', null],
    ['position: zero', parsePosition, '0', null],
    ['position: a page', parsePosition, '12', 12],
    ['mode: markup', parsePageMode, '<night>', 'day'],
    ['brightness: out of range', parseFilterLevel, '1e9', 1],
    ['contrast: in range', parseFilterLevel, '1.2', 1.2],
  ];
  for (const [what, parser, stored, expected] of cases) {
    const value = [parseBookmarks, parseNotes, parseAnnotations].includes(parser) ? parseJson(stored) : stored;
    let result = parser(value);
    if (what.startsWith('notes: repeated')) result = result.map((n) => n.id);
    assert.deepEqual(result, expected, what);
  }
});

test('100,000 stored entries are cut to the limits', () => {
  const bookmarks = parseBookmarks(parseJson(JSON.stringify(many(100_000, (i) => i + 1))));
  assert.equal(bookmarks.length, LIMITS.bookmarks);
  const notes = parseNotes(parseJson(JSON.stringify(many(100_000, (i) => ({ id: `n${i}`, p: 1 + (i % 50), s: 'x', ts: i })))));
  assert.equal(notes.length, LIMITS.notes);
  const page = many(100_000, () => ({ t: 'hl', x: 0.1, y: 0.1, w: 0.1, h: 0.1 }));
  const annots = parseAnnotations(parseJson(JSON.stringify({ 1: page, 2: [{ t: 'pen', pts: many(100_000, () => [0.5, 0.5]) }] })));
  assert.equal(annots[1].length, LIMITS.itemsPerPage);
  assert.equal(annots[2][0].pts.length, LIMITS.penPoints);
  const pages = parseAnnotations(Object.fromEntries(many(100_000, (i) => [String(i + 1), [{ t: 'hl', x: 0, y: 0, w: 0.1, h: 0.1 }]])));
  assert.equal(Object.keys(pages).length, LIMITS.annotatedPages);
});

test('a full storage refuses the write and keeps what was stored', () => {
  const data = createBookData('slug:a');
  assert.equal(data.saveNotes([{ id: 'n1', p: 1, s: 'kept', ts: 1 }]), true);
  localStorage.full = true;
  assert.equal(data.saveNotes([{ id: 'n1', p: 1, s: 'kept', ts: 1 }, { id: 'n2', p: 2, s: 'new', ts: 2 }]), false);
  assert.deepEqual(data.notes().map((n) => n.s), ['kept']);
  assert.equal(data.saveAnnotations({ 1: [{ t: 'hl', c: '#ffd43b', x: 0, y: 0, w: 0.1, h: 0.1 }] }), false);
  assert.deepEqual(data.annotations(), {});
  globalThis.localStorage = { getItem() { throw new Error('denied'); }, setItem() { throw new Error('denied'); } };
  assert.deepEqual(data.bookmarks(), []);
  assert.equal(data.saveBookmarks([1]), false);
});
