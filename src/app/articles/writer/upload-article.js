// Sending a finished document (Word, PDF, ODT, RTF) for the editors to format.
// Everything that can be checked is checked before a byte is sent.
import { apiFetch } from '../../../shared/api/server-requests.js';
import { callPage } from '../../../shared/page-globals.js';
import { showScreen } from '../../navigation.js';
import { showToast, tr } from '../../../shared/utils.js';
import { appendCategoryOptions } from './writer-save.js';
import { $, signedInUser } from './writer-state.js';

export const MAX_UPLOAD_BYTES = 15 * 1024 * 1024;
const DOCUMENT_TYPES = /\.(docx?|pdf|odt|rtf)$/i;

/** The first thing wrong with the form's values, or null. */
export function checkUploadForm({ title, authorName, file }) {
  const t = (title || '').trim();
  const a = (authorName || '').trim();
  if (!t || t.length > 500) return 'Title is required';
  if (!a || a.length > 200) return 'Author name is required';
  if (!file || !DOCUMENT_TYPES.test(file.name || '')) return 'Please choose a document';
  if (file.size > MAX_UPLOAD_BYTES) return 'File is larger than 15 MB';
  return null;
}

export async function showUploadArticleModal() {
  if (!signedInUser()) {
    showToast(tr('auth.loginRequired', 'Please log in first'), 'error');
    callPage('openAuthModal');
    return;
  }
  const form = $('upload-article-form');
  form.reset();
  $('upload-article-modal').style.display = 'flex';
  const select = form.elements.category_id;
  if (select.options.length <= 1) await appendCategoryOptions(select, 'upload');
}

export function closeUploadArticleModal() {
  const modal = $('upload-article-modal');
  if (modal) modal.style.display = 'none';
}

export async function submitUploadArticle(event) {
  event?.preventDefault?.();
  const form = $('upload-article-form');
  const file = form.elements.doc.files?.[0] || null;
  const values = { title: form.elements.title.value, authorName: form.elements.author_name.value, file };
  const problem = checkUploadForm(values);
  if (problem) { showToast(problem, 'error'); return; }
  const body = new FormData();
  body.append('doc', file);
  body.append('title', values.title.trim());
  body.append('author_name', values.authorName.trim());
  body.append('category_id', form.elements.category_id.value);
  body.append('language', form.elements.language.value || 'ar');
  const submit = form.querySelector('button[type="submit"]');
  submit.disabled = true;
  try {
    await apiFetch('/api/articles/upload-doc', { method: 'POST', body });
    showToast(tr('articles.uploadSuccess', 'Uploaded — our team will review and publish it ✓'), 'success');
    closeUploadArticleModal();
    showScreen('my-articles', true);
    callPage('loadMyDraftsScreen', { filter: 'submitted' });
  } catch (err) {
    showToast(`Upload failed: ${err.message}`, 'error');
  } finally {
    submit.disabled = false;
  }
}
