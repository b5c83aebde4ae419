// The tab-session record both the reader and the main page's queue read:
// whatever is stored, only library slugs, saved-book ids and http(s)
// addresses come out, at most twelve of them.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import {
  MAX_TABS, cleanSource, fallbackTitle, findTabForIntent, parseTabSession, serializeTabSession, trimTabs,
} from '../../../src/reader/tab-session.js';

const tab = (n, source = { slug: `book-${n}` }) => ({ id: `t${n}`, title: `Book ${n}`, page: 1, source });

test('sources: only a slug (with a numeric volume), a saved id or an http(s) address', () => {
  const cases = [
    [{ slug: 'tafsir' }, { slug: 'tafsir' }],
    [{ slug: 'tafsir', volume: 2 }, { slug: 'tafsir', volume: '2' }],
    [{ slug: 'tafsir', volume: '3' }, { slug: 'tafsir', volume: '3' }],
    [{ slug: 'tafsir', volume: '../x' }, null],
    [{ slug: '   ' }, null],
    [{ slug: 'x'.repeat(600) }, null],
    [{ opfs: '104531_v2' }, { opfs: '104531_v2' }],
    [{ opfs: '..' }, null],
    [{ opfs: '../../etc/passwd' }, null],
    [{ opfs: 42 }, null],
    [{ url: 'https://cdn.example/b.pdf' }, { url: 'https://cdn.example/b.pdf' }],
    [{ url: 'javascript:alert(1)' }, null],
    [{ url: 'data:application/pdf;base64,JVBERi0=' }, null],
    [{ url: 'file:///etc/passwd' }, null],
    [{ url: '/relative.pdf' }, null],
    [{ slug: { toString: () => 'x' } }, null],
    [[], null],
    [null, null],
    ['tafsir', null],
  ];
  for (const [raw, expected] of cases) assert.deepEqual(cleanSource(raw), expected, JSON.stringify(raw));
});

test('a hostile or broken record is ignored or trimmed, never thrown', () => {
  const many = { seq: 3, activeId: 't5', tabs: Array.from({ length: 10_000 }, (_, i) => tab(i + 1)) };
  const cases = [
    ['not JSON', '{"tabs": [', { problem: 'unreadable', count: 0 }],
    ['null', 'null', { problem: 'no-tabs', count: 0 }],
    ['tabs not an array', '{"tabs": {"0": {}}}', { problem: 'no-tabs', count: 0 }],
    ['wrong shapes', JSON.stringify({ tabs: [1, 'x', null, { id: 5, source: { slug: 'a' } }, { id: 't1', source: 'a' }] }), { problem: null, count: 0 }],
    ['javascript: address', JSON.stringify({ tabs: [tab(1, { url: 'javascript:alert(1)' }), tab(2)] }), { problem: null, count: 1 }],
    ['duplicate ids', JSON.stringify({ tabs: [tab(1), tab(1, { slug: 'other' })] }), { problem: null, count: 1 }],
    ['10,000 tabs', JSON.stringify(many), { problem: null, count: MAX_TABS }],
  ];
  for (const [name, text, expected] of cases) {
    const { record, problem } = parseTabSession(text);
    assert.equal(problem, expected.problem, name);
    assert.equal(record.tabs.length, expected.count, name);
  }
  // Trimming keeps the active tab of a huge record and the last eleven; the
  // counter never falls below an id in use.
  const { record } = parseTabSession(JSON.stringify(many));
  assert.deepEqual(record.tabs.map((t) => t.id), ['t5', ...Array.from({ length: 11 }, (_, i) => `t${9990 + i}`)]);
  assert.equal(record.activeId, 't5');
  assert.equal(record.seq, 10_000);
  // Titles and pages are cleaned; the active id falls back to the last tab.
  const odd = parseTabSession(JSON.stringify({ activeId: 'gone', tabs: [{ id: 't1', title: { x: 1 }, page: -4, source: { slug: 'a' } }] }));
  assert.deepEqual(odd.record.tabs[0], { id: 't1', title: '', page: 1, source: { slug: 'a' } });
  assert.equal(odd.record.activeId, 't1');
  assert.equal(parseTabSession(JSON.stringify({ activeId: 'gone', tabs: [tab(1)] }), { activeFallback: 'none' }).record.activeId, null);
});

test('trimming drops the oldest tab, or the second oldest when the oldest is active', () => {
  const tabs = Array.from({ length: 13 }, (_, i) => tab(i + 1));
  assert.deepEqual(trimTabs(tabs, 't13').dropped.map((t) => t.id), ['t1']);
  assert.deepEqual(trimTabs(tabs, 't1').dropped.map((t) => t.id), ['t2']);
  assert.deepEqual(trimTabs(tabs, 't1').kept[0].id, 't1');
  assert.equal(trimTabs(tabs.slice(0, 12), 't1').dropped.length, 0);
});

test('serialising keeps ids, titles, pages and sources only, and drops a tab without a source', () => {
  const text = serializeTabSession({ seq: 4, activeId: 't2', tabs: [
    { ...tab(1), _cache: { pdfDocument: {} }, status: 'ready', slug: 'book-1' },
    { id: 't2', title: 'direct', page: 3, source: { url: '' } },
  ] });
  assert.deepEqual(JSON.parse(text), { seq: 4, activeId: 't2', tabs: [{ id: 't1', title: 'Book 1', page: 1, source: { slug: 'book-1' } }] });
});

test('an intent finds its tab: same slug and volume, a saved id by its work, the same address', () => {
  const tabs = [tab(1, { slug: '104531-kitab' }), tab(2, { slug: 'x', volume: '2' }), tab(3, { opfs: 'saved' }), tab(4, { url: 'https://a/b.pdf' })];
  const cases = [
    [{ slug: 'x', volume: 2 }, 't2'],
    [{ slug: 'x', volume: '3' }, null],
    [{ slug: 'x' }, null],
    [{ opfs: '104531' }, 't1'],
    [{ opfs: '10453' }, null],
    [{ opfs: 'saved' }, 't3'],
    [{ url: 'https://a/b.pdf' }, 't4'],
  ];
  for (const [intent, id] of cases) assert.equal(findTabForIntent(tabs, intent)?.id ?? null, id, JSON.stringify(intent));
});

test('fallback titles', () => {
  assert.equal(fallbackTitle({ slug: 's' }, { documentTitle: 'تفسير | سفهار' }), 'تفسير');
  assert.equal(fallbackTitle({ slug: 's' }, { documentTitle: 'سفهار — قارئ الكتاب' }), 's');
  assert.equal(fallbackTitle({ opfs: 'id' }, { savedTitle: 'Saved' }), 'Saved');
  assert.equal(fallbackTitle({ opfs: 'id' }), 'id');
  assert.equal(fallbackTitle({ url: 'https://a/b/%D9%83%D8%AA%D8%A7%D8%A8.pdf?x=1' }), 'كتاب');
  assert.equal(fallbackTitle({ url: 'https://a/' }), 'كتاب');
});
