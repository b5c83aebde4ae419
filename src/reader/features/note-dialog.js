// The note dialog (`note-overlay`): one note of one page, new or edited. It
// remembers the note being edited until it closes; saving asks the caller,
// which answers whether the note was kept.
const FOCUS_DELAY_MS = 30;

/**
 * @param {{doc: Document, RL: object, onSave: (edit: {id: string|null, page: number, text: string}) => boolean,
 *   onDelete: (id: string) => void}} deps
 */
export function createNoteDialog({ doc, RL, onSave, onDelete }) {
  const el = (id) => doc.getElementById(id);
  let editing = null; // {id, page}

  const dialog = {
    get editing() { return editing; },
    isOpen: () => Boolean(editing),

    bind() {
      el('note-save')?.addEventListener('click', () => dialog.save());
      el('note-cancel')?.addEventListener('click', () => dialog.close());
      el('note-delete')?.addEventListener('click', () => { if (editing?.id) onDelete(editing.id); });
      el('note-overlay')?.addEventListener('click', (event) => { if (event.target === el('note-overlay')) dialog.close(); });
      el('note-input')?.addEventListener('keydown', (event) => {
        if (event.key === 'Enter' && (event.ctrlKey || event.metaKey)) { event.preventDefault(); dialog.save(); }
        else if (event.key === 'Escape') { event.preventDefault(); dialog.close(); }
      });
    },

    /** @param {{id: string|null, page: number, text: string}} note */
    open({ id, page, text }) {
      const overlay = el('note-overlay');
      const input = el('note-input');
      if (!overlay || !input) return;
      editing = { id, page };
      el('note-title').textContent = `${RL.t('noteDialogTitle')} ${page}`;
      el('note-delete').hidden = !id;
      input.value = text;
      input.placeholder = RL.t('notePlaceholder');
      el('note-save').textContent = RL.t('noteSave');
      el('note-cancel').textContent = RL.t('noteCancel');
      el('note-delete').textContent = RL.t('noteDelete');
      overlay.hidden = false;
      overlay.classList.add('open');
      setTimeout(() => { if (editing) input.focus(); }, FOCUS_DELAY_MS);
    },

    save() {
      if (!editing) return;
      const text = el('note-input').value;
      if (onSave({ id: editing.id, page: editing.page, text })) dialog.close();
    },

    close() {
      editing = null;
      const overlay = el('note-overlay');
      if (!overlay) return;
      overlay.classList.remove('open');
      overlay.hidden = true;
    },
  };
  return dialog;
}
