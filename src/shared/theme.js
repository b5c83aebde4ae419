// Light and dark themes on the root element's `data-theme`, remembered under
// `lib_theme` (the head boot script reads the same key before first paint).
import { stateStore } from '../storage/state-store.js';

const THEME_KEY = 'lib_theme';
const THEME_COLORS = { light: '#F6F4EF', dark: '#1C1B19' };
const FADE_MS = 150;

/** Stored value as the head script reads it: "dark", else "light". */
export function normaliseTheme(value) {
  return value === 'dark' ? 'dark' : 'light';
}

function storedTheme() {
  try { return normaliseTheme(stateStore.get(THEME_KEY, null)); } catch { return 'light'; }
}

function updateChrome(theme) {
  const doc = globalThis.document;
  const meta = doc.querySelector('meta[name="theme-color"]');
  if (meta) meta.setAttribute('content', THEME_COLORS[theme] || THEME_COLORS.light);
  for (const btn of doc.querySelectorAll('.theme-toggle-btn')) {
    btn.classList.toggle('active', btn.getAttribute('data-theme-value') === theme);
  }
}

export function getCurrentTheme() {
  const doc = globalThis.document;
  return (doc && doc.documentElement.getAttribute('data-theme')) || 'light';
}

export function applyTheme(theme) {
  const doc = globalThis.document;
  if (!doc) return;
  const value = theme === 'sepia' ? 'light' : String(theme || 'light');
  const root = doc.documentElement;
  root.style.opacity = '0.85';
  root.setAttribute('data-theme', value);
  try { stateStore.set(THEME_KEY, value); } catch { /* kept for this page only */ }
  updateChrome(value);
  const raf = globalThis.requestAnimationFrame || ((fn) => setTimeout(fn, 16));
  raf(() => {
    root.style.transition = `opacity ${FADE_MS}ms ease`;
    root.style.opacity = '1';
    setTimeout(() => { root.style.transition = ''; root.style.opacity = ''; }, FADE_MS);
  });
}

let wired = false;

export function initTheme() {
  const doc = globalThis.document;
  if (!doc) return;
  const theme = storedTheme();
  if (doc.documentElement.getAttribute('data-theme') === theme) updateChrome(theme);
  else applyTheme(theme);
  if (wired) return;
  wired = true;
  for (const btn of doc.querySelectorAll('.theme-toggle-btn')) {
    btn.addEventListener('click', () => applyTheme(btn.getAttribute('data-theme-value')));
  }
  const cycle = doc.getElementById('theme-cycle-btn');
  if (cycle) cycle.addEventListener('click', () => applyTheme(getCurrentTheme() === 'light' ? 'dark' : 'light'));
}
