// The article reader inside the articles screen: the stored document drawn
// with each block's language and font, its footnotes, likes and sharing, and
// the address following the open article.
import { apiFetch } from '../../shared/api/server-requests.js';
import { opener } from '../../shared/host-bridge.js';
import { showToast, tr } from '../../shared/utils.js';
import { buildRouteUrl, currentPath } from '../route-url.js';
import { showScreen } from '../navigation.js';
import { extractArticleMeta } from './article-language.js';
import { renderArticleBody } from './article-render.js';
import { shortDate } from './article-card.js';
import { listState } from './articles-list.js';

const $ = (id) => document.getElementById(id);
const LIST_PARTS = ['articles-header', 'articles-filters', 'articles-list', 'articles-load-more', 'article-writer'];
const STATUS_KEYS = { draft: ['articles.status.draft', 'Draft (Preview)'], submitted: ['articles.status.submitted', 'Pending Review'], rejected: ['articles.status.rejected', 'Rejected'] };

export const readerState = { openId: null, loadingId: null, origin: 'articles', loadToken: 0 };

const signedIn = () => Boolean(globalThis.window?.AppState?.currentUser);

function el(tag, className, text) {
  const element = document.createElement(tag);
  if (className) element.className = className;
  if (text !== undefined) element.textContent = text;
  return element;
}

function activeScreen() {
  return document.querySelector('.screen.active')?.id?.replace(/^screen-/, '') ?? 'articles';
}

function setListShown(shown) {
  for (const id of LIST_PARTS) {
    const part = $(id);
    if (!part) continue;
    if (id === 'article-writer') { if (!shown) part.style.display = 'none'; continue; }
    if (id === 'articles-load-more') { part.hidden = !shown || !(listState.offset < listState.total); continue; }
    part.hidden = !shown;
  }
}

function backLink() {
  const fromMine = readerState.origin === 'my-articles' || readerState.origin === 'my-drafts';
  const link = el('button', 'article-back-link', fromMine ? tr('articles.myArticles', 'My Articles') : tr('articles.backToList', 'Back to Articles'));
  link.type = 'button';
  link.addEventListener('click', () => closeArticleReader());
  return link;
}

function pushArticlePath(id, slug) {
  const path = slug ? `/articles/${id}/${encodeURIComponent(slug)}` : `/articles/${id}`;
  if (currentPath() === path && !globalThis.location.hash) return;
  globalThis.history.pushState(null, '', buildRouteUrl(path));
}

function metaLine(article, meta) {
  const line = el('div', 'article-reader-meta');
  line.dir = meta.dir;
  const name = typeof article.author_name === 'string' && article.author_name.trim() ? article.author_name : tr('articles.anonymous', 'Anonymous');
  let author;
  if (article.author_user_id != null) {
    author = el('button', 'article-author-link', name);
    author.type = 'button';
    author.addEventListener('click', () => globalThis.window.openAuthorProfile?.(article.author_user_id));
  } else {
    author = el('span', 'article-author', name);
  }
  line.append(author, el('span', 'card-sep', '·'), el('span', 'article-date', shortDate(article.published_at || article.created_at)));
  if (typeof article.category_name === 'string' && article.category_name) line.append(el('span', 'card-category', article.category_name));
  if (STATUS_KEYS[article.status]) {
    const [key, fallback] = STATUS_KEYS[article.status];
    line.append(el('span', `status-badge ${article.status}`, tr(key, fallback)));
  }
  if (article.status === 'published') {
    line.append(el('span', 'card-sep', '·'), el('span', 'article-views', `${Number(article.view_count) || 0} ${tr('articles.views', 'views')}`));
  }
  return line;
}

function engagementBar(article) {
  const bar = el('div', 'article-engagement');
  const like = el('button', `btn-article-like${article.user_liked ? ' liked' : ''}`);
  like.type = 'button';
  like.id = 'btn-article-like';
  like.append(el('span', 'article-like-icon', '♥'), el('span', '', ' '));
  const count = el('span', '', String(Number(article.like_count) || 0));
  count.id = 'article-like-count';
  like.append(count);
  like.addEventListener('click', () => toggleArticleLike(article.article_id));
  const share = el('button', 'btn-article-share', tr('articles.share', 'Share'));
  share.type = 'button';
  share.id = 'btn-article-share';
  share.addEventListener('click', () => shareArticle(article.article_id, article.title));
  bar.append(like, share);
  return bar;
}

