// "My Articles": the reader's own articles by status, with edit, submit and
// delete, and the count on the articles screen's button.
import { apiFetch } from '../../../shared/api/server-requests.js';
import { refreshIcons, showToast, tr } from '../../../shared/utils.js';
import { blockLanguage, detectLanguage } from '../article-language.js';
import { openArticle } from '../article-reader.js';
import { showArticleWriter } from './writer-session.js';
import { submitExistingArticle } from './writer-save.js';
import { $, el, writerState } from './writer-state.js';

const STATUS_TEXT = {
  draft: ['articles.badge.draft', 'Draft'],
  submitted: ['articles.status.submitted', 'Pending Review'],
  published: ['articles.status.published', 'Published'],
  rejected: ['articles.status.rejected', 'Rejected'],
};
const FILTERS = ['all', 'draft', 'submitted', 'published'];
let drawnOnce = false;

export async function loadMyArticles() {
  try {
    const answer = await apiFetch('/api/articles/mine?limit=100', { method: 'GET' });
    writerState.myArticles = Array.isArray(answer?.articles) ? answer.articles : [];
    const count = $('my-articles-count');
    if (count) count.textContent = String(writerState.myArticles.length);
    const button = $('btn-my-articles');
    if (button) button.style.display = '';
    return writerState.myArticles;
  } catch (err) {
    console.warn('My articles load error:', err);
    return null;
  }
}

function statusBadge(status) {
  const [key, fallback] = STATUS_TEXT[status] || [null, String(status ?? '')];
  return el('span', `status-badge ${String(status ?? '').replace(/[^a-z]/g, '')}`, key ? tr(key, fallback) : fallback);
}

function formatDate(value) {
  const date = new Date(value);
  if (Number.isNaN(date.getTime())) return '';
  return date.toLocaleDateString(document.documentElement.lang || 'ar', { year: 'numeric', month: 'short', day: 'numeric' });
}

function actionButton(label, action, id, icon) {
  const button = el('button', `btn btn-sm my-draft-action my-draft-${action}`);
  button.type = 'button';
  button.dataset.action = action;
  button.dataset.id = String(id);
  if (icon) { const i = el('i'); i.dataset.lucide = icon; i.setAttribute('aria-hidden', 'true'); button.append(i); }
  button.append(el('span', '', label));
  return button;
}

function articleItem(article) {
  const item = el('article', 'my-draft-item');
  item.dataset.articleId = String(article.article_id);
  const head = el('div', 'my-draft-head');
  const title = el('button', 'my-draft-title', article.title || tr('articles.untitled', 'Untitled Article'));
  title.type = 'button';
  title.dataset.action = 'view';
  // The title is drawn in its own language's face and direction.
  const lang = blockLanguage(['ar', 'ur', 'en'].includes(article.language) ? article.language : detectLanguage(String(article.title || '')));
  title.classList.add(lang.class);
  title.dir = lang.dir;
  title.lang = lang.lang;
  title.dataset.id = String(article.article_id);
  head.append(title, statusBadge(article.status));
  const meta = el('div', 'my-draft-meta');
  meta.append(el('span', 'my-draft-date', tr('articles.lastUpdated', 'Last updated: ') + formatDate(article.updated_at || article.created_at)));
  if (article.category_name) meta.append(el('span', 'my-draft-category', String(article.category_name)));
  item.append(head, meta);
  if (article.status === 'rejected' && article.rejection_reason) {
    const reason = el('p', 'my-draft-rejection');
    reason.append(el('strong', '', `${tr('articles.rejectedReason', 'Reason for rejection')}: `), document.createTextNode(String(article.rejection_reason)));
    item.append(reason);
  }
  const actions = el('div', 'my-draft-actions');
  actions.append(actionButton(tr('articles.view', 'View'), 'view', article.article_id, 'eye'));
  if (['draft', 'rejected', 'submitted'].includes(article.status)) actions.append(actionButton(tr('articles.actions.edit', 'Edit'), 'edit', article.article_id, 'pencil'));
  if (['draft', 'rejected'].includes(article.status)) actions.append(actionButton(tr('articles.actions.submit', 'Submit'), 'submit', article.article_id, 'send'));
  const remove = actionButton('', 'delete', article.article_id, 'trash-2');
  remove.title = tr('articles.deleteArticle', 'Delete Article');
  remove.setAttribute('aria-label', remove.title);
  actions.append(remove);
  item.append(actions);
  return item;
}

function draw() {
  const list = $('my-drafts-full-list');
  if (!list) return;
  const filter = writerState.myFilter;
  const shown = (writerState.myArticles || []).filter((a) => filter === 'all' || a.status === filter);
  if (!shown.length) {
    const empty = el('div', 'my-drafts-empty');
    empty.append(el('h3', '', tr('articles.noArticlesTitle', 'No Articles Found')), el('p', '', tr('articles.noArticlesForStatus', 'No articles found for this status.')));
    list.replaceChildren(empty);
    return;
  }
  list.replaceChildren(...shown.map(articleItem));
  refreshIcons(list);
}

function markTab(filter) {
  for (const tab of document.querySelectorAll('#my-drafts-tabs [data-filter]')) {
    const active = tab.dataset.filter === filter;
    tab.classList.toggle('active', active);
    tab.setAttribute('aria-selected', String(active));
  }
}

export async function loadMyDraftsScreen(options = {}) {
  writerState.myFilter = FILTERS.includes(options?.filter) ? options.filter : 'all';
  markTab(writerState.myFilter);
  if (drawnOnce && writerState.myArticles) {
    draw();
  } else {
    const list = $('my-drafts-full-list');
    if (list) list.replaceChildren(el('div', 'my-drafts-loading', tr('articles.loadingYours', 'Loading your articles...')));
  }
  await loadMyArticles();
  drawnOnce = true;
  draw();
}

export function filterMyDrafts(filter) {
  writerState.myFilter = FILTERS.includes(filter) ? filter : 'all';
  markTab(writerState.myFilter);
  draw();
}

export const editMyArticle = (id) => showArticleWriter(id);

export async function deleteMyArticle(id) {
  if (!globalThis.confirm(tr('articles.deleteConfirm', 'Delete this article? This cannot be undone.'))) return;
  try {
    await apiFetch(`/api/articles/${Number(id)}`, { method: 'DELETE' });
    showToast(tr('articles.deletedSuccess', 'Article deleted'), 'success');
    await loadMyDraftsScreen({ filter: writerState.myFilter });
  } catch (err) {
    showToast(`Delete error: ${err.message}`, 'error');
  }
}

let installed = false;
/** One delegated listener for the list's actions and the filter tabs. */
export function installMyArticlesControls() {
  if (installed) return;
  installed = true;
  $('my-drafts-tabs')?.addEventListener('click', (event) => {
    const tab = event.target.closest('[data-filter]');
    if (tab) filterMyDrafts(tab.dataset.filter);
  });
  $('my-drafts-full-list')?.addEventListener('click', (event) => {
    const button = event.target.closest('[data-action]');
    if (!button) return;
    const id = button.dataset.id;
    if (button.dataset.action === 'view') openArticle(id);
    else if (button.dataset.action === 'edit') editMyArticle(id);
    else if (button.dataset.action === 'submit') submitExistingArticle(id);
    else if (button.dataset.action === 'delete') deleteMyArticle(id);
  });
}
