// Saving drafts and submitting articles for review, from the writer or from
// "My Articles". A save never lets the editor's content go: on failure it
// stays where it is and the reason is shown.
import { apiFetch } from '../../../shared/api/server-requests.js';
import { callPage } from '../../../shared/page-globals.js';
import { showToast, tr } from '../../../shared/utils.js';
import { blockLanguage, detectLanguage } from '../article-language.js';
import { hideArticleWriter, refreshStatusPill } from './writer-session.js';
import { $, writerState } from './writer-state.js';

const SNIPPET_MAX = 150;
const JUST_SAVED_MS = 2500;
const LANGS = ['ar', 'ur', 'en'];

const put = (path, data) => apiFetch(path, { method: 'PUT', body: JSON.stringify(data) });
const post = (path, data) => apiFetch(path, { method: 'POST', body: data === undefined ? undefined : JSON.stringify(data) });

/** Text nodes of a stored document in order, joined by spaces, cut to 150 characters. */
export function documentSnippet(doc) {
  const texts = [];
  const walk = (node, depth) => {
    if (!node || typeof node !== 'object' || depth > 64) return;
    if (node.type === 'text' && typeof node.text === 'string') texts.push(node.text);
    if (Array.isArray(node.content)) for (const child of node.content) walk(child, depth + 1);
  };
  walk(doc, 0);
  return texts.join(' ').slice(0, SNIPPET_MAX);
}

async function saveNow(silent) {
  const title = $('write-article-title').value.trim();
  if (!title) { showToast('Title is required', 'error'); return false; }
  const editor = writerState.editor;
  if (!editor) { showToast(tr('articles.saveError', 'Failed to save. Your content is still in the editor.'), 'error'); return false; }
  const body = JSON.stringify(editor.getJSON());
  // Typing during the request makes the editor dirty again; only what was sent counts as saved.
  const changesBefore = writerState.changeCount;
  try {
    const data = { title, body, status: 'draft' };
    const answer = writerState.editingId !== null
      ? await put(`/api/articles/${writerState.editingId}`, data)
      : await post('/api/articles', data);
    if (answer && answer.article_id !== undefined && answer.article_id !== null) writerState.editingId = Number(answer.article_id);
    if (writerState.changeCount === changesBefore) writerState.dirty = false;
    refreshStatusPill();
    if (!silent) {
      showToast(tr('articles.savedSuccessfully', 'Saved successfully ✓'), 'success');
      const pill = $('editor-autosave-status');
      if (pill && !writerState.dirty) {
        pill.classList.add('just-saved');
        pill.querySelector('.status-text').textContent = `✓ ${tr('articles.saved', 'Saved')}`;
        setTimeout(() => { pill.classList.remove('just-saved'); refreshStatusPill(); }, JUST_SAVED_MS);
      }
    }
    callPage('loadMyArticles');
    return true;
  } catch (err) {
    showToast(`${tr('articles.saveError', 'Failed to save. Your content is still in the editor.')}: ${err.message}`, 'error');
    return false;
  }
}

/**
 * Saves the writer's article as a draft. Saves are queued: a second save
 * waits for the first, so a new article is created once and then updated.
 */
export function saveArticleDraft(silent = false) {
  const previous = writerState.saving || Promise.resolve();
  const next = previous.then(() => saveNow(silent));
  writerState.saving = next;
  next.finally(() => { if (writerState.saving === next) writerState.saving = null; });
  return next;
}

// ---- the publish dialog ------------------------------------------------------------

async function categories() {
  if (writerState.categories) return writerState.categories;
  const answer = await apiFetch('/api/categories?limit=100', { method: 'GET' });
  writerState.categories = Array.isArray(answer?.categories) ? answer.categories : [];
  return writerState.categories;
}

/** Appends one option per category (fetched once per page); a failure leaves the select as it was. */
export async function appendCategoryOptions(select, dialog) {
  try {
    for (const category of await categories()) {
      const option = document.createElement('option');
      option.value = String(category.category_id);
      option.textContent = String(category.name_arabic ?? category.category_id);
      select.append(option);
    }
  } catch (err) {
    console.warn(`categories for the ${dialog} dialog failed:`, err);
  }
}

