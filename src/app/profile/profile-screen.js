// The profile screen: the reader's e-mail, display name and short biography.
// The limits are the server's: a name of 1 to 100 characters, a biography of
// at most 500.
import { authFetch, refreshAccessToken, storeTokens } from '../../shared/api-adapter.js';
import { callPage } from '../../shared/page-globals.js';
import { escapeHtml, refreshIcons, showToast, tr } from '../../shared/utils.js';

export const MAX_DISPLAY_NAME = 100;
export const MAX_BIO = 500;

const UPDATED = 'تم تحديث الملف الشخصي بنجاح';
const UPDATE_FAILED = 'فشل تحديث الملف الشخصي';
const CONNECTION_FAILED = 'حدث خطأ في الاتصال بالخادم';
const SAVING = 'جاري الحفظ...';

function doc() { return globalThis.document; }
function byId(id) { return doc().getElementById(id); }
function state() {
  const page = globalThis.window || globalThis;
  return page.AppState || (page.AppState = {});
}
function text(key, fallback) { return escapeHtml(tr(key, fallback)); }

function screenMarkup() {
  return '<p class="profile-email-line"><i data-lucide="mail"></i><span id="profile-email" dir="auto"></span></p>'
    + '<form id="profile-name-form" class="profile-card profile-name-form">'
    + `<h3 data-i18n="profile.displayNameSection">${text('profile.displayNameSection', 'Display Name')}</h3>`
    + `<label for="profile-display-name" data-i18n="profile.displayNameLabel">${text('profile.displayNameLabel', 'Name')}</label>`
    + `<input type="text" id="profile-display-name" required maxlength="${MAX_DISPLAY_NAME}" autocomplete="name" dir="auto">`
    + `<label for="profile-bio" data-i18n="profile.bioLabel">${text('profile.bioLabel', 'Bio')}</label>`
    + `<textarea id="profile-bio" maxlength="${MAX_BIO}" rows="4" dir="auto" placeholder="Short bio about yourself..."></textarea>`
    + `<p class="profile-bio-count text-muted" id="profile-bio-count" aria-live="polite"></p>`
    + `<button type="submit" class="btn btn-primary" id="profile-save-btn" data-i18n="profile.saveChanges">${text('profile.saveChanges', 'Save Changes')}</button>`
    + '</form>'
    + '<section class="profile-card profile-danger-zone">'
    + `<h3 data-i18n="profile.dangerZone">${text('profile.dangerZone', 'Danger Zone')}</h3>`
    + `<p data-i18n="profile.deleteAccountDesc">${text('profile.deleteAccountDesc', 'Permanently delete your account and its data. This cannot be undone.')}</p>`
    + '<button type="button" class="btn btn-danger" id="profile-delete-account-btn"><i data-lucide="trash-2"></i>'
    + `<span data-i18n="profile.deleteAccountBtn">${text('profile.deleteAccountBtn', 'Delete My Account')}</span></button>`
    + '</section>';
}

function drawBioCount() {
  const bio = byId('profile-bio');
  const count = byId('profile-bio-count');
  if (bio && count) count.textContent = `${bio.value.length} / ${MAX_BIO}`;
}

function ensureProfileScreen() {
  const root = byId('profile-content');
  if (!root || root.dataset.built === 'true') return root;
  root.dataset.built = 'true';
  root.innerHTML = screenMarkup();
  byId('profile-name-form').addEventListener('submit', handleUpdateProfile);
  byId('profile-bio').addEventListener('input', drawBioCount);
  byId('profile-delete-account-btn').addEventListener('click', () => callPage('openDeleteAccountModal'));
  refreshIcons(root);
  return root;
}

/** Fills the fields from the signed-in reader; without one they stay as they are. */
export function populateProfileScreen() {
  if (!ensureProfileScreen()) return;
  const user = state().currentUser;
  if (!user || typeof user !== 'object') return;
  byId('profile-display-name').value = typeof user.display_name === 'string' ? user.display_name : '';
  byId('profile-bio').value = typeof user.bio === 'string' ? user.bio : '';
  byId('profile-email').textContent = typeof user.email === 'string' ? user.email : '';
  drawBioCount();
}

async function sendUpdate(body) {
  const init = { method: 'PUT', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(body) };
  let response = await authFetch('/api/users/profile', init);
  // An expired token is traded for a new one once, then the change is sent again.
  if (response.status === 401 && await refreshAccessToken()) response = await authFetch('/api/users/profile', init);
  return { ok: response.ok, answer: await response.json() };
}

export async function handleUpdateProfile(event) {
  if (event && typeof event.preventDefault === 'function') event.preventDefault();
  const nameField = byId('profile-display-name');
  const bioField = byId('profile-bio');
  const button = byId('profile-save-btn');
  if (!nameField || !button || button.disabled) return false;
  const previous = button.innerHTML;
  button.disabled = true;
  button.textContent = SAVING;
  try {
    const { ok, answer } = await sendUpdate({ display_name: nameField.value, bio: bioField ? bioField.value : null });
    if (ok && answer && answer.success) {
      showToast(UPDATED, 'success');
      storeTokens(answer);
      if (answer.user && typeof answer.user === 'object') state().currentUser = answer.user;
      callPage('renderAccountSection');
      return true;
    }
    showToast(answer && typeof answer.error === 'string' && answer.error ? answer.error : UPDATE_FAILED, 'error');
    return false;
  } catch {
    showToast(CONNECTION_FAILED, 'error');
    return false;
  } finally {
    button.innerHTML = previous;
    button.disabled = false;
  }
}
