// Footnotes in the editor: a footnote mark carries its id, number and text;
// numbers follow the order in which ids first appear in the document.

/** Footnote ids in order of first appearance. */
export function footnoteIdsInOrder(doc) {
  const ids = [];
  doc.descendants((node) => {
    for (const mark of node.marks || []) {
      if (mark.type.name === 'footnoteMark' && mark.attrs.id && !ids.includes(mark.attrs.id)) ids.push(mark.attrs.id);
    }
  });
  return ids;
}

/** Re-applies every footnote mark whose number is not its id's position, in one transaction. */
export function renumberFootnotes(editor) {
  const { state } = editor;
  const type = state.schema.marks.footnoteMark;
  const ids = footnoteIdsInOrder(state.doc);
  const tr = state.tr;
  state.doc.descendants((node, pos) => {
    if (!node.isText) return;
    for (const mark of node.marks) {
      if (mark.type !== type) continue;
      const number = ids.indexOf(mark.attrs.id) + 1;
      if (number > 0 && mark.attrs.number !== number) {
        tr.removeMark(pos, pos + node.nodeSize, mark);
        tr.addMark(pos, pos + node.nodeSize, type.create({ ...mark.attrs, number }));
      }
    }
  });
  if (tr.docChanged) editor.view.dispatch(tr);
}

/**
 * Marks the selection as a new footnote and appends its note paragraph
 * ("[n] ") at the end of the document, with the cursor there for the note.
 */
export function insertFootnote(editor, now = Date.now) {
  // The note is written in the language of the text it comments.
  const { $from } = editor.state.selection;
  const lang = $from.parent.attrs?.lang || 'ar';
  const number = footnoteIdsInOrder(editor.state.doc).length + 1;
  const id = `fn-${now()}`;
  editor.chain().focus().toggleMark('footnoteMark', { id, number, text: '' }).run();
  renumberFootnotes(editor);
  const final = footnoteIdsInOrder(editor.state.doc).indexOf(id) + 1 || number;
  const end = editor.state.doc.content.size;
  editor.chain()
    .insertContentAt(end, { type: 'paragraph', attrs: { lang }, content: [{ type: 'text', text: `[${final}] ` }] })
    .focus('end')
    .run();
  return { id, number: final };
}
