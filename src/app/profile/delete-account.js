// Deleting the account: what will be lost, what happens to published
// articles, and a typed confirmation. Nothing on the device changes unless
// the server confirms the deletion.
import { apiFetch } from '../../shared/api-adapter.js';
import { escapeHtml, closeModal, openModal, showToast, tr } from '../../shared/utils.js';
import { forgetAccountOnDevice } from './forget-account.js';

export const CONFIRM_WORD = 'DELETE';
const CONNECTION_FAILED = 'حدث خطأ في الاتصال بالخادم';
const SUMMARY_LINES = [
  ['reading_lists', 'profile.deleteSummaryReadingLists', '{{count}} reading list(s)'],
  ['saved_books', 'profile.deleteSummarySavedBooks', '{{count}} book(s) saved in reading lists'],
  ['in_progress_books', 'profile.deleteSummaryInProgress', 'Reading progress on {{count}} book(s)'],
  ['unpublished_articles', 'profile.deleteSummaryUnpublishedArticles', '{{count}} unpublished article(s) (draft or under review)'],
];

function page() { return globalThis.window || globalThis; }
function state() { return page().AppState || (page().AppState = {}); }
function text(key, fallback, variables) { return escapeHtml(tr(key, fallback, variables)); }
function count(summary, field) {
  const n = Number(summary && summary[field]);
  return Number.isInteger(n) && n > 0 ? n : 0;
}

/** Whether the typed confirmation reads the word, as the server compares it. */
export function confirmationMatches(typed) {
  return String(typed || '').trim().toUpperCase() === CONFIRM_WORD;
}

function networkFailure(error) {
  return error instanceof TypeError || (error && error.message === 'Failed to fetch');
}

function formMarkup(summary) {
  const published = count(summary, 'published_articles');
  const lines = SUMMARY_LINES.filter(([field]) => count(summary, field) > 0)
    .map(([field, key, fallback]) => `<li>${text(key, fallback, { count: count(summary, field) })}</li>`).join('');
  const choice = (value, key, fallback, descKey, descFallback) => '<label class="delete-account-choice">'
    + `<input type="radio" name="articles_action" value="${value}" required>`
    + `<span><strong>${text(key, fallback)}</strong><small>${text(descKey, descFallback)}</small></span></label>`;
  const articles = published > 0 ? '<fieldset class="delete-account-article-box">'
    + `<legend>${text('profile.deleteArticlesChoiceTitle', 'Your published articles')}</legend>`
    + `<p>${text('profile.deleteArticlesChoiceDesc', 'You have {{count}} published article(s). What should happen to them?', { count: published })}</p>`
    + choice('keep', 'profile.deleteArticlesKeep', 'Keep them published under my name', 'profile.deleteArticlesKeepDesc', 'They stay readable; only your account is removed.')
    + choice('delete', 'profile.deleteArticlesDelete', 'Delete my articles permanently', 'profile.deleteArticlesDeleteDesc', 'They will be removed from the site for everyone.')
    + '</fieldset>' : '';
  return '<form id="delete-account-form" class="delete-account-form" novalidate>'
    + `<p>${text('profile.deleteWarningIntro', 'Deleting your account will permanently remove the following:')}</p>`
    + `<ul class="delete-account-summary">${lines}</ul>`
    + articles
    + `<label for="delete-account-confirm">${text('profile.deleteConfirmEmailLabel', 'Type DELETE to confirm')}</label>`
    + `<input type="text" id="delete-account-confirm" autocomplete="off" required placeholder="${CONFIRM_WORD}" dir="ltr" spellcheck="false">`
    + '<div class="delete-account-actions">'
    + `<button type="button" class="btn btn-ghost" id="delete-account-cancel-btn">${text('profile.deleteCancelBtn', 'Cancel')}</button>`
    + `<button type="submit" class="btn btn-danger" id="delete-account-submit-btn" disabled>${text('profile.deleteConfirmBtn', 'Permanently Delete Account')}</button>`
    + '</div></form>';
}

/** Opens the deletion dialog; answers it, or null when none opened. */
export async function openDeleteAccountModal() {
  if (!state().currentUser) return null;
  let summary;
  try {
    summary = await apiFetch('/api/users/me/deletion-summary');
  } catch (error) {
    // The request layer has shown the server's refusal; an unreachable server is said here.
    if (networkFailure(error)) showToast(CONNECTION_FAILED, 'error');
    return null;
  }
  const published = count(summary, 'published_articles');
  const overlay = openModal(tr('profile.deleteModalTitle', 'Delete Account'), formMarkup(summary), { extraClass: 'delete-account-dialog' });
  const form = overlay.querySelector('#delete-account-form');
  const field = form.querySelector('#delete-account-confirm');
  const submit = form.querySelector('#delete-account-submit-btn');
  let sending = false;
  const follow = () => { if (!sending) submit.disabled = !confirmationMatches(field.value); };
  for (const type of ['input', 'change', 'keyup']) field.addEventListener(type, follow);
  form.querySelector('#delete-account-cancel-btn').addEventListener('click', () => closeModal(overlay));
  form.addEventListener('submit', async (event) => {
    event.preventDefault();
    if (sending || !confirmationMatches(field.value)) return;
    const chosen = form.querySelector('input[name="articles_action"]:checked');
    if (published > 0 && !chosen) {
      showToast(tr('profile.deleteArticlesRequired', 'Please choose what happens to your published articles'), 'error');
      return;
    }
    const request = { confirm_text: field.value };
    if (published > 0) request.articles_action = chosen.value;
    const label = submit.innerHTML;
    sending = true;
    submit.disabled = true;
    submit.textContent = tr('profile.deletingInProgress', 'Deleting...');
    try {
      await apiFetch('/api/users/me/delete', { method: 'POST', body: JSON.stringify(request) });
    } catch (error) {
      if (networkFailure(error)) showToast(CONNECTION_FAILED, 'error');
      sending = false;
      submit.innerHTML = label;
      follow();
      return;
    }
    closeModal(overlay);
    showToast(tr('profile.deleteSuccess', 'Your account has been deleted'), 'success');
    await forgetAccountOnDevice();
  });
  field.focus();
  return overlay;
}
