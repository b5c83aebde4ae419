// The editor bundle in the page: loaded once on first use, its document
// format round-tripping through the real editor, and the converter from the
// older block format.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import { startStack } from './harness.mjs';

const t = (text, ...marks) => ({ type: 'text', text, ...(marks.length ? { marks } : {}) });
const bold = { type: 'bold' };
const italic = { type: 'italic' };

/** Older-format documents and the current documents they become. */
const CONVERSIONS = [
  ['no blocks', { time: 1 }, []],
  ['headers clamp to levels 2 and 3', { blocks: [
    { type: 'header', data: { level: 1, text: 'واحد' } },
    { type: 'header', data: { level: 6, text: 'ستة', lang: 'ur' } },
    { type: 'header', data: { text: 'بلا مستوى' } },
  ] }, [
    { type: 'heading', attrs: { level: 2, lang: 'ar' }, content: [t('واحد')] },
    { type: 'heading', attrs: { level: 3, lang: 'ur' }, content: [t('ستة')] },
    { type: 'heading', attrs: { level: 2, lang: 'ar' }, content: [t('بلا مستوى')] },
  ]],
  ['a quote with a caption is followed by its own paragraph', { blocks: [{ type: 'quote', data: { text: 'قول', caption: 'قائل', lang: 'ar' } }] }, [
    { type: 'blockquote', attrs: { lang: 'ar' }, content: [{ type: 'paragraph', attrs: { lang: 'ar' }, content: [t('قول')] }] },
    { type: 'paragraph', attrs: { lang: 'ar' }, content: [t('— قائل')] },
  ]],
  ['inner marks come first', { blocks: [{ type: 'paragraph', data: { text: '<b>one <i>two</i></b>' } }] }, [
    { type: 'paragraph', attrs: { lang: 'ar' }, content: [t('one ', bold), t('two', italic, bold)] },
  ]],
  ['spans, links, line breaks and markup that is not inline', { blocks: [{ type: 'paragraph', data: { lang: 'en', text:
    'a<span lang="ur">اردو</span><span>plain</span><br><a href="https://example.org/x">link</a><u>u</u><img src=x onerror="window.__owned=1"><!-- c -->' } }] }, [
    { type: 'paragraph', attrs: { lang: 'en' }, content: [
      t('a'), t('اردو', { type: 'languageMark', attrs: { lang: 'ur' } }), t('plain'),
      t('link', { type: 'link', attrs: { href: 'https://example.org/x', target: '_blank' } }), t('u', { type: 'underline' }),
    ] },
  ]],
  ['lists, the delimiter, and blocks of unknown types', { blocks: [
    { type: 'list', data: { style: 'ordered', items: ['أ', 'ب'] } },
    { type: 'image', data: { url: 'http://evil.invalid/x.png' } },
    { type: 'list', data: { style: 'checklist', items: ['<i>x</i>'], lang: 'en' } },
    { type: 'delimiter', data: {} },
    { type: 'paragraph', data: { text: '' } },
  ] }, [
    { type: 'orderedList', attrs: { lang: 'ar' }, content: ['أ', 'ب'].map((x) => ({ type: 'listItem', attrs: { lang: 'ar' }, content: [{ type: 'paragraph', attrs: { lang: 'ar' }, content: [t(x)] }] })) },
    { type: 'bulletList', attrs: { lang: 'en' }, content: [{ type: 'listItem', attrs: { lang: 'en' }, content: [{ type: 'paragraph', attrs: { lang: 'en' }, content: [t('x', italic)] }] }] },
    { type: 'horizontalRule' },
    { type: 'paragraph', attrs: { lang: 'ar' }, content: [] },
  ]],
];

