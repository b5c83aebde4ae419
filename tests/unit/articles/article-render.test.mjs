// The stored article document drawn to DOM: every node, mark and attribute,
// the older block format, and hostile documents.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { checkLinkAddress, renderArticleBody } from '../../../src/app/articles/article-render.js';
import { detectLanguage, extractArticleMeta, getLangAttributes } from '../../../src/app/articles/article-language.js';
import { html, miniDocument } from './mini-dom.mjs';

const BASE = 'safhar-app://app/?route=%2Farticles';
const render = (body) => html(renderArticleBody(body, { doc: miniDocument, base: BASE }));
const doc = (...content) => ({ type: 'doc', content });
const p = (content, attrs) => ({ type: 'paragraph', attrs, content });
const t = (text, ...marks) => ({ type: 'text', text, ...(marks.length ? { marks } : {}) });
const AR = 'dir="rtl" lang="ar" class="font-naskh"';
const UR = 'dir="rtl" lang="ur" class="font-nastaliq"';
const EN = 'dir="ltr" lang="en" class="font-serif"';

test('every node and mark of the current format', () => {
  const cases = [
    [doc(p([t('نص')])), `<p ${AR}>نص</p>`],
    [doc(p([t('Text')], { lang: 'en', dir: 'rtl', textAlign: 'center' })), `<p ${EN}>Text</p>`],
    [doc({ type: 'heading', attrs: { level: 5, lang: 'ur' }, content: [t('عنوان')] }), `<h3 ${UR}>عنوان</h3>`],
    [doc({ type: 'heading', content: [t('x')] }), `<h2 ${AR}>x</h2>`],
    [doc({ type: 'heading', attrs: { level: 0 }, content: [t('x')] }), `<h1 ${AR}>x</h1>`],
    [doc({ type: 'blockquote', attrs: { lang: 'en' }, content: [p([t('q')], { lang: 'en' })] }), `<blockquote ${EN}><p ${EN}>q</p></blockquote>`],
    [doc({ type: 'bulletList', content: [{ type: 'listItem', content: [p([t('a')])] }] }), `<ul ${AR}><li ${AR}><p ${AR}>a</p></li></ul>`],
    [doc({ type: 'orderedList', attrs: { start: 3 }, content: [{ type: 'listItem', content: [p([t('b')])] }] }), `<ol ${AR}><li ${AR}><p ${AR}>b</p></li></ol>`],
    [doc({ type: 'horizontalRule', attrs: { lang: 'en' } }), '<hr>'],
    [doc(p([t('a'), { type: 'hardBreak' }, t('b')])), `<p ${AR}>ab</p>`],
    [doc(p([t('x', { type: 'bold' }, { type: 'italic' }, { type: 'underline' }, { type: 'strike' })])), `<p ${AR}><s><u><em><strong>x</strong></em></u></s></p>`],
    [doc(p([t('ur', { type: 'languageMark', attrs: { lang: 'ur' } })])), `<p ${AR}><span ${UR}>ur</span></p>`],
    [doc(p([t('a', { type: 'fontSizeMark', attrs: { size: '1.25em' } }), t('b', { type: 'fontSizeMark', attrs: { size: '12pt' } })])),
      `<p ${AR}><span style="font-size: 1.25em">a</span><span style="font-size: 1rem">b</span></p>`],
    [doc(p([t('site', { type: 'link', attrs: { href: 'https://example.org/a?b=1&c=2' } })])),
      `<p ${AR}><a href="https://example.org/a?b=1&amp;c=2" target="_blank" rel="noopener noreferrer" class="article-link">site</a></p>`],
    [doc({ type: 'codeBlock', content: [t('x')] }, { type: 'image', attrs: { src: 'x' } }, { type: 'scholarlyImage' }), ''],
    [doc(p([t('x', { type: 'highlight' }, { type: 'textStyle', attrs: { color: 'red' } })])), `<p ${AR}>x</p>`],
  ];
  for (const [stored, expected] of cases) {
    assert.equal(render(stored), expected, JSON.stringify(stored));
    assert.equal(render(JSON.stringify(stored)), expected, 'the same from JSON text');
  }
});

