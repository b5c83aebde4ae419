// The navigation bar and its menus: links, the settings dropdown, the "More"
// sheet of narrow windows, privacy links and hiding the bar while scrolling.
import { escapeHtml, refreshIcons, showToast, tr } from '../shared/utils.js';
import { opener } from '../shared/host-bridge.js';
import { absoluteUrl } from '../shared/platform.js';
import { isScreenAvailable } from './navigation.js';

function win() { return globalThis.window; }
function doc() { return globalThis.document; }

export function navbarLinks() {
  const links = [
    { route: '/library', key: 'nav.publicLibrary', text: 'Public Library' },
    { route: '/offline', key: 'nav.offlineLibrary', text: 'Offline Library' },
  ];
  if (isScreenAvailable('articles')) links.push({ route: '/articles', key: 'contactSupport.tabArticles', text: 'Articles' });
  if (isScreenAvailable('download')) links.push({ route: '/download', key: 'nav.download', text: 'Download' });
  if (isScreenAvailable('contact-support')) links.push({ route: '/contact-support', key: 'nav.contact', text: 'Contact Us' });
  return links;
}

export function updateAuthNavbar() {
  const container = doc().getElementById('navbar-links');
  if (!container) return;
  const current = win().AppState && win().AppState.currentScreen;
  container.innerHTML = navbarLinks().map((link) => {
    const active = current && link.route === '/' + current ? ' active' : '';
    return `<a href="${link.route}" class="nav-link${active}" data-route="${link.route}">${escapeHtml(tr(link.key, link.text))}</a>`;
  }).join('');
}

// Settings dropdown ------------------------------------------------------------

function settingsBackdrop(create) {
  let backdrop = doc().getElementById('settings-dropdown-backdrop');
  if (!backdrop && create) {
    backdrop = doc().createElement('div');
    backdrop.id = 'settings-dropdown-backdrop';
    backdrop.className = 'user-dropdown-backdrop';
    backdrop.addEventListener('click', closeSettingsDropdown);
    doc().body.appendChild(backdrop);
  }
  return backdrop;
}

export function closeSettingsDropdown() {
  const dropdown = doc().getElementById('settings-dropdown');
  if (dropdown) dropdown.classList.remove('open');
  const backdrop = settingsBackdrop(false);
  if (backdrop) backdrop.classList.remove('active');
}

export function toggleSettingsDropdown(event) {
  if (event) {
    if (typeof event.preventDefault === 'function') event.preventDefault();
    if (typeof event.stopPropagation === 'function') event.stopPropagation();
  }
  const dropdown = doc().getElementById('settings-dropdown');
  if (!dropdown) return;
  const open = dropdown.classList.toggle('open');
  settingsBackdrop(true).classList.toggle('active', open);
}

const SETTINGS_LABELS = {
  ar: ['الإعدادات', 'السمة', 'اللغة'],
  ur: ['ترتیبات', 'تھیم', 'زبان'],
  en: ['Settings', 'Theme', 'Language'],
};

function labelLanguage() {
  let lang = null;
  try { lang = win().SafharStateStore ? win().SafharStateStore.get('ui_lang', null) : null; } catch { lang = null; }
  return lang || doc().documentElement.getAttribute('lang') || 'ar';
}

export function applySettingsLabels() {
  const [title, theme, language] = SETTINGS_LABELS[labelLanguage()] || SETTINGS_LABELS.ar;
  for (const el of doc().querySelectorAll('[data-settings-label]')) {
    const which = el.getAttribute('data-settings-label');
    if (which === 'theme') el.textContent = theme;
    else if (which === 'language') el.textContent = language;
  }
  for (const el of doc().querySelectorAll('.navbar-settings-heading')) el.textContent = title;
  for (const el of doc().querySelectorAll('.navbar-settings-toggle')) {
    el.setAttribute('aria-label', title);
    el.setAttribute('title', title);
  }
}