/** Every node, mark and attribute of the format. */
const FULL_DOCUMENT = { type: 'doc', content: [
  { type: 'heading', attrs: { level: 3, lang: 'ur', dir: 'rtl', textAlign: 'center' }, content: [t('عنوان')] },
  { type: 'paragraph', attrs: { lang: 'en', dir: 'ltr', textAlign: 'justify' }, content: [
    t('b', bold), t('i', italic), t('s', { type: 'strike' }), t('c', { type: 'code' }), t('u', { type: 'underline' }),
    t('l', { type: 'link', attrs: { href: 'https://example.org/', target: '_blank' } }),
    t('اردو', { type: 'languageMark', attrs: { lang: 'ur' } }, { type: 'fontSizeMark', attrs: { size: '1.25rem' } }),
    { type: 'hardBreak' },
    t('note', { type: 'footnoteMark', attrs: { id: 'fn-1', number: 2, text: 'حاشية' } }),
  ] },
  { type: 'blockquote', attrs: { lang: 'ar', textAlign: 'right' }, content: [{ type: 'paragraph', attrs: { lang: 'ar' }, content: [t('قول')] }] },
  { type: 'bulletList', attrs: { lang: 'en', dir: 'ltr' }, content: [{ type: 'listItem', attrs: { lang: 'en', textAlign: 'left' }, content: [{ type: 'paragraph', attrs: { lang: 'en' }, content: [t('one')] }] }] },
  { type: 'orderedList', attrs: { lang: 'ur', start: 4 }, content: [{ type: 'listItem', attrs: { lang: 'ur' }, content: [{ type: 'paragraph', attrs: { lang: 'ur' }, content: [t('چار')] }] }] },
  { type: 'horizontalRule' },
  { type: 'codeBlock', attrs: { language: 'js' }, content: [t('x = 1')] },
  { type: 'paragraph', attrs: { lang: 'ar' }, content: [t('آخر')] },
] };

