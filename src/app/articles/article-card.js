// One article in a list: meta line (author, date, category, views and likes),
// title and snippet, each in the article's own language and font. Built from
// text nodes: titles, names and snippets come from other readers.
import { extractArticleMeta } from './article-language.js';

function el(doc, tag, className, text) {
  const element = doc.createElement(tag);
  if (className) element.className = className;
  if (text !== undefined) element.textContent = text;
  return element;
}

export function shortDate(value) {
  const date = value ? new Date(value) : null;
  if (!date || Number.isNaN(date.getTime())) return '';
  try { return date.toLocaleDateString(undefined, { dateStyle: 'short' }); } catch { return date.toISOString().slice(0, 10); }
}

/**
 * @param {object} article an article summary from the server
 * @param {{ doc?: Document, withCounts?: boolean, authorLink?: boolean }} [options]
 */
export function articleCard(article, { doc = globalThis.document, withCounts = true, authorLink = true } = {}) {
  const meta = extractArticleMeta(article.body, article.title, article.language);
  const card = el(doc, 'article', 'medium-article-card');
  card.dataset.articleId = String(article.article_id);
  card.tabIndex = 0;
  card.setAttribute('role', 'link');

  const line = el(doc, 'div', 'card-meta');
  line.dir = meta.dir;
  const name = typeof article.author_name === 'string' && article.author_name.trim() ? article.author_name : 'Anonymous';
  const author = authorLink && article.author_user_id != null
    ? el(doc, 'button', 'card-author card-author-link', name)
    : el(doc, 'span', 'card-author', name);
  if (author.tagName === 'BUTTON') {
    author.type = 'button';
    author.dataset.authorId = String(article.author_user_id);
  }
  line.append(author, el(doc, 'span', 'card-sep', '·'), el(doc, 'span', 'card-date', shortDate(article.published_at || article.created_at)));
  if (typeof article.category_name === 'string' && article.category_name) line.append(el(doc, 'span', 'card-category', article.category_name));
  if (withCounts) {
    line.append(el(doc, 'span', 'card-sep', '·'),
      el(doc, 'span', 'card-views', `👁 ${Number(article.view_count) || 0}`),
      el(doc, 'span', 'card-likes', `♥ ${Number(article.like_count) || 0}`));
  }

  const title = el(doc, 'h3', `card-title ${meta.fontClass}`, typeof article.title === 'string' ? article.title : '');
  title.dir = meta.dir;
  title.lang = meta.lang;
  const snippet = el(doc, 'p', `card-snippet ${meta.fontClass}`, meta.snippet);
  snippet.dir = meta.dir;
  snippet.lang = meta.lang;
  card.append(line, title, snippet);
  return card;
}
