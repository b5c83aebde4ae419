// The writer's toolbar: formatting actions on the editor, their active
// states, the language/font select and the link popover.
import { opener } from '../../../shared/host-bridge.js';
import { refreshIcons } from '../../../shared/utils.js';
import { insertFootnote } from './writer-footnotes.js';
import { $, writerState } from './writer-state.js';

const BLOCK_TYPES = ['paragraph', 'heading', 'blockquote', 'bulletList', 'orderedList', 'listItem'];
const FONT_CLASSES = ['font-naskh', 'font-nastaliq', 'font-serif'];
const LANG_OF_FONT = { 'font-naskh': 'ar', 'font-nastaliq': 'ur', 'font-serif': 'en' };
const TOGGLES = { bold: 'toggleBold', italic: 'toggleItalic', underline: 'toggleUnderline', strike: 'toggleStrike', bulletList: 'toggleBulletList', orderedList: 'toggleOrderedList' };

export const fontClassOf = (lang) => (lang === 'ur' ? 'font-nastaliq' : lang === 'en' ? 'font-serif' : 'font-naskh');
export const dirOf = (lang) => (lang === 'en' ? 'ltr' : 'rtl');

/** Sets an attribute on every block of the listed types the selection touches. */
function setBlockAttribute(editor, name, value) {
  const chain = editor.chain().focus();
  for (const type of BLOCK_TYPES) if (editor.isActive(type)) chain.updateAttributes(type, { [name]: value });
  chain.run();
}

/** The block holding the cursor (innermost of the listed types). */
function cursorBlock(editor) {
  const { $from } = editor.state.selection;
  for (let depth = $from.depth; depth > 0; depth -= 1) {
    const node = $from.node(depth);
    if (BLOCK_TYPES.includes(node.type.name)) return node;
  }
  return null;
}

/** The language at the cursor: a stored language mark, the selection's, the block's, else Arabic. */
export function currentLanguage(editor) {
  const stored = (editor.state.storedMarks || []).find((m) => m.type.name === 'languageMark');
  if (stored) return stored.attrs.lang;
  const marked = editor.getAttributes('languageMark').lang;
  if (marked) return marked;
  return cursorBlock(editor)?.attrs.lang || 'ar';
}

export function refreshToolbarState() {
  const editor = writerState.editor;
  const bar = $('tiptap-toolbar');
  if (!editor || !bar) return;
  for (const [action, command] of Object.entries(TOGGLES)) {
    void command;
    bar.querySelector(`[data-action="${action}"]`)?.classList.toggle('active', editor.isActive(action));
  }
  const block = cursorBlock(editor);
  const dir = block?.attrs.dir || 'auto';
  const align = block?.attrs.textAlign || 'left';
  for (const d of ['ltr', 'rtl']) bar.querySelector(`[data-action="dir-${d}"]`)?.classList.toggle('active', dir === d);
  for (const a of ['left', 'center', 'right', 'justify']) bar.querySelector(`[data-action="align-${a}"]`)?.classList.toggle('active', align === a);
  bar.querySelector('[data-action="link"]')?.classList.toggle('active', editor.isActive('link'));
  const select = $('editor-font-select');
  if (select) {
    const lang = writerState.focusTarget === 'title' ? writerState.language : currentLanguage(editor);
    const option = [...select.options].find((o) => o.dataset.lang === lang);
    if (option) select.value = option.value;
  }
}

/** Gives the title field the language's font, direction and `data-lang`. */
export function styleTitle(lang) {
  const title = $('write-article-title');
  if (!title) return;
  title.className = `write-article-title-input ${fontClassOf(lang)}`;
  title.dir = dirOf(lang);
  title.dataset.lang = lang;
}

/** An empty editor takes the language typed in the title: direction, font and the first block's language. */
export function applyLanguageToEmptyEditor(lang) {
  const editor = writerState.editor;
  if (!editor) return;
  const dom = editor.view.dom;
  dom.classList.remove(...FONT_CLASSES);
  dom.classList.add(fontClassOf(lang));
  dom.dir = dirOf(lang);
  dom.lang = lang;
  const first = editor.state.doc.firstChild;
  if (first && first.type.spec.attrs?.lang) {
    editor.view.dispatch(editor.state.tr.setNodeAttribute(0, 'lang', lang));
  }
  writerState.language = lang;
  refreshToolbarState();
}