describe('the editor bundle', () => {
  let stack;
  let page;
  const run = (fn, arg) => page.evaluate(fn, arg);

  before(async () => {
    stack = await startStack();
    page = await stack.newPage('/');
    await page.waitForFunction(() => window.__safharInitDone === true, null, { timeout: 20000 });
  });
  after(async () => stack && stack.stop());

  test('loads only when asked, once for concurrent callers, and again after a failed download', async () => {
    assert.equal(await run(() => Boolean(window.__SafharEditor || document.querySelector('script[data-safhar-editor]'))), false);
    let requests = 0;
    await page.route('**/editor.js*', (route) => { requests += 1; return route.abort(); });
    const failed = await run(() => Promise.allSettled([window.loadEditorBundle(), window.loadEditorBundle()])
      .then((all) => ({ reasons: all.map((r) => r.reason?.message), scripts: document.querySelectorAll('script[data-safhar-editor]').length })));
    assert.deepEqual(failed, { reasons: ['editor.js failed to download', 'editor.js failed to download'], scripts: 0 });
    assert.equal(requests, 1);

    await page.unroute('**/editor.js*');
    requests = 0;
    page.on('request', (r) => { if (r.url().includes('/editor.js')) requests += 1; });
    const loaded = await run(async () => {
      const [a, b] = await Promise.all([window.loadEditorBundle(), window.loadEditorBundle()]);
      const again = await window.loadEditorBundle();
      return { same: a === b && b === again, members: Object.keys(a).sort(), src: document.querySelector('script[data-safhar-editor="1"]').getAttribute('src') };
    });
    assert.deepEqual(loaded, { same: true, members: ['Editor', 'convertEditorJsToTiptap', 'getEditorExtensions', 'getLangAttributes'], src: '/editor.js?v=2' });
    assert.equal(requests, 1);
  });

  test('converts the older block format', async () => {
    await run(() => window.loadEditorBundle());
    for (const [name, older, content] of CONVERSIONS) {
      const converted = await run((o) => window.__SafharEditor.convertEditorJsToTiptap(o), older);
      assert.deepEqual(converted, { type: 'doc', content }, name);
    }
    assert.equal(await run(() => window.__owned), undefined, 'markup in older text ran');
    const langs = await run(() => [undefined, 'ar', 'ur', 'en', 'fr'].map((l) => window.__SafharEditor.getLangAttributes(l)));
    assert.deepEqual(langs, [
      { lang: 'ar', class: 'font-naskh' }, { lang: 'ar', class: 'font-naskh' }, { lang: 'ur', class: 'font-nastaliq' },
      { lang: 'en', class: 'font-serif' }, { lang: 'fr', class: 'font-naskh' },
    ]);
  });

  test('every node, mark and attribute survives the editor; converted documents load in it', async () => {
    const result = await run(({ full, older }) => {
      const { Editor, getEditorExtensions, convertEditorJsToTiptap } = window.__SafharEditor;
      const make = (content) => new Editor({ element: document.createElement('div'), extensions: getEditorExtensions(), content });
      const editor = make(full);
      const json = editor.getJSON();
      const html = editor.getHTML();
      editor.destroy();
      // What the editor keeps must hold every attribute the stored document had.
      const missing = [];
      const holds = (want, got, path) => {
        if (want === null || typeof want !== 'object') { if (want !== got) missing.push(`${path}: ${JSON.stringify(want)} != ${JSON.stringify(got)}`); return; }
        for (const key of Object.keys(want)) holds(want[key], got?.[key], `${path}.${key}`);
      };
      holds(full, json, 'doc');
      const reloaded = make(json);
      const same = JSON.stringify(reloaded.getJSON()) === JSON.stringify(json);
      reloaded.destroy();
      const converted = older.map((o) => { const e = make(convertEditorJsToTiptap(o)); const text = e.getText(); e.destroy(); return text; });
      return { missing, same, html, converted };
    }, { full: FULL_DOCUMENT, older: CONVERSIONS.map((c) => c[1]) });
    assert.deepEqual(result.missing, []);
    assert.ok(result.same, 'a saved document loads back unchanged');
    assert.match(result.html, /<h3 lang="ur" class="font-nastaliq" dir="rtl" style="text-align: center;">عنوان<\/h3>/);
    assert.match(result.html, /<sup data-footnote="" class="footnote-marker" id="fn-1" number="2" text="حاشية" title="حاشية">note<\/sup>/);
    assert.match(result.html, /<a [^>]*class="article-link"[^>]*>l<\/a>/);
    assert.match(result.html, /<span lang="ur" class="font-nastaliq"><span style="font-size: 1.25rem;">اردو<\/span><\/span>/);
    assert.match(result.converted[4], /aاردوplain/);
  });

  test('pasted HTML keeps only the format\'s nodes, marks and attributes', async () => {
    const json = await run(() => {
      const { Editor, getEditorExtensions } = window.__SafharEditor;
      const editor = new Editor({ element: document.createElement('div'), extensions: getEditorExtensions() });
      editor.commands.setContent(
        '<p lang="ur" dir="rtl" style="text-align: center; color: red" onclick="window.__owned=1">x '
        + '<span lang="en" style="font-size: 1.5rem">y</span><sup data-footnote id="fn-9" number="3" text="n">z</sup>'
        + '<a href="javascript:window.__owned=1">bad</a><img src=x onerror="window.__owned=1"><script>window.__owned=1</script></p>'
        + '<h1>one</h1><h2>two</h2><iframe src="http://evil.invalid/"></iframe>');
      const out = editor.getJSON();
      editor.destroy();
      return { out, owned: window.__owned };
    });
    assert.equal(json.owned, undefined);
    const [para, demoted, heading] = json.out.content;
    assert.deepEqual(para.attrs, { lang: 'ur', dir: 'rtl', textAlign: 'center' });
    const marked = Object.fromEntries(para.content.map((n) => [n.text, (n.marks || []).map((m) => ({ type: m.type, ...m.attrs }))]));
    assert.deepEqual(marked.y, [{ type: 'languageMark', lang: 'en' }, { type: 'fontSizeMark', size: '1.5rem' }]);
    assert.deepEqual(marked.z, [{ type: 'footnoteMark', id: 'fn-9', number: 3, text: 'n' }]);
    assert.ok(!JSON.stringify(json.out).includes('javascript:'), 'a javascript: link was kept');
    // Only levels 2 and 3 exist: a first-level heading is kept as a paragraph.
    assert.deepEqual([demoted.type, demoted.content[0].text], ['paragraph', 'one']);
    assert.deepEqual([heading.type, heading.attrs.level, heading.content[0].text], ['heading', 2, 'two']);
    assert.ok(!JSON.stringify(json.out).includes('evil.invalid'));
  });
});
