// The save button's and shelf's toast: one element reused, so a quick run of
// messages replaces rather than stacks; gone after four seconds. Text only.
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
    box.classList.add('show');
    clearTimeout(timer);
    timer = setTimeout(() => { box.classList.remove('show'); box.hidden = true; }, TOAST_MS);
  };
}