function onFontSelect(select) {
  const lang = LANG_OF_FONT[select.value] || 'ar';
  const editor = writerState.editor;
  if (writerState.focusTarget === 'title' || !editor) {
    styleTitle(lang);
    $('write-article-title')?.focus();
    return;
  }
  const { empty } = editor.state.selection;
  if (empty) {
    const block = cursorBlock(editor);
    if (block && block.content.size === 0) {
      setBlockAttribute(editor, 'lang', lang);
    } else {
      editor.view.dispatch(editor.state.tr.addStoredMark(editor.schema.marks.languageMark.create({ lang })));
      editor.commands.focus();
    }
  } else {
    editor.chain().focus().setMark('languageMark', { lang }).run();
  }
  refreshToolbarState();
}

// ---- the link popover -----------------------------------------------------------

const WEB_SCHEME = /^https?:\/\//i;

export function closeLinkPopover() {
  const popover = $('editor-link-popover');
  if (popover) popover.hidden = true;
}

function openLinkPopover(editor) {
  const popover = $('editor-link-popover');
  const input = $('link-popover-input');
  if (!popover || !input) return;
  const start = editor.view.coordsAtPos(editor.state.selection.from);
  const host = $('article-writer').getBoundingClientRect();
  popover.style.left = `${Math.max(8, start.left - host.left - 50)}px`;
  popover.style.top = `${start.bottom - host.top + 10}px`;
  input.value = editor.getAttributes('link').href || '';
  popover.hidden = false;
  input.focus();
}

function applyLink() {
  const editor = writerState.editor;
  const href = $('link-popover-input').value.trim();
  if (!editor) return;
  const chain = editor.chain().focus().extendMarkRange('link');
  if (href) chain.setLink({ href, target: '_blank' }).run();
  else chain.unsetLink().run();
  closeLinkPopover();
  refreshToolbarState();
}

function openTypedLink() {
  const typed = $('link-popover-input').value.trim();
  if (!typed) return;
  opener.openUrl(WEB_SCHEME.test(typed) ? typed : `https://${typed}`).catch(() => {});
}

let popoverInstalled = false;
function installLinkPopover() {
  if (popoverInstalled) return;
  popoverInstalled = true;
  $('btn-link-apply')?.addEventListener('click', applyLink);
  $('link-popover-input')?.addEventListener('keydown', (event) => { if (event.key === 'Enter') { event.preventDefault(); applyLink(); } });
  $('btn-link-unlink')?.addEventListener('click', () => {
    writerState.editor?.chain().focus().extendMarkRange('link').unsetLink().run();
    closeLinkPopover();
    refreshToolbarState();
  });
  $('link-popover-open')?.addEventListener('click', openTypedLink);
  document.addEventListener('mousedown', (event) => {
    const popover = $('editor-link-popover');
    if (!popover || popover.hidden) return;
    if (popover.contains(event.target) || event.target.closest?.('[data-action="link"]')) return;
    closeLinkPopover();
  });
}

// ---- actions ---------------------------------------------------------------------

export function runToolbarAction(action) {
  const editor = writerState.editor;
  if (!editor) return;
  if (TOGGLES[action]) editor.chain().focus()[TOGGLES[action]]().run();
  else if (action === 'undo') editor.chain().focus().undo().run();
  else if (action === 'redo') editor.chain().focus().redo().run();
  else if (action === 'hr') editor.chain().focus().setHorizontalRule().run();
  else if (action === 'link') openLinkPopover(editor);
  else if (action === 'footnote') insertFootnote(editor);
  else if (action.startsWith('dir-')) setBlockAttribute(editor, 'dir', action.slice(4));
  else if (action.startsWith('align-')) setBlockAttribute(editor, 'textAlign', action.slice(6));
  refreshToolbarState();
}

/** Binds the toolbar afresh: it is replaced by a copy so an earlier session's handlers are gone. */
export function bindToolbar() {
  const old = $('tiptap-toolbar');
  if (!old) return;
  const bar = old.cloneNode(true);
  old.replaceWith(bar);
  // Keep the editor's selection when a button is pressed.
  bar.addEventListener('mousedown', (event) => { if (event.target.closest('button[data-action]')) event.preventDefault(); });
  bar.addEventListener('click', (event) => {
    const button = event.target.closest('button[data-action]');
    if (button) runToolbarAction(button.dataset.action);
  });
  bar.querySelector('#editor-font-select')?.addEventListener('change', (event) => onFontSelect(event.target));
  installLinkPopover();
  refreshIcons(bar);
  refreshToolbarState();
}
