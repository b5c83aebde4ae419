// What one writer session knows: the editor, the article being edited, and
// whether the editor holds changes that are not saved yet.
export const writerState = {
  editor: null,
  editingId: null,
  dirty: false,
  /** Edits so far; a save clears the dirty flag only if no edit came in while it ran. */
  changeCount: 0,
  language: 'ar',
  focusTarget: 'editor',
  origin: 'articles',
  existingSubmitId: null,
  categories: null,
  myArticles: null,
  myFilter: 'all',
  /** The save in flight; a second save waits for it instead of creating a second article. */
  saving: null,
};

export const $ = (id) => document.getElementById(id);

export const isWriterOpen = () => Boolean($('article-writer') && $('article-writer').style.display !== 'none');

/** True when closing the writer now would lose typed text. */
export const hasUnsavedChanges = () => isWriterOpen() && writerState.dirty;

export function el(tag, className, text) {
  const element = document.createElement(tag);
  if (className) element.className = className;
  if (text !== undefined) element.textContent = text;
  return element;
}

export const signedInUser = () => globalThis.window?.AppState?.currentUser || null;