/** Links in an article open outside the application, and only http(s) ones. */
function onBodyClick(event) {
  const link = event.target.closest?.('a.article-link');
  if (!link) return;
  event.preventDefault();
  const href = link.getAttribute('href');
  if (!/^https?:\/\//i.test(href ?? '')) return;
  if (opener.available()) opener.openUrl(href).catch?.(() => showToast(tr('articles.actionFailed', 'Action failed'), 'error'));
  else globalThis.open(href, '_blank', 'noopener,noreferrer');
}

export async function openArticle(id) {
  if (!/^\d+$/.test(String(id ?? ''))) return;
  const reader = $('article-reader');
  if (!reader) return;
  // A share link opens its article at start, and start-up's own routing then
  // names the same article: it is not loaded twice.
  if (!reader.hidden && (readerState.openId === String(id) || readerState.loadingId === String(id))) return;
  const here = activeScreen();
  if (here !== 'articles') {
    readerState.origin = here;
    showScreen('articles', false);
  } else if (readerState.openId === null) {
    readerState.origin = 'articles';
  }
  setListShown(false);
  reader.hidden = false;
  reader.replaceChildren(el('p', 'articles-loading', tr('articles.loading', 'Loading...')));
  const token = ++readerState.loadToken;
  readerState.loadingId = String(id);
  let article;
  try {
    const body = await apiFetch(`/api/articles/${id}`);
    article = body?.article && typeof body.article === 'object' ? body.article : body;
    if (!article || typeof article !== 'object') throw new Error(tr('articles.failedToLoad', 'Failed to load this article.'));
  } catch (error) {
    if (token !== readerState.loadToken) return;
    readerState.loadingId = null;
    reader.replaceChildren(backLink(), el('p', 'articles-error', error?.message || tr('articles.failedToLoad', 'Failed to load this article.')));
    return;
  }
  if (token !== readerState.loadToken) return;
  const meta = extractArticleMeta(article.body, article.title, article.language);
  const header = el('header', 'article-reader-header');
  header.dir = meta.dir;
  const title = el('h1', `article-reader-title ${meta.fontClass}`, typeof article.title === 'string' ? article.title : '');
  title.lang = meta.lang;
  header.append(title, metaLine(article, meta));
  const bodyBox = el('div', `article-reader-body ${meta.fontClass}`);
  bodyBox.dir = meta.dir;
  bodyBox.lang = meta.lang;
  bodyBox.append(renderArticleBody(article.body));
  bodyBox.addEventListener('click', onBodyClick);
  reader.replaceChildren(backLink(), header, bodyBox);
  if (article.status === 'published') reader.append(engagementBar(article));
  readerState.openId = String(id);
  readerState.loadingId = null;
  pushArticlePath(id, typeof article.slug === 'string' ? article.slug : '');
}

export function closeArticleReader() {
  readerState.openId = null;
  readerState.loadingId = null;
  readerState.loadToken += 1;
  if (globalThis.location.hash || currentPath().startsWith('/articles/')) {
    globalThis.history.replaceState(null, '', buildRouteUrl('/articles'));
  }
  const reader = $('article-reader');
  if (reader) { reader.hidden = true; reader.replaceChildren(); }
  const origin = readerState.origin;
  if (origin === 'my-articles' || origin === 'my-drafts') { showScreen('my-articles'); return; }
  setListShown(true);
  if (origin !== 'articles') showScreen(origin);
}

export async function toggleArticleLike(id) {
  if (!signedIn()) { showToast(tr('auth.loginRequired', 'Please log in first'), 'error'); return; }
  const button = $('btn-article-like');
  const count = $('article-like-count');
  // Shown at once, undone if the server refuses.
  const before = { liked: button?.classList.contains('liked'), count: count?.textContent };
  if (button && count) {
    button.classList.toggle('liked', !before.liked);
    count.textContent = String(Math.max(0, (Number(before.count) || 0) + (before.liked ? -1 : 1)));
  }
  try {
    const answer = await apiFetch(`/api/articles/${id}/like`, { method: 'POST' });
    if (button) button.classList.toggle('liked', Boolean(answer?.liked));
    if (count && answer?.like_count != null) count.textContent = String(Number(answer.like_count) || 0);
    showToast(answer?.liked ? tr('articles.liked', 'Article liked!') : tr('articles.likeRemoved', 'Like removed'), 'success');
  } catch (error) {
    if (button) button.classList.toggle('liked', Boolean(before.liked));
    if (count) count.textContent = before.count;
    showToast(error?.message || tr('articles.actionFailed', 'Action failed'), 'error');
  }
}

export async function shareArticle(id, title) {
  const link = `${globalThis.location.origin}/articles#article/${id}`;
  try {
    if (typeof globalThis.navigator?.share === 'function') {
      await globalThis.navigator.share({ title: title || 'Article', url: link });
      return;
    }
  } catch { /* no share sheet: copy instead */ }
  try {
    await globalThis.navigator.clipboard.writeText(link);
    showToast(tr('articles.linkCopied', 'Link copied'), 'success');
  } catch {
    showToast(`${tr('articles.articleUrl', 'Article URL: ')}${link}`, 'info');
  }
}

/** A share link ("#article/<id>") opens its article once the screen is ready. */
export function handleArticleHashRoute() {
  const match = /^#article\/(\d+)$/.exec(globalThis.location.hash);
  if (!match) return false;
  if (currentPath() !== '/articles') {
    globalThis.history.replaceState(null, '', buildRouteUrl('/articles', globalThis.location.search, `#article/${match[1]}`));
  }
  if (readerState.openId !== match[1]) openArticle(match[1]);
  return true;
}
