// The reader's toasts: one at a time, at the bottom of the window, gone after
// four seconds. Messages are text.
const TOAST_MS = 4000;

export function createToast(doc = globalThis.document) {
  let timer = null;
  return function showToast(message, type = 'info') {
    let box = doc.getElementById('vl-toast');
    if (!box) {
      box = doc.createElement('div');
      box.id = 'vl-toast';
      box.className = 'vl-toast';
      box.setAttribute('role', 'status');
      box.setAttribute('aria-live', 'polite');
      doc.body.append(box);
    }
    box.textContent = String(message);
    box.dataset.type = type;
    box.hidden = false;
    clearTimeout(timer);
    timer = setTimeout(() => { box.hidden = true; }, TOAST_MS);
  };
}
