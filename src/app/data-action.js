// One document-level click listener for elements that name their action in a
// `data-action` attribute, so markup rendered as strings needs no inline handlers.
function callGlobal(name, ...args) {
  const fn = globalThis.window && globalThis.window[name];
  if (typeof fn === 'function') fn(...args);
}

export function dispatchDataAction(target) {
  const el = target && typeof target.closest === 'function' ? target.closest('[data-action]') : null;
  if (!el) return false;
  const action = el.getAttribute('data-action');
  const param = el.getAttribute('data-param');
  const id = el.getAttribute('data-id');
  if (action === 'show-screen' && param) { callGlobal('showScreen', param); return true; }
  if (action === 'toggle-read-later' && id) { callGlobal('toggleReadLater', id); return true; }
  if (action === 'set-language' && param) { callGlobal('setLanguage', param); return true; }
  // Other actions (the article editor's toolbar, for one) have their own handlers.
  return false;
}

let installed = false;

export function installDataActionDispatcher(doc = globalThis.document) {
  if (installed || !doc) return;
  installed = true;
  doc.addEventListener('click', (event) => dispatchDataAction(event.target));
}
