// The account part of the navbar: the Login button, or the signed-in
// reader's menu (profile, read later, drafts, logout).
import { ACCOUNTS_ENABLED } from '../../shared/platform.js';
import { escapeHtml, refreshIcons, tr } from '../../shared/utils.js';

function win() { return globalThis.window || globalThis; }
function doc() { return globalThis.document; }

const MENU_ROWS = [
  { key: 'profile.navLink', text: 'My Profile', icon: 'user', action: "window.showScreen &amp;&amp; showScreen('profile')" },
  { key: 'readingLists.navLink', text: 'Read Later', icon: 'bookmark', action: "window.showScreen &amp;&amp; showScreen('reading-lists')" },
  { key: 'articles.savedDrafts', text: 'My Saved Drafts', icon: 'file-text', action: "window.showScreen &amp;&amp; showScreen('my-articles')" },
  { key: 'auth.logout', text: 'Logout', icon: 'log-out', action: 'window.handleUserLogout &amp;&amp; handleUserLogout()' },
];

function signedInMarkup(user) {
  const name = user.display_name ? String(user.display_name) : '';
  const label = escapeHtml(name || tr('profile.navLink', 'My Profile'));
  const back = doc().documentElement.dir === 'rtl' ? 'arrow-right' : 'arrow-left';
  const rows = MENU_ROWS.map((row) => (
    `<button type="button" class="user-dropdown-item" role="menuitem" onclick="window.closeUserDropdown &amp;&amp; closeUserDropdown(); ${row.action}">`
    + `<i data-lucide="${row.icon}" aria-hidden="true"></i><span data-i18n="${row.key}">${escapeHtml(tr(row.key, row.text))}</span></button>`
  )).join('');
  return `<div class="nav-link-dropdown" id="user-dropdown">`
    + `<button type="button" class="navbar-user-btn" aria-haspopup="true" aria-expanded="false" aria-label="${label}" title="${label}" onclick="window.toggleUserDropdown &amp;&amp; toggleUserDropdown(event)">`
    + `<i data-lucide="user" aria-hidden="true"></i><span class="navbar-user-name">${escapeHtml(name)}</span><i data-lucide="chevron-down" aria-hidden="true"></i></button>`
    + `<div class="user-dropdown" role="menu">`
    + `<button type="button" class="user-dropdown-header" onclick="window.toggleUserDropdown &amp;&amp; toggleUserDropdown(event)">`
    + `<i data-lucide="${back}" aria-hidden="true"></i><span class="user-dropdown-name">${escapeHtml(name)}</span></button>`
    + rows
    + '</div></div>';
}

function signedOutMarkup() {
  return `<button type="button" class="navbar-login-btn" id="navbar-login-btn" onclick="window.openAuthModal &amp;&amp; openAuthModal()">`
    + `<i data-lucide="user" aria-hidden="true"></i><span data-i18n="auth.login">${escapeHtml(tr('auth.login', 'Login'))}</span></button>`;
}

export function renderAccountSection() {
  if (!ACCOUNTS_ENABLED) return;
  const section = doc() && doc().getElementById('navbar-user-section');
  if (!section) return;
  const user = win().AppState && win().AppState.currentUser;
  section.innerHTML = user && typeof user === 'object' ? signedInMarkup(user) : signedOutMarkup();
  refreshIcons(section);
  const drafts = doc().getElementById('btn-my-articles');
  if (drafts) drafts.style.display = user ? 'inline-flex' : 'none';
}

function backdrop(create) {
  let el = doc().getElementById('user-dropdown-backdrop');
  if (!el && create) {
    el = doc().createElement('div');
    el.id = 'user-dropdown-backdrop';
    el.className = 'user-dropdown-backdrop';
    el.addEventListener('click', closeUserDropdown);
    doc().body.appendChild(el);
  }
  return el;
}

export function closeUserDropdown() {
  const dropdown = doc().getElementById('user-dropdown');
  if (dropdown) {
    dropdown.classList.remove('open');
    const toggle = dropdown.querySelector('.navbar-user-btn');
    if (toggle) toggle.setAttribute('aria-expanded', 'false');
  }
  const el = backdrop(false);
  if (el) el.classList.remove('active');
}

let outsideClickInstalled = false;

function installOutsideClick() {
  if (outsideClickInstalled) return;
  outsideClickInstalled = true;
  doc().addEventListener('click', (event) => {
    const dropdown = doc().getElementById('user-dropdown');
    if (!dropdown || !dropdown.classList.contains('open')) return;
    const target = event.target;
    if (dropdown.contains(target) || (target && target.id === 'user-dropdown-backdrop')) return;
    closeUserDropdown();
  });
}

export function toggleUserDropdown(event) {
  if (event) {
    if (typeof event.preventDefault === 'function') event.preventDefault();
    if (typeof event.stopPropagation === 'function') event.stopPropagation();
  }
  const dropdown = doc().getElementById('user-dropdown');
  if (!dropdown) return;
  installOutsideClick();
  const open = dropdown.classList.toggle('open');
  const toggle = dropdown.querySelector('.navbar-user-btn');
  if (toggle) toggle.setAttribute('aria-expanded', String(open));
  backdrop(true).classList.toggle('active', open);
}
