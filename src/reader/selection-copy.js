// Copying from the text layer. Real books often carry Arabic presentation
// forms (ﻓﻬﺮ) in their text; what reaches the clipboard is the text a reader
// can search and paste, so those forms are folded to the letters they show.

/** NFKC on the Arabic presentation-form blocks only. */
export function foldPresentationForms(text) {
  return String(text).replace(/[\uFB50-\uFDFF\uFE70-\uFEFF]+/g, (run) => run.normalize('NFKC'));
}

/** Folds the copied selection when it lies in the viewer. */
export function installSelectionCopy(container, { doc = globalThis.document } = {}) {
  container.addEventListener('copy', (event) => {
    const selected = doc.getSelection?.()?.toString() ?? '';
    if (!selected || !event.clipboardData) return;
    const folded = foldPresentationForms(selected);
    if (folded === selected) return;
    event.clipboardData.setData('text/plain', folded);
    event.preventDefault();
  });
}