test('footnotes number by first appearance of their id, reuse it, and list once; a right-to-left block keeps its links', () => {
  const note = (id, text, number = 9) => ({ type: 'footnoteMark', attrs: { id, number, text } });
  const out = render({ type: 'doc', attrs: { lang: 'ur' }, content: [
    p([t('اول', note('b', 'حاشیہ ب')), t(' ثانی', note('a', 'حاشیہ الف')), t(' ثالث', note('b', 'ignored'))], { lang: 'ur' }),
    p([t('x', note(undefined, '<i>no id</i>'))]),
  ] });
  const ref = (n, text) => `<sup class="footnote-marker" id="fn-ref-${n}"><a href="#fn-${n}" title="${text}">[${n}]</a></sup>`;
  const item = (n, text) => `<li class="footnotes-list-item" id="fn-${n}"><span class="footnote-text">${text}</span><a class="footnote-backref" href="#fn-ref-${n}" title="Back to text"> ↩</a></li>`;
  assert.equal(out, `<p ${UR}>اول${ref(1, 'حاشیہ ب')} ثانی${ref(2, 'حاشیہ الف')} ثالث${ref(1, 'حاشیہ ب')}</p>`
    + `<p ${AR}>x${ref(3, '&lt;i&gt;no id&lt;/i&gt;')}</p>`
    + `<section class="footnotes-section font-nastaliq" dir="rtl" lang="ur"><h4 class="footnotes-section-title">حواشی</h4><ol class="footnotes-list">`
    + `${item(1, 'حاشیہ ب')}${item(2, 'حاشیہ الف')}${item(3, '&lt;i&gt;no id&lt;/i&gt;')}</ol></section>`);
});

test('the older block format: texts stay text, levels clamp, unknown blocks drop', () => {
  const out = render({ blocks: [
    { type: 'header', data: { level: 6, text: 'H', lang: 'en' } },
    { type: 'paragraph', data: { text: '<b>bold</b> <img src=x onerror=alert(1)>' } },
    { type: 'quote', data: { text: 'قول', caption: 'قائل', lang: 'ur' } },
    { type: 'list', data: { style: 'unordered', items: ['a', 7, '<i>b</i>'] } },
    { type: 'list', data: { style: 'ordered', items: ['c'] } },
    { type: 'delimiter' },
    { type: 'raw', data: { html: '<script>alert(1)</script>' } },
    null,
  ] });
  assert.equal(out, `<h3 ${EN}>H</h3><p ${AR}>&lt;b&gt;bold&lt;/b&gt; &lt;img src=x onerror=alert(1)&gt;</p>`
    + `<blockquote ${UR}><p>قول</p><footer>قائل</footer></blockquote>`
    + `<ul ${AR}><li>a</li><li></li><li>&lt;i&gt;b&lt;/i&gt;</li></ul><ol ${AR}><li>c</li></ol><hr>`);
  assert.equal(render({ blocks: [] }), '');
});

test('bodies that are not documents: plain text, empty, invalid JSON, wrong shapes', () => {
  assert.equal(render('نص عادي <b>x</b>'), `<p ${AR}>نص عادي &lt;b&gt;x&lt;/b&gt;</p>`);
  assert.equal(render(''), '');
  assert.equal(render('{"type":"doc","content":[{"type":'), `<p ${AR}>{"type":"doc","content":[{"type":</p>`);
  for (const odd of ['null', '42', '"text"', '[]', '{"type":"doc","content":"x"}', '{"type":"doc","content":[1,null,"p"]}']) {
    assert.doesNotThrow(() => render(odd), odd);
  }
});

