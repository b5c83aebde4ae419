// Small page-wide helpers: toasts, the generic modal, HTML escaping, icons.
export { toEnglishSlug } from './slug.js';

export const SETTINGS = Object.freeze({
  TOAST_DEFAULT_MS: 4000,
  DEBOUNCE_SEARCH_MS: 300,
  OPFS_META_SAVE_DEBOUNCE_MS: 500,
});
const TOAST_FADE_MS = 300;

const ESCAPES = { '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;' };

export function escapeHtml(value) {
  if (value === null || value === undefined || value === '') return '';
  return String(value).replace(/[&<>"']/g, (ch) => ESCAPES[ch]);
}

/** Looks a text up through the page's translation module when it is loaded. */
export function tr(key, fallback, variables) {
  const t = globalThis.window && globalThis.window.t;
  if (typeof t === 'function') {
    const text = t(key, variables);
    if (text && text !== key) return text;
  }
  if (!variables) return fallback;
  return String(fallback).replace(/\{\{\s*(\w+)\s*\}\}/g, (whole, name) => (name in variables ? String(variables[name]) : whole));
}

/**
 * A counting text through the translation module (plural forms of the
 * current language); before it is loaded, the English fallbacks.
 * @param {{one: string, other: string}} fallback
 */
export function trCount(key, count, fallback, variables) {
  const tCount = globalThis.window && globalThis.window.tCount;
  const vars = { count, ...(variables || {}) };
  if (typeof tCount === 'function') {
    const text = tCount(key, count, variables);
    if (text && text !== key) return text;
  }
  const form = Number(count) === 1 ? fallback.one : fallback.other;
  return String(form).replace(/\{\{\s*(\w+)\s*\}\}/g, (whole, name) => (name in vars ? String(vars[name]) : whole));
}

/** Draws `data-lucide` placeholders, optionally under one root or for some elements. */
export function refreshIcons(scope) {
  const lucide = globalThis.window && globalThis.window.lucide;
  if (!lucide || typeof lucide.createIcons !== 'function') return;
  try {
    if (!scope) { lucide.createIcons({ icons: lucide.icons }); return; }
    const roots = scope.nodeType ? [scope] : Array.from(scope);
    for (const el of roots) {
      // The library only searches below its root: a placeholder itself needs its parent.
      const root = el.hasAttribute && el.hasAttribute('data-lucide') ? el.parentNode : el;
      if (root) lucide.createIcons({ icons: lucide.icons, root });
    }
  } catch { /* icons are decoration */ }
}

let toastTimer = null;

export function showToast(message, type = 'info', duration = SETTINGS.TOAST_DEFAULT_MS) {
  const doc = globalThis.document;
  if (!doc || !doc.body) return;
  let container = doc.getElementById('global-toast-container');
  if (!container) {
    container = doc.createElement('div');
    container.id = 'global-toast-container';
    container.className = 'toast-container-global';
    doc.body.appendChild(container);
  }
  if (toastTimer) { clearTimeout(toastTimer); toastTimer = null; }
  container.replaceChildren();
  const toast = doc.createElement('div');
  toast.className = `toast-message toast-${type || 'info'} toast-visible`;
  toast.setAttribute('role', type === 'error' ? 'alert' : 'status');
  toast.textContent = message === null || message === undefined ? '' : String(message);
  container.appendChild(toast);
  toastTimer = setTimeout(() => {
    toastTimer = null;
    toast.classList.replace('toast-visible', 'toast-hidden');
    setTimeout(() => { if (toast.parentNode === container) toast.remove(); }, TOAST_FADE_MS);
  }, Number(duration) > 0 ? Number(duration) : SETTINGS.TOAST_DEFAULT_MS);
}

/**
 * Builds and shows a modal overlay. `content` is an element (appended) or an
 * HTML string written by the caller (who escapes any outside text in it).
 */
export function openModal(title, content, options = {}) {
  const doc = globalThis.document;
  const overlay = doc.createElement('div');
  overlay.className = 'modal-overlay';
  const box = doc.createElement('div');
  box.className = ['modal-content', options.wide ? 'modal-wide' : '', options.extraClass || ''].filter(Boolean).join(' ');
  box.innerHTML = `<div class="modal-header"><h3>${escapeHtml(title)}</h3><button type="button" class="modal-close" aria-label="Close">×</button></div><div class="modal-body"></div>`;
  const body = box.querySelector('.modal-body');
  if (content && typeof content === 'object' && content.nodeType) body.appendChild(content);
  else if (content !== null && content !== undefined) body.innerHTML = String(content);
  overlay.appendChild(box);
  overlay.__onClose = typeof options.onClose === 'function' ? options.onClose : null;
  box.querySelector('.modal-close').addEventListener('click', () => closeModal(overlay));
  overlay.addEventListener('click', (event) => { if (event.target === overlay) closeModal(overlay); });
  doc.body.appendChild(overlay);
  refreshIcons(overlay);
  return overlay;
}

export function closeModal(overlay) {
  if (!overlay || !overlay.parentNode) return;
  overlay.remove();
  const onClose = overlay.__onClose;
  overlay.__onClose = null;
  if (onClose) {
    try { onClose(); } catch (err) { console.error('modal onClose failed:', err); }
  }
}

export function modalBody(overlay) {
  return overlay ? overlay.querySelector('.modal-body') : null;
}
