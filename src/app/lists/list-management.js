// Creating, renaming and deleting lists: the list dialog (`list-modal`) and
// the question asked before a list is deleted.
import { closeModal, escapeHtml, openModal, showToast, tr } from '../../shared/utils.js';
import { createList, deleteList, failureText, renameList } from './lists-api.js';
import { forgetListDeviceItems } from './device-items.js';
import { appState } from './reader-account.js';
import { reloadReadingLists, selectedList } from './lists-screen.js';

export const MAX_LIST_NAME = 100;
const FOCUS_DELAY_MS = 50;

let mode = 'create';
let submitting = false;

function doc() { return globalThis.document; }
function modal() { return doc().getElementById('list-modal'); }

function formMarkup() {
  return '<form id="list-modal-form" class="list-modal-form">'
    + `<label for="list-modal-input">${escapeHtml(tr('readingLists.listNameLabel', 'List name'))}</label>`
    + `<input type="text" id="list-modal-input" class="list-modal-input" required maxlength="${MAX_LIST_NAME}" autocomplete="off" dir="auto" placeholder="${escapeHtml(tr('readingLists.listNamePlaceholder', 'e.g. Ramadan reading'))}">`
    + '<div class="list-modal-actions">'
    + `<button type="button" class="btn btn-ghost" id="list-modal-cancel">${escapeHtml(tr('profile.deleteCancelBtn', 'Cancel'))}</button>`
    + `<button type="submit" class="btn btn-primary" id="list-modal-submit">${escapeHtml(tr('readingLists.save', 'Save'))}</button>`
    + '</div></form>';
}

function openListModal(titleKey, titleFallback, value) {
  const el = modal();
  if (!el) return null;
  const body = doc().getElementById('list-modal-body');
  body.innerHTML = formMarkup();
  body.querySelector('form').addEventListener('submit', submitListModal);
  body.querySelector('#list-modal-cancel').addEventListener('click', closeListModal);
  const title = doc().getElementById('list-modal-title');
  title.dataset.i18n = titleKey;
  title.textContent = tr(titleKey, titleFallback);
  const input = body.querySelector('#list-modal-input');
  input.value = value;
  el.style.display = 'flex';
  el.classList.add('open');
  setTimeout(() => { input.focus(); input.select(); }, FOCUS_DELAY_MS);
  return input;
}

export function showCreateListModal() {
  mode = 'create';
  openListModal('readingLists.newListTitle', 'New list', '');
}

export function showRenameCurrentListModal() {
  const list = selectedList();
  if (!list || list.is_default) return;
  mode = 'rename';
  openListModal('readingLists.renameListTitle', 'Rename list', list.name);
}

export function closeListModal() {
  const el = modal();
  if (!el) return;
  el.style.display = 'none';
  el.classList.remove('open');
}

/** Sends the dialog's name; the dialog stays open with the name when the server refuses. */
export async function submitListModal(event) {
  if (event && typeof event.preventDefault === 'function') event.preventDefault();
  const input = doc().getElementById('list-modal-input');
  const name = input ? input.value.trim() : '';
  if (!name || submitting) return false;
  const list = selectedList();
  if (mode === 'rename' && (!list || list.is_default)) return false;
  const submit = doc().getElementById('list-modal-submit');
  submitting = true;
  if (submit) submit.disabled = true;
  try {
    let select;
    if (mode === 'create') {
      const answer = await createList(name);
      if (answer && answer.list && Number.isInteger(answer.list.list_id)) select = answer.list.list_id;
    } else {
      await renameList(list.list_id, name);
    }
    closeListModal();
    await reloadReadingLists({ select });
    return true;
  } catch (error) {
    showToast(failureText(error), 'error');
    return false;
  } finally {
    submitting = false;
    if (submit) submit.disabled = false;
  }
}

/** Asks in a dialog of the page; answers whether the reader confirmed. */
function confirmDeletion(name) {
  return new Promise((resolve) => {
    let answered = false;
    const content = doc().createElement('div');
    content.className = 'list-delete-confirm';
    const question = doc().createElement('p');
    question.dir = 'auto';
    question.textContent = tr('readingLists.confirmDelete', 'Delete list "{{name}}"?', { name });
    const actions = doc().createElement('div');
    actions.className = 'list-modal-actions';
    actions.innerHTML = `<button type="button" class="btn btn-ghost list-delete-cancel">${escapeHtml(tr('profile.deleteCancelBtn', 'Cancel'))}</button>`
      + `<button type="button" class="btn btn-danger list-delete-confirm-btn">${escapeHtml(tr('readingLists.deleteList', 'Delete list'))}</button>`;
    content.append(question, actions);
    const overlay = openModal(tr('readingLists.deleteList', 'Delete list'), content, {
      extraClass: 'list-delete-dialog',
      onClose: () => { if (!answered) resolve(false); },
    });
    const answer = (value) => { answered = true; resolve(value); closeModal(overlay); };
    actions.querySelector('.list-delete-cancel').addEventListener('click', () => answer(false));
    actions.querySelector('.list-delete-confirm-btn').addEventListener('click', () => answer(true));
  });
}

export async function deleteCurrentReadingList() {
  const list = selectedList();
  if (!list || list.is_default) return false;
  if (!(await confirmDeletion(list.name))) return false;
  try {
    await deleteList(list.list_id);
  } catch (error) {
    showToast(failureText(error), 'error');
    return false;
  }
  forgetListDeviceItems(list.list_id);
  appState().readingListSelectedId = null;
  try {
    await reloadReadingLists();
  } catch (error) {
    showToast(failureText(error), 'error');
  }
  return true;
}
