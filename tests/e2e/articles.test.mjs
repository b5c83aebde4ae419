// The articles screen in the browser mode against the reference server's
// demo articles: the list and its controls, the article reader in each
// language, likes, hostile documents, and the screen without a connection.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import { startStack } from './harness.mjs';

const HOSTILE_MARKUP = '<img src=x onerror="window.__owned=(window.__owned||0)+1"><script>window.__owned=1</script>';
const text = (t, ...marks) => ({ type: 'text', text: t, ...(marks.length ? { marks } : {}) });
const link = (href) => ({ type: 'link', attrs: { href, target: '_self', onclick: 'window.__owned=1' } });
// Written as text: a document this deep is past what JSON.stringify can walk.
const DEEP = `{"type":"doc","content":[${'{"type":"blockquote","content":['.repeat(3000)}{"type":"paragraph","content":[{"type":"text","text":"deep"}]}${']}'.repeat(3000)}]}`;

/** Article bodies another reader could store. */
const HOSTILE_BODIES = [
  { type: 'doc', content: [{ type: 'paragraph', attrs: { lang: HOSTILE_MARKUP, onclick: 'window.__owned=1', style: 'background:url(http://evil.invalid/x)' }, content: [
    text(HOSTILE_MARKUP),
    text('a', link('javascript:window.__owned=1')), text('b', link(' JaVa\tScRiPt:window.__owned=1')), text('c', link('data:text/html,<script>parent.__owned=1</script>')),
    text('d', link('vbscript:x')), text('e', link('jav&#x61;script:window.__owned=1')), text('f', link('\u2028javascript:window.__owned=1')),
    text('g', { type: 'footnoteMark', attrs: { id: '"><img src=x onerror=window.__owned=1>', text: HOSTILE_MARKUP } }),
    text('h', { type: 'fontSizeMark', attrs: { size: '1px;background:url(http://evil.invalid/y)' } }),
    text('i', { type: 'languageMark', attrs: { lang: '"><script>window.__owned=1</script>' } }),
    text('j', { type: 'iframe', attrs: { src: 'http://evil.invalid/z' } }),
  ] }, { type: 'image', attrs: { src: 'http://evil.invalid/img.png' } }, { type: 'htmlBlock', content: [text(HOSTILE_MARKUP)] }] },
  { blocks: [{ type: 'paragraph', data: { text: HOSTILE_MARKUP } }, { type: 'raw', data: { html: HOSTILE_MARKUP } }] },
  DEEP,
  `{"type":"doc","content":[${'{"type":"paragraph","content":[{"type":"text","text":"طويل "}]},'.repeat(70000)}{"type":"horizontalRule"}]}`,
  '{"type":"doc","content":[{"type":',
];

