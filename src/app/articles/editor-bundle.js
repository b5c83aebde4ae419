// The rich-text editor is a large bundle only writers need, so it is loaded
// the first time the writer opens. Concurrent callers share one load; a failed
// load is forgotten so the next opening tries again.

const BUNDLE_URL = '/editor.js?v=2';
let pending = null;

/** Resolves with `window.__SafharEditor`. */
export function loadEditorBundle(win = globalThis) {
  if (win.__SafharEditor) return Promise.resolve(win.__SafharEditor);
  if (pending) return pending;
  const doc = win.document;
  pending = new Promise((resolve, reject) => {
    const script = doc.createElement('script');
    script.src = BUNDLE_URL;
    script.async = true;
    script.dataset.safharEditor = '1';
    script.onload = () => {
      if (win.__SafharEditor) resolve(win.__SafharEditor);
      else reject(new Error('editor.js loaded but registered no namespace'));
    };
    script.onerror = () => {
      script.remove();
      reject(new Error('editor.js failed to download'));
    };
    doc.head.append(script);
  }).catch((err) => {
    pending = null;
    throw err;
  });
  return pending;
}
