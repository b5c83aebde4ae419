// Page notes of one book and their list in the notes pane. A note's text is
// only ever put in with `textContent`.
import { sortNotes } from './stored-values.js';

/** "n" + the time in base 36 + four random base-36 characters, unique within `notes`. */
export function newNoteId(notes, now = Date.now(), random = Math.random) {
  const taken = new Set(notes.map((n) => n.id));
  for (;;) {
    const id = 'n' + now.toString(36) + Math.floor(random() * 36 ** 4).toString(36).padStart(4, '0');
    if (!taken.has(id)) return id;
  }
}

/** The notes with one added (no id) or replaced (its id); sorted. */
export function withNote(notes, { id, page, text, now = Date.now() }) {
  if (id) return sortNotes(notes.map((n) => (n.id === id ? { ...n, s: text, ts: now } : n)));
  return sortNotes([...notes, { id: newNoteId(notes, now), p: page, s: text, ts: now }]);
}

/**
 * @param {HTMLElement} container `notes-container`
 * @param {{id: string, p: number, s: string}[]} notes
 * @param {{RL: object, onGo: (page: number) => void, onEdit: (id: string) => void, onDelete: (id: string) => void}} actions
 */
export function drawNotesList(container, notes, { RL, onGo, onEdit, onDelete }) {
  const doc = container.ownerDocument;
  if (!notes.length) {
    const empty = doc.createElement('p');
    empty.id = 'vl-notes-empty';
    empty.className = 'vl-empty';
    empty.textContent = RL.t('emptyNotes');
    container.replaceChildren(empty);
    return;
  }
  const button = (className, text, label, handler) => {
    const b = doc.createElement('button');
    b.type = 'button';
    b.className = className;
    b.textContent = text;
    b.title = label;
    b.setAttribute('aria-label', label);
    b.addEventListener('click', handler);
    return b;
  };
  const items = notes.map((note) => {
    const item = doc.createElement('div');
    item.className = 'vl-note-item';
    item.dataset.id = note.id;
    const body = doc.createElement('div');
    body.className = 'vl-note-body';
    body.addEventListener('click', () => onGo(note.p));
    const page = doc.createElement('div');
    page.className = 'vl-note-page';
    page.textContent = `${RL.t('bmPageLabel')} ${note.p}`;
    const text = doc.createElement('div');
    text.className = 'vl-note-text';
    text.textContent = note.s;
    body.append(page, text);
    const actions = doc.createElement('div');
    actions.className = 'vl-note-actions';
    actions.append(button('vl-note-edit', '✎', RL.t('noteDialogTitle'), () => onEdit(note.id)), button('vl-note-del', '×', RL.t('noteDelete'), () => onDelete(note.id)));
    item.append(body, actions);
    return item;
  });
  container.replaceChildren(...items);
}
