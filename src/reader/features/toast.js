// The reader's toast: one line of text that shows for a moment and goes.
// The message is text, never markup.
const SHOW_DELAY_MS = 10;
const VISIBLE_MS = 2600;
const FADE_MS = 300;

export function showVlToast(message, { doc = globalThis.document } = {}) {
  const toast = doc.createElement('div');
  toast.className = 'vl-toast';
  toast.setAttribute('role', 'status');
  toast.textContent = String(message ?? '');
  doc.body.append(toast);
  setTimeout(() => toast.classList.add('show'), SHOW_DELAY_MS);
  setTimeout(() => {
    toast.classList.remove('show');
    setTimeout(() => toast.remove(), FADE_MS);
  }, VISIBLE_MS);
  return toast;
}
