// Layer manager: Back and Escape close the topmost open overlay before they do
// anything else. While an overlay is open the manager keeps one extra history
// entry, so Back has something to pop that leaves the page where it was.

export const LAYER_MARK_MS = 250;
const NARROW_QUERY = '(max-width: 768px)';

function doc() { return globalThis.document; }
function win() { return globalThis.window; }

function isVisible(el) {
  if (!el) return false;
  const style = win().getComputedStyle(el);
  if (!style || style.display === 'none') return false;
  const box = el.getBoundingClientRect();
  return box.width > 0 && box.height > 0;
}

function visibleById(id) { return isVisible(doc().getElementById(id)); }

/** Calls a page-global closer; without one, hides the fixed element itself. */
function closeByName(name, fallbackId) {
  const fn = win()[name];
  if (typeof fn === 'function') {
    try { fn(); } catch { /* the layer then counts as still open */ }
    return;
  }
  const el = fallbackId && doc().getElementById(fallbackId);
  if (el) el.style.display = 'none';
}

function narrow() {
  return !!(win().matchMedia && win().matchMedia(NARROW_QUERY).matches);
}

function openDetailContainers() {
  const screen = doc().getElementById('screen-library');
  if (!screen) return [];
  return Array.from(screen.querySelectorAll('.split-layout-container[data-mobile-layer="detail"]')).filter(isVisible);
}

/** In priority order: the first open one is the top layer. */
export const LAYERS = [
  { name: 'auth-modal', isOpen: () => visibleById('user-auth-modal'), close: () => closeByName('closeAuthModal', 'user-auth-modal') },
  { name: 'volume-picker', isOpen: () => visibleById('volume-picker-modal'), close: () => closeByName('closeVolumePicker', 'volume-picker-modal') },
  { name: 'add-books-modal', isOpen: () => visibleById('add-books-modal'), close: () => closeByName('closeAddBooksModal', 'add-books-modal') },
  { name: 'list-modal', isOpen: () => visibleById('list-modal'), close: () => closeByName('closeListModal', 'list-modal') },
  { name: 'publish-modal', isOpen: () => visibleById('publish-preview-modal'), close: () => closeByName('closePublishModal', 'publish-preview-modal') },
  { name: 'upload-article-modal', isOpen: () => visibleById('upload-article-modal'), close: () => closeByName('closeUploadArticleModal', 'upload-article-modal') },
  {
    name: 'settings-dropdown',
    isOpen: () => { const el = doc().getElementById('settings-dropdown'); return !!el && el.classList.contains('open'); },
    close: () => {
      const el = doc().getElementById('settings-dropdown');
      if (el) el.classList.remove('open');
      const backdrop = doc().getElementById('settings-dropdown-backdrop');
      if (backdrop) backdrop.classList.remove('active');
    },
  },
  {
    name: 'more-sheet',
    isOpen: () => { const el = doc().getElementById('more-sheet'); return !!el && !el.classList.contains('hidden'); },
    close: () => closeByName('closeMoreSheet'),
  },
  {
    name: 'view-options',
    isOpen: () => Array.from(doc().querySelectorAll('.view-options-popover')).some((el) => !el.classList.contains('hidden')),
    close: () => {
      for (const el of doc().querySelectorAll('.view-options-popover')) el.classList.add('hidden');
      for (const btn of doc().querySelectorAll('.view-options-btn[aria-expanded="true"]')) btn.setAttribute('aria-expanded', 'false');
    },
  },
  {
    name: 'book-actions',
    isOpen: () => !!doc().querySelector('.book-more-popover.visible'),
    close: () => { if (doc().body) doc().body.click(); },
  },
  {
    name: 'nav-dropdown',
    isOpen: () => !!doc().querySelector('.nav-link-dropdown.open'),
    close: () => {
      for (const el of doc().querySelectorAll('.nav-link-dropdown')) el.classList.remove('open');
      for (const el of doc().querySelectorAll('.user-dropdown-backdrop')) el.classList.remove('active');
    },
  },
  { name: 'article-writer', isOpen: () => visibleById('article-writer'), close: () => closeByName('hideArticleWriter', 'article-writer') },
  {
    name: 'mobile-detail-layer',
    ownsHistory: true,
    isOpen: () => narrow() && openDetailContainers().length > 0,
    close: () => { for (const el of openDetailContainers()) el.setAttribute('data-mobile-layer', 'master'); },
  },
];