async function fillCategorySelect(select, chosen) {
  const first = document.createElement('option');
  first.value = '';
  first.textContent = '-- Select Category --';
  select.replaceChildren(first);
  await appendCategoryOptions(select, 'publish');
  if (chosen !== undefined && chosen !== null) select.value = String(chosen);
}

function openPublishModal({ title, snippet, language, categoryId }) {
  const lang = LANGS.includes(language) ? language : detectLanguage(title) || 'ar';
  for (const [id, text, own] of [['publish-preview-title', title, detectLanguage(title)], ['publish-preview-snippet', snippet || 'No content preview available.', detectLanguage(snippet || '')]]) {
    const box = $(id);
    const shown = blockLanguage(own || lang);
    box.textContent = text;
    box.className = `${id} ${shown.class}`;
    box.dir = shown.dir;
    box.lang = shown.lang;
  }
  $('publish-language-select').value = lang;
  $('publish-preview-modal').style.display = 'flex';
  return fillCategorySelect($('publish-category-select'), categoryId);
}

export function closePublishModal() {
  const modal = $('publish-preview-modal');
  if (modal) modal.style.display = 'none';
}

/** From the writer: checks the title and opens the publish dialog. */
export function submitArticleForReview() {
  const title = $('write-article-title').value.trim();
  if (!title) { showToast('Title is required', 'error'); return; }
  writerState.existingSubmitId = null;
  const doc = writerState.editor ? writerState.editor.getJSON() : null;
  return openPublishModal({ title, snippet: documentSnippet(doc), language: writerState.language });
}

/** From "My Articles": submits a kept article (asking for its category and language). */
export function submitExistingArticle(id) {
  const article = (writerState.myArticles || []).find((a) => Number(a.article_id) === Number(id));
  if (!article) { showToast('Article not found', 'error'); return; }
  writerState.existingSubmitId = Number(article.article_id);
  let doc = null;
  try { doc = typeof article.body === 'string' ? JSON.parse(article.body) : article.body; } catch { doc = null; }
  return openPublishModal({
    title: article.title || tr('articles.untitled', 'Untitled Article'),
    snippet: documentSnippet(doc),
    language: article.language,
    categoryId: article.category_id,
  });
}

export async function confirmSubmitArticle() {
  const categoryId = $('publish-category-select').value;
  if (!categoryId) { showToast('Please select a category for your article', 'error'); return; }
  const language = $('publish-language-select').value || 'ar';
  const existing = writerState.existingSubmitId;
  let title = null;
  if (existing === null) {
    title = $('write-article-title').value.trim();
    if (!writerState.editor) { showToast('Failed to get editor content', 'error'); return; }
  }
  const button = $('btn-confirm-publish');
  button.disabled = true;
  button.textContent = 'Submitting...';
  try {
    let id = existing;
    if (existing === null) {
      if (writerState.editingId === null) await saveArticleDraft(true);
      if (writerState.editingId === null) throw new Error('Failed to save draft before submitting');
      id = writerState.editingId;
      await put(`/api/articles/${id}`, { title, body: JSON.stringify(writerState.editor.getJSON()), category_id: Number(categoryId), language });
      writerState.dirty = false;
    } else {
      await put(`/api/articles/${id}`, { category_id: Number(categoryId), language });
    }
    await post(`/api/articles/${id}/submit`);
    await callPage('loadMyArticles');
    closePublishModal();
    showToast(tr('articles.submitSuccess', 'Article submitted for review ✓'), 'success');
    if (existing !== null) callPage('loadMyDraftsScreen', { filter: 'submitted' });
    else await hideArticleWriter('my-articles', { filter: 'submitted', force: true });
  } catch (err) {
    showToast(`Submit error: ${err.message}`, 'error');
  } finally {
    button.disabled = false;
    button.textContent = tr('articles.confirmSubmit', 'Confirm & Submit');
  }
}

