// The article writer against the reference server with the demo writer:
// writing a mixed-language article with a footnote, saving, editing and
// submitting it; nothing typed lost on leaving or on failed saves; uploads;
// hostile pasted markup.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';

import { signInLinkFromServer } from '../support/sign-in.mjs';
import { startStack } from './harness.mjs';
import { assertSeen } from './visual-checks.mjs';

describe('the article writer', () => {
  let stack;
  let page;
  const requests = [];
  const run = (fn, arg) => page.evaluate(fn, arg);
  const count = (method, pattern) => requests.filter((r) => r.method === method && pattern.test(r.path)).length;
  const lastToast = () => run(() => [...document.querySelectorAll('.toast-message')].map((t) => t.textContent).join(' | '));
  const editorText = () => run(() => document.querySelector('#tiptap-container .ProseMirror').innerText);
  const pill = () => run(() => { const p = document.getElementById('editor-autosave-status'); return { cls: p.className, text: p.textContent.trim() }; });

  before(async () => {
    stack = await startStack({ demo: true });
    page = await stack.context.newPage();
    page.on('request', (r) => { const u = new URL(r.url()); if (u.pathname.startsWith('/api/')) requests.push({ method: r.method(), path: u.pathname }); });
    await page.goto(`${stack.appUrl}/?route=%2Farticles`);
    await page.waitForFunction(() => window.__safharInitDone === true, null, { timeout: 20000 });
    const link = await signInLinkFromServer(`${stack.serverOrigin}/api/auth/google?client=desktop`, { email: 'writer@safhar.example', name: 'Fatima Writer' });
    const token = new URL(stack.launchUrl).searchParams.get('token');
    await fetch(`${stack.appUrl}/__launch?token=${token}`, { method: 'POST', body: JSON.stringify({ argv: ['safhar-library', link] }) });
    await page.waitForFunction(() => window.AppState.currentUser, null, { timeout: 10000 });
  });
  after(async () => stack && stack.stop());

  async function openWriter(id) {
    await run((articleId) => window.showArticleWriter(articleId), id);
    await page.waitForSelector('#tiptap-container .ProseMirror', { timeout: 20000 });
  }
  async function leaveWriter() {
    await run(() => window.hideArticleWriter(undefined, { force: true }));
  }
  async function chooseLanguage(lang) {
    await page.selectOption('#editor-font-select', { value: { ar: 'font-naskh', ur: 'font-nastaliq', en: 'font-serif' }[lang] });
  }

  test('write a mixed-language article with a footnote, save, reload, edit, submit', async () => {
    await page.click('#btn-write-article');
    await page.waitForSelector('#tiptap-container .ProseMirror', { timeout: 20000 });
    for (const [sel, what] of [['#article-writer-back', 'back link'], ['#btn-save-draft', 'Save Draft'], ['#btn-submit-review', 'Submit'],
      ['#tiptap-toolbar [data-action="bold"]', 'the bold button'], ['#editor-font-select', 'the language select'], ['#write-article-title', 'the title'],
      ['#editor-autosave-status', 'the status pill']]) await assertSeen(page, sel, what);
    assert.equal(await run(() => document.body.classList.contains('writer-immersive-mode')), true);
    assert.equal((await pill()).cls, 'editor-autosave-status-pill unsaved');

    // An Urdu title turns the empty editor right to left with the Nastaliq face.
    await page.fill('#write-article-title', 'اردو نثر کے اسالیب');
    const editorLook = await run(() => { const e = document.querySelector('#tiptap-container .ProseMirror'); return { dir: e.dir, lang: e.lang, nastaliq: e.classList.contains('font-nastaliq') }; });
    assert.deepEqual(editorLook, { dir: 'rtl', lang: 'ur', nastaliq: true });

    await page.click('#tiptap-container .ProseMirror');
    await page.keyboard.type('یہ اردو کا پہلا پیراگراف ہے۔');
    await page.keyboard.press('Enter');
    await chooseLanguage('en');
    await page.keyboard.type('An English paragraph with a note');
    // The last word becomes a footnote; its note is typed at the end.
    for (let i = 0; i < 4; i += 1) await page.keyboard.press('Shift+ArrowLeft');
    await page.click('#tiptap-toolbar [data-action="footnote"]');
    await page.keyboard.type('Source of the note');
    await page.keyboard.press('Enter');
    await chooseLanguage('ar');
    await page.keyboard.type('فقرة عربية في آخر المقال');
    assert.equal((await pill()).cls, 'editor-autosave-status-pill unsaved');

    // Two quick saves create the article once and then update it.
    const posts = count('POST', /^\/api\/articles$/);
    await run(() => Promise.all([window.saveArticleDraft(true), window.saveArticleDraft(false)]));
    assert.equal(count('POST', /^\/api\/articles$/) - posts, 1);
    assert.equal((await pill()).cls.includes('unsaved'), false);

    const saved = await run(async () => (await window.apiFetch('/api/articles/mine?limit=100', { method: 'GET' })).articles);
    const mine = saved.find((a) => a.title === 'اردو نثر کے اسالیب');
    assert.ok(mine, 'the draft is on the server');
    assert.equal(mine.status, 'draft');
    const doc = JSON.parse(mine.body);
    assert.deepEqual(doc.content.map((b) => [b.type, b.attrs.lang]), [['paragraph', 'ur'], ['paragraph', 'en'], ['paragraph', 'en'], ['paragraph', 'ar']]);
    const noted = doc.content[1].content.find((n) => (n.marks || []).some((m) => m.type === 'footnoteMark'));
    assert.equal(noted.text, 'note');
    assert.equal(noted.marks.find((m) => m.type === 'footnoteMark').attrs.number, 1);
    assert.match(doc.content[2].content[0].text, /^\[1\] Source of the note/);

    // After a reload: My Articles lists it as a draft; Edit opens it as saved.
    await page.goto(`${stack.appUrl}/?route=%2Fmy-articles`);
    await page.waitForSelector(`#my-drafts-full-list .my-draft-item[data-article-id="${mine.article_id}"]`, { timeout: 20000 });
    await assertSeen(page, `.my-draft-item[data-article-id="${mine.article_id}"] .my-draft-edit`, 'Edit');
    await page.click(`.my-draft-item[data-article-id="${mine.article_id}"] .my-draft-edit`);
    await page.waitForSelector('#tiptap-container .ProseMirror', { timeout: 20000 });
    assert.equal(await page.inputValue('#write-article-title'), 'اردو نثر کے اسالیب');
    assert.match(await editorText(), /Source of the note/);
    const blocks = await run(() => [...document.querySelectorAll('#tiptap-container .ProseMirror > p')].map((p) => [p.lang, p.className]));
    assert.deepEqual(blocks.map((b) => b[0]), ['ur', 'en', 'en', 'ar']);
    assert.equal(await run(() => document.querySelector('#tiptap-container sup.footnote-marker').getAttribute('number')), '1');

    // Submit: the dialog asks for a category, then the article is submitted.
    await page.click('#btn-submit-review');
    await page.waitForFunction(() => getComputedStyle(document.querySelector('#publish-preview-modal .modal-content')).opacity === '1');
    await assertSeen(page, '#btn-confirm-publish', 'Confirm & Submit');
    assert.equal(await page.inputValue('#publish-language-select'), 'ur');
    await page.click('#btn-confirm-publish');
    assert.match(await lastToast(), /Please select a category/);
    await page.waitForFunction(() => document.querySelectorAll('#publish-category-select option').length > 1);
    await page.selectOption('#publish-category-select', { index: 1 });
    await page.click('#btn-confirm-publish');
    await page.waitForSelector(`#screen-my-drafts.active .my-draft-item[data-article-id="${mine.article_id}"] .status-badge.submitted`, { timeout: 10000 });
    assert.equal(await run(() => document.querySelector('#my-drafts-tabs .active').dataset.filter), 'submitted');
    assert.equal(await run(() => document.body.classList.contains('writer-immersive-mode')), false);
  });

  test('nothing typed is lost: leaving asks first, failed saves keep the text and say why', async () => {
    await openWriter();
    await page.fill('#write-article-title', 'Kept text');
    await page.click('#tiptap-container .ProseMirror');
    await page.keyboard.type('Words that must survive');

    // The back link and Escape ask; declining keeps the writer and its text.
    const asked = [];
    const decline = (dialog) => { asked.push(dialog.message()); dialog.dismiss(); };
    page.on('dialog', decline);
    await page.click('#article-writer-back');
    await page.keyboard.press('Escape');
    page.off('dialog', decline);
    assert.equal(asked.length, 2);
    assert.match(asked[0], /unsaved/i);
    assert.match(await editorText(), /Words that must survive/);
    // Closing the window or leaving the page is held by the page's beforeunload answer.
    assert.equal(await run(() => { const e = new Event('beforeunload', { cancelable: true }); window.dispatchEvent(e); return e.defaultPrevented; }), true);

    // A 500, then the server unreachable: the text stays, the reason is shown, the pill stays unsaved.
    for (const [what, handler, reason] of [
      ['500', (route) => route.fulfill({ status: 500, contentType: 'application/json', body: '{"error":"database is locked"}' }), /database is locked/],
      ['unreachable', (route) => route.abort('connectionrefused'), /.+/],
    ]) {
      await page.route('**/api/articles', handler);
      await run(() => window.saveArticleDraft(false));
      await page.unroute('**/api/articles', handler);
      assert.match(await lastToast(), /Failed to save|Your content is still in the editor/, what);
      assert.match(await lastToast(), reason, what);
      assert.match(await editorText(), /Words that must survive/, what);
      assert.equal((await pill()).cls, 'editor-autosave-status-pill unsaved', what);
    }

    // An expired token: refreshed once, then the save goes through.
    await run(() => { window.AppState.token = 'expired-token'; });
    const refreshes = count('POST', /^\/api\/auth\/refresh$/);
    assert.equal(await run(() => window.saveArticleDraft(true)), true);
    assert.equal(count('POST', /^\/api\/auth\/refresh$/) - refreshes, 1);
    assert.equal((await pill()).cls, 'editor-autosave-status-pill');

    // Saved: leaving asks nothing.
    page.on('dialog', decline);
    await page.click('#article-writer-back');
    page.off('dialog', decline);
    assert.equal(asked.length, 2);
    assert.equal(await run(() => document.getElementById('article-writer').style.display), 'none');

    // A published article cannot be edited: the server's 409 is shown.
    const published = await run(async () => (await window.apiFetch('/api/articles/mine?limit=100', { method: 'GET' })).articles.find((a) => a.status === 'published').article_id);
    await openWriter(published);
    await page.click('#tiptap-container .ProseMirror');
    await page.keyboard.type(' x');
    assert.equal(await run(() => window.saveArticleDraft(false)), false);
    assert.match(await lastToast(), /can no longer be edited/);
    await leaveWriter();
  });

  test('uploads are checked before sending; a network failure is reported', async () => {
    await run(() => window.showUploadArticleModal());
    // Opened and settled: a fade that has not started yet still reads opacity 1.
    await page.waitForFunction(() => {
      const content = document.querySelector('#upload-article-modal .modal-content');
      return getComputedStyle(content).opacity === '1' && document.getElementById('upload-article-modal').getAnimations({ subtree: true }).length === 0;
    });
    await assertSeen(page, '#upload-article-modal .modal-content', 'the upload dialog');
    await page.fill('#upload-article-form input[name="title"]', 'A finished paper');
    await page.fill('#upload-article-form input[name="author_name"]', 'Fatima');
    const uploads = () => count('POST', /^\/api\/articles\/upload-doc$/);
    const before = uploads();
    // Files on disk: the browser reads them itself, as it would a reader's.
    const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'safhar-upload-'));
    const file = (name, size) => { const p = path.join(folder, name); fs.writeFileSync(p, ''); fs.truncateSync(p, size); return p; };
    const LIMIT = 15 * 1024 * 1024;
    for (const [input, message] of [[file('paper.docx', LIMIT + 1), /File is larger than 15 MB/], [file('paper.exe', 100), /Please choose a document/]]) {
      await page.setInputFiles('#upload-article-form input[name="doc"]', input);
      await page.click('#upload-article-form button[type="submit"]');
      assert.match(await lastToast(), message);
    }
    assert.equal(uploads(), before, 'nothing was sent');

    await page.setInputFiles('#upload-article-form input[name="doc"]', file('paper.pdf', LIMIT));
    await page.route('**/api/articles/upload-doc', (route) => route.abort('connectionreset'));
    await page.click('#upload-article-form button[type="submit"]');
    await page.waitForFunction(() => /Upload failed/.test(document.body.innerText));
    await page.unroute('**/api/articles/upload-doc');
    assert.equal(await run(() => document.querySelector('#upload-article-form button[type="submit"]').disabled), false);

    await page.click('#upload-article-form button[type="submit"]');
    await page.waitForSelector('#screen-my-drafts.active .my-draft-item .my-draft-title >> text=A finished paper', { timeout: 20000 });
    assert.equal(await run(() => document.getElementById('upload-article-modal').style.display), 'none');
  });

  test('pasted hostile markup is stored as the format\'s nodes only and reads back without running', async () => {
    await run(() => window.closeUploadArticleModal());
    await openWriter();
    await page.fill('#write-article-title', 'Pasted');
    await page.click('#tiptap-container .ProseMirror');
    const nested = `${'<div><span>'.repeat(20000)}deep${'</span></div>'.repeat(20000)}`;
    const started = Date.now();
    // The editor's own paste path (what a paste event runs), with the HTML a clipboard would hold.
    await run((html) => {
      document.querySelector('#tiptap-container .ProseMirror').editor.view.pasteHTML(html);
    }, '<p onclick="window.__owned=1" style="background:url(http://evil.invalid/a)">safe <a href="javascript:window.__owned=1">bad</a> '
      + '<a href=" JaVaScRiPt:window.__owned=1">bad2</a><img src=x onerror="window.__owned=1"><script>window.__owned=1</script>'
      + '<iframe src="http://evil.invalid/f"></iframe><b>kept</b></p>' + nested);
    assert.ok(Date.now() - started < 15000, 'the paste finished');
    assert.equal(await run(() => window.saveArticleDraft(true)), true);
    const body = await run(async () => (await window.apiFetch('/api/articles/mine?limit=100', { method: 'GET' })).articles.find((a) => a.title === 'Pasted').body);
    const allowed = new Set(['doc', 'paragraph', 'heading', 'blockquote', 'bulletList', 'orderedList', 'listItem', 'horizontalRule', 'codeBlock', 'text', 'hardBreak']);
    const marks = new Set(['bold', 'italic', 'strike', 'code', 'underline', 'link', 'languageMark', 'fontSizeMark', 'footnoteMark']);
    const walk = (n) => { assert.ok(allowed.has(n.type), n.type); for (const m of n.marks || []) assert.ok(marks.has(m.type), m.type); (n.content || []).forEach(walk); };
    walk(JSON.parse(body));
    assert.ok(!/javascript:|evil\.invalid|onerror|onclick/i.test(body), 'hostile parts were kept');
    assert.match(body, /"kept"/);
    assert.match(body, /"deep"/);
    assert.equal(await run(() => window.__owned), undefined);
    await leaveWriter();
  });
});