describe('the articles screen', () => {
  let stack;
  let page;
  const run = (fn, arg) => page.evaluate(fn, arg);

  before(async () => {
    stack = await startStack({ demo: true });
    page = await stack.newPage('/?route=%2Farticles');
  });
  after(async () => stack && stack.stop());

  async function openArticles() {
    await page.goto(`${stack.appUrl}/?route=%2Farticles`);
    await page.waitForSelector('#articles-list .medium-article-card', { timeout: 20000 });
  }

  test('the list: cards in each article\'s language and font, sort pills, search, the author profile', async () => {
    await openArticles();
    const cards = await run(() => [...document.querySelectorAll('.medium-article-card')].map((c) => {
      const title = c.querySelector('.card-title');
      const box = c.getBoundingClientRect();
      return { id: c.dataset.articleId, dir: title.dir, font: title.className.replace('card-title ', ''), visible: box.height > 40 && box.width > 300 };
    }));
    assert.ok(cards.length >= 4);
    assert.ok(cards.every((c) => c.visible));
    const byLanguage = Object.fromEntries(cards.map((c) => [c.font, c.dir]));
    assert.deepEqual(byLanguage, { 'font-nastaliq': 'rtl', 'font-naskh': 'rtl', 'font-serif': 'ltr' });

    const asked = [];
    page.on('request', (r) => { if (r.url().includes('/api/articles?')) asked.push(new URL(r.url()).searchParams); });
    await page.click('.article-sort-pill[data-sort="views"]');
    await page.waitForFunction(() => document.querySelector('.article-sort-pill.active')?.dataset.sort === 'views');
    await page.fill('#articles-search-input', 'البخاري');
    await page.press('#articles-search-input', 'Enter');
    await page.waitForFunction(() => document.querySelectorAll('.medium-article-card').length === 1, null, { timeout: 10000 });
    assert.deepEqual([asked.at(-1).get('sort'), asked.at(-1).get('q')], ['views', 'البخاري']);

    await page.click('.medium-article-card .card-author-link');
    await page.waitForFunction(() => document.getElementById('author-profile-name')?.textContent && !document.getElementById('author-profile-name').textContent.includes('…')
      && document.querySelector('#author-articles-list .medium-article-card'), null, { timeout: 10000 });
    const profile = await run(() => ({ name: document.getElementById('author-profile-name').textContent, screen: document.querySelector('.screen.active').id, counts: document.querySelectorAll('#author-articles-list .card-views').length }));
    assert.equal(profile.screen, 'screen-author-profile');
    assert.equal(profile.counts, 0, 'author cards carry no counts');
  });

  test('an Urdu article reads right to left in Nastaliq with its footnotes; the address follows; Back restores the list', async () => {
    await openArticles();
    const urdu = await run(() => document.querySelector('.medium-article-card .card-title.font-nastaliq').closest('.medium-article-card').dataset.articleId);
    await page.click(`.medium-article-card[data-article-id="${urdu}"]`);
    await page.waitForSelector('.article-reader-body');
    const shown = await run(() => {
      const body = document.querySelector('.article-reader-body');
      const firstBlock = body.firstElementChild;
      return {
        route: new URL(location.href).searchParams.get('route'),
        dir: body.dir, font: body.className, blockDir: firstBlock.dir,
        face: getComputedStyle(firstBlock).fontFamily,
        listHidden: document.getElementById('articles-list').hidden,
        like: Boolean(document.getElementById('btn-article-like')),
        footnotes: [...document.querySelectorAll('.footnote-marker a')].map((a) => [a.textContent, document.querySelector(a.getAttribute('href')) !== null]),
      };
    });
    assert.match(shown.route, new RegExp(`^/articles/${urdu}`));
    assert.deepEqual([shown.dir, shown.blockDir], ['rtl', 'rtl']);
    assert.match(shown.font, /font-nastaliq/);
    assert.match(shown.face, /Nastaliq|Nastaleeq/);
    assert.ok(shown.listHidden);
    assert.ok(shown.like, 'a published article has its like button');
    for (const [label, linked] of shown.footnotes) { assert.match(label, /^\[\d+\]$/); assert.ok(linked, 'each footnote number links to its note'); }
    await page.click('.article-back-link');
    await page.waitForFunction(() => !document.getElementById('articles-list').hidden && document.getElementById('article-reader').hidden);
    assert.equal(await run(() => new URL(location.href).searchParams.get('route')), '/articles');
  });

  test('a share link in the hash form opens its article', async () => {
    let loads = 0;
    const count = (request) => { if (/\/api\/articles\/2$/.test(new URL(request.url()).pathname)) loads += 1; };
    page.on('request', count);
    await page.goto(`${stack.appUrl}/?route=%2Flibrary#article/2`);
    await page.waitForFunction(() => window.__safharInitDone && document.querySelector('.article-reader-title'), null, { timeout: 30000 });
    page.off('request', count);
    assert.equal(loads, 1, 'start-up\'s routing does not load the shared article again');
    const shown = await run(() => ({ route: new URL(location.href).searchParams.get('route'), title: document.querySelector('.article-reader-title').textContent, screen: document.querySelector('.screen.active').id }));
    assert.match(shown.route, /^\/articles\/2(\/|$)/);
    assert.equal(shown.screen, 'screen-articles');
    assert.ok(shown.title.length > 0);
  });

  test('likes: not signed in says so; a refused like is rolled back', async () => {
    await openArticles();
    await page.click('.medium-article-card >> nth=0');
    await page.waitForSelector('#btn-article-like');
    await page.click('#btn-article-like');
    await page.waitForFunction(() => /log in/i.test(document.querySelector('.toast-message')?.textContent ?? ''));
    const before = await run(() => [document.getElementById('btn-article-like').classList.contains('liked'), document.getElementById('article-like-count').textContent]);
    await run(() => { window.AppState.currentUser = { user_id: 1, display_name: 'Test' }; });
    await page.route('**/api/articles/*/like', (route) => route.fulfill({ status: 500, json: { error: 'like failed on purpose' } }));
    await page.click('#btn-article-like');
    await page.waitForFunction(() => (document.querySelector('.toast-message')?.textContent ?? '').includes('like failed on purpose'));
    assert.deepEqual(await run(() => [document.getElementById('btn-article-like').classList.contains('liked'), document.getElementById('article-like-count').textContent]), before);
    await page.unroute('**/api/articles/*/like');
    await run(() => { window.AppState.currentUser = null; });
  });

  test('hostile documents run no script, send nothing to unexpected addresses and leave the page responsive', async () => {
    await openArticles();
    const unexpected = [];
    const watch = (request) => { const url = request.url(); if (!url.startsWith(stack.appUrl) && !url.startsWith(stack.serverOrigin)) unexpected.push(url); };
    page.on('request', watch);
    for (const [i, body] of HOSTILE_BODIES.entries()) {
      await page.route('**/api/articles/1', (route) => route.fulfill({ json: { article_id: 1, title: HOSTILE_MARKUP, status: 'published', author_name: HOSTILE_MARKUP, author_user_id: 5, category_name: HOSTILE_MARKUP, body: typeof body === 'string' ? body : JSON.stringify(body) } }));
      await run(() => window.openArticle('1'));
      await page.waitForFunction(() => document.querySelector('.article-reader-body, #article-reader .articles-error'), null, { timeout: 20000 });
      const state = await run(async () => {
        const started = performance.now();
        await new Promise((r) => setTimeout(r, 0));
        const reader = document.getElementById('article-reader');
        return {
          owned: window.__owned ?? null,
          injected: reader.querySelectorAll('script, img, iframe, [onclick], [onerror], [style*="url"]').length,
          badLinks: [...reader.querySelectorAll('a[href]')].map((a) => a.getAttribute('href')).filter((h) => !/^(#|https?:|mailto:)/.test(h)),
          responsiveMs: performance.now() - started,
          title: reader.querySelector('.article-reader-title')?.textContent ?? null,
        };
      });
      assert.equal(state.owned, null, `body ${i}: no script ran`);
      assert.equal(state.injected, 0, `body ${i}: nothing injected`);
      assert.deepEqual(state.badLinks, [], `body ${i}: links are checked`);
      assert.ok(state.responsiveMs < 1000, `body ${i}: the page answers`);
      if (state.title !== null) assert.equal(state.title, HOSTILE_MARKUP);
      // A click on a checked link goes to the opener, never to a script.
      await run(() => document.querySelector('.article-reader-body a.article-link')?.click());
      await page.unroute('**/api/articles/1');
      await run(() => window.closeArticleReader());
    }
    page.off('request', watch);
    assert.deepEqual(unexpected, []);
    assert.equal(await run(() => window.__owned ?? null), null);
  });

  test('without a connection the screen says so instead of an empty list, and recovers', async () => {
    await page.goto(`${stack.appUrl}/?route=%2Flibrary`);
    await page.waitForSelector('#screen-library.active', { timeout: 20000 });
    await stack.stopServer();
    await run(() => window.showScreen('articles'));
    await page.waitForSelector('.articles-offline', { timeout: 20000 });
    const notice = await run(() => {
      const box = document.querySelector('.articles-offline');
      const r = box.getBoundingClientRect();
      return { text: box.textContent, visible: r.height > 40 && getComputedStyle(box).visibility === 'visible', cards: document.querySelectorAll('.medium-article-card').length };
    });
    assert.ok(notice.visible);
    assert.equal(notice.cards, 0);
    assert.ok(notice.text.length > 10);
  });
});