test('hostile documents: script schemes, markup everywhere, event and style attributes, deep nesting', () => {
  const hostileHrefs = ['javascript:alert(1)', 'JaVaScRiPt:alert(1)', ' java\tscript:alert(1)', 'java\u0000script:x', 'jav&#x61;script:alert(1)',
    '\u2028javascript:x', 'data:text/html,<script>alert(1)</script>', 'vbscript:msgbox(1)', 'DATA:text/html;base64,PHNjcmlwdD4=', 'file:///etc/passwd', 'safhar://auth?code=1', 42, null];
  for (const href of hostileHrefs) {
    const out = render(doc(p([t('x', { type: 'link', attrs: { href, onclick: 'alert(1)', style: 'x' } })])));
    assert.ok(!/javascript|vbscript|data:|file:|safhar:|onclick|style=/i.test(out.replace(/href="[^"]*"/, '')), out);
    const address = /href="([^"]*)"/.exec(out)[1];
    assert.ok(address === '#' || /^safhar-app:\/\/app\/jav/.test(address), `${JSON.stringify(href)} → ${address}`);
  }
  const markup = '<script>alert(1)</script><img src=x onerror=alert(1)>';
  const out = render(doc(
    { type: 'paragraph', attrs: { lang: markup, onclick: 'x', style: 'color:red', class: 'evil' }, content: [t(markup, { type: 'languageMark', attrs: { lang: '" onmouseover="x' } }, { type: 'fontSizeMark', attrs: { size: '1px;background:url(x)' } })] },
    { type: 'heading', attrs: { level: '1><script>' }, content: [t(markup)] },
  ));
  assert.ok(!out.includes('<script') && !out.includes('<img') && !/onclick|onmouseover="x|evil|color:red|url\(/.test(out), out);
  let deep = p([t('deep')]);
  for (let i = 0; i < 5000; i++) deep = { type: 'blockquote', content: [deep] };
  const nested = render(doc(deep));
  assert.ok(!nested.includes('deep'), 'nesting beyond the limit is dropped');
  assert.ok((nested.match(/<blockquote/g) ?? []).length <= 65);
  const big = render(doc(...Array.from({ length: 20000 }, (_, i) => p([t(`فقرة ${i} `.repeat(30))]))));
  assert.ok(big.length > 5_000_000);
});

test('link addresses: http(s) and mailto resolved, everything else "#"', () => {
  const cases = [
    ['https://example.org/x', 'https://example.org/x'],
    ['  https://example.org/x  ', 'https://example.org/x'],
    ['mailto:a@b.c', 'mailto:a@b.c'],
    ['http://exa\u00A0mple.org', 'http://example.org/'],
    ['//example.org/p', 'https://example.org/p'],
    ['/relative', 'https://app.example/relative'],
    ['', '#'],
    ['\u0000\u0020', '#'],
    ['javascript:alert(1)', '#'],
  ];
  for (const [given, expected] of cases) assert.equal(checkLinkAddress(given, 'https://app.example/'), expected, JSON.stringify(given));
  assert.equal(checkLinkAddress('/relative', 'safhar-app://app/'), '#', 'a relative link inside the application goes nowhere');
});

test('language profile: declared, then the title, then the first block, then the snippet', () => {
  assert.deepEqual(getLangAttributes(), { lang: 'ar', class: 'font-naskh' });
  assert.deepEqual(getLangAttributes('fr'), { lang: 'fr', class: 'font-naskh' });
  assert.deepEqual(['نص', 'اردو میں', 'English', '123', '  '].map(detectLanguage), ['ar', 'ur', 'en', null, null]);
  const urduFirst = JSON.stringify(doc(p([t('  ')], { lang: 'ur' }), p([t('پہلا پیراگراف')], { lang: 'ur' })));
  assert.deepEqual(extractArticleMeta(urduFirst, '', undefined), { snippet: 'پہلا پیراگراف', lang: 'ur', dir: 'rtl', fontClass: 'font-nastaliq' });
  assert.equal(extractArticleMeta(urduFirst, 'Title', 'en').lang, 'en');
  assert.equal(extractArticleMeta(urduFirst, 'English title', null).lang, 'en');
  const older = JSON.stringify({ blocks: [{ type: 'delimiter' }, { type: 'paragraph', data: { text: '<b>Hello</b> world' } }] });
  assert.deepEqual(extractArticleMeta(older, '', ''), { snippet: 'Hello world', lang: 'en', dir: 'ltr', fontClass: 'font-serif' });
  const long = extractArticleMeta(JSON.stringify(doc(p([t('ا'.repeat(400))]))), '', 'ar').snippet;
  assert.equal(long.length, 150);
  assert.ok(long.endsWith('...'));
  assert.equal(extractArticleMeta('not json at all', '', 'ar').snippet, 'not json at all');
});