export function applyPrivacyLinks() {
  const lang = (doc().documentElement.getAttribute('lang') || '').toLowerCase();
  const suffix = lang.startsWith('ar') ? '/ar' : lang.startsWith('ur') ? '/ur' : '';
  for (const link of doc().querySelectorAll('a[data-privacy-link]')) {
    link.setAttribute('href', (link.getAttribute('data-privacy-base') || '') + '/privacy' + suffix);
  }
}

let privacyOpenerInstalled = false;

/**
 * The privacy page is on the library's website. The window opens no second
 * window, so with the host's opener the link goes to the system browser.
 */
export function installPrivacyLinkOpener() {
  if (privacyOpenerInstalled || !opener.available()) return;
  privacyOpenerInstalled = true;
  doc().addEventListener('click', (event) => {
    const link = event.target && event.target.closest ? event.target.closest('a[data-privacy-link]') : null;
    if (!link || event.button !== 0) return;
    event.preventDefault();
    const address = absoluteUrl(link.getAttribute('href') || '/privacy');
    Promise.resolve()
      .then(() => opener.openUrl(address))
      .catch((error) => {
        console.warn('navbar: the privacy page could not be opened:', error && error.message ? error.message : error);
        showToast(tr('common.openFailed', 'The page could not be opened.'), 'error');
      });
  }, true);
}

// "More" sheet -----------------------------------------------------------------

export function openMoreSheet() {
  const sheet = doc().getElementById('more-sheet');
  if (!sheet) return;
  sheet.classList.remove('hidden');
  doc().body.classList.add('more-sheet-open');
  const btn = doc().getElementById('mbn-more-btn');
  if (btn) btn.setAttribute('aria-expanded', 'true');
  refreshIcons(sheet);
}

export function closeMoreSheet() {
  const sheet = doc().getElementById('more-sheet');
  if (sheet) sheet.classList.add('hidden');
  doc().body.classList.remove('more-sheet-open');
  const btn = doc().getElementById('mbn-more-btn');
  if (btn) btn.setAttribute('aria-expanded', 'false');
}

// Document-level wiring --------------------------------------------------------

export const NAVBAR_HIDE_AFTER_PX = 400;
let autoHideInstalled = false;

export function installNavbarAutoHide() {
  if (autoHideInstalled) return;
  autoHideInstalled = true;
  const lastTop = new WeakMap();
  const pending = new Set();
  let frame = 0;
  const raf = win().requestAnimationFrame ? win().requestAnimationFrame.bind(win()) : (fn) => setTimeout(fn, 16);
  const evaluate = () => {
    frame = 0;
    for (const el of pending) {
      const top = el.scrollTop || 0;
      const previous = lastTop.has(el) ? lastTop.get(el) : 0;
      if (top > previous && top > NAVBAR_HIDE_AFTER_PX) doc().body.classList.add('navbar-hidden');
      else if (top < previous) doc().body.classList.remove('navbar-hidden');
      lastTop.set(el, top);
    }
    pending.clear();
  };
  doc().addEventListener('scroll', (event) => {
    const target = event.target === doc() ? (doc().scrollingElement || doc().documentElement) : event.target;
    if (!target) return;
    pending.add(target);
    if (!frame) frame = raf(evaluate);
  }, { capture: true, passive: true });
  doc().addEventListener('click', () => doc().body.classList.remove('navbar-hidden'), true);
}

let outsideClickInstalled = false;

/** A click anywhere outside the settings dropdown closes it. */
export function installSettingsOutsideClick() {
  if (outsideClickInstalled) return;
  outsideClickInstalled = true;
  doc().addEventListener('click', (event) => {
    const dropdown = doc().getElementById('settings-dropdown');
    if (!dropdown || !dropdown.classList.contains('open')) return;
    const toggle = event.target && event.target.closest && event.target.closest('.navbar-settings-toggle');
    if (dropdown.contains(event.target) || toggle) return;
    closeSettingsDropdown();
  });
}