function safeOpen(layer) {
  try { return layer.isOpen(); } catch { return false; }
}

export function topLayer() {
  return LAYERS.find(safeOpen) || null;
}

export function closeTopLayer() {
  const layer = topLayer();
  if (!layer) return false;
  try { layer.close(); } catch { /* treated as still open */ }
  return true;
}

export function closeAllLayers() {
  for (let i = 0; i < LAYERS.length; i += 1) {
    if (!closeTopLayer()) break;
  }
}

function historyLayerOpen() {
  return LAYERS.some((layer) => !layer.ownsHistory && safeOpen(layer));
}

function onLayerEntry() {
  const state = win().history.state;
  return !!(state && state.mobileNavLayer);
}

// The mark tells the manager's own Back step apart from the reader's.
let ownStep = false;
let markTimer = null;
let waiters = [];

function endMark() {
  ownStep = false;
  if (markTimer) { clearTimeout(markTimer); markTimer = null; }
  const pending = waiters;
  waiters = [];
  for (const resolve of pending) resolve();
}

function stepBackOwnEntry() {
  ownStep = true;
  if (markTimer) clearTimeout(markTimer);
  markTimer = setTimeout(endMark, LAYER_MARK_MS);
  win().history.back();
}

/** Resolves once the manager's own history step (if any) has finished. */
export function waitForLayerHistory() {
  if (!ownStep) return Promise.resolve();
  return new Promise((resolve) => waiters.push(resolve));
}

let pushedEntry = false;

function reconcileHistory() {
  const open = historyLayerOpen();
  if (open && !onLayerEntry()) {
    win().history.pushState({ mobileNavLayer: true }, '', win().location.href);
    pushedEntry = true;
  } else if (!open && pushedEntry && onLayerEntry() && !ownStep) {
    pushedEntry = false;
    stepBackOwnEntry();
  }
}

function onPopState(event) {
  if (ownStep) {
    endMark();
    event.stopImmediatePropagation();
    // A layer opened while the step was under way still needs its entry.
    reconcileHistory();
    return;
  }
  pushedEntry = false;
  if (!topLayer()) return;
  closeTopLayer();
  event.stopImmediatePropagation();
  if (historyLayerOpen()) {
    win().history.pushState({ mobileNavLayer: true }, '', win().location.href);
    pushedEntry = true;
  }
}

function onKeyDown(event) {
  if (event.key !== 'Escape') return;
  if (closeTopLayer()) {
    event.stopPropagation();
    event.preventDefault();
  }
}

let installed = false;

export function installMobileNav() {
  if (installed || !win() || !doc()) return;
  installed = true;
  // Checked once a frame, when the browser computes styles anyway: checking
  // after every change forced a style pass over whatever the page had just
  // shown, such as a shelf of a thousand rows about to be replaced.
  const nextFrame = typeof win().requestAnimationFrame === 'function'
    ? (fn) => win().requestAnimationFrame(fn) : (fn) => setTimeout(fn, 16);
  let scheduled = false;
  const observer = new MutationObserver(() => {
    if (scheduled) return;
    scheduled = true;
    nextFrame(() => { scheduled = false; reconcileHistory(); });
  });
  observer.observe(doc().body, { attributes: true, attributeFilter: ['class', 'style'], subtree: true });
  win().addEventListener('popstate', onPopState, true);
  win().addEventListener('keydown', onKeyDown, true);
}

export const MobileNav = { closeTopLayer, closeAllLayers, topLayer, waitForLayerHistory, install: installMobileNav };
