// "Add to list" from a book row, card or the book page: a small dialog with
// the reader's lists; choosing one adds the book to it.
import { closeModal, escapeHtml, openModal, refreshIcons, showToast, tr } from '../../shared/utils.js';
import { urduLangAttribute } from '../../shared/script-lang.js';
import { addWorkToList, failureText, fetchLists, isWorkId } from './lists-api.js';
import { appState, askToSignIn, readerSignedIn } from './reader-account.js';
import { setReadLaterMark } from './read-later.js';

function doc() { return globalThis.document; }

function listButtons(lists) {
  return lists.map((list) => `<button type="button" class="add-to-list-choice" data-list-id="${list.list_id}">`
    + `<i data-lucide="${list.is_default ? 'bookmark' : 'list'}"></i>`
    + `<span class="add-to-list-name" dir="auto"${urduLangAttribute(list.name)}>${escapeHtml(list.name)}</span>`
    + `<span class="reading-list-tab-count">${Number(list.item_count) || 0}</span></button>`).join('');
}

/**
 * Opens the list chooser for a work.
 * @returns {Promise<HTMLElement|null>} the dialog, or null when none opened
 */
export async function showAddToListPicker(workId) {
  if (!readerSignedIn()) {
    askToSignIn();
    return null;
  }
  const id = String(workId || '');
  if (!isWorkId(id)) return null;
  let lists;
  try {
    lists = await fetchLists();
  } catch (error) {
    showToast(failureText(error), 'error');
    return null;
  }
  appState().readingLists = lists;
  const content = doc().createElement('div');
  content.className = 'add-to-list-choices';
  content.innerHTML = listButtons(lists);
  const overlay = openModal(tr('readingLists.addBooks', 'Add to list'), content, { extraClass: 'add-to-list-dialog' });
  content.addEventListener('click', async (event) => {
    const choice = event.target.closest && event.target.closest('.add-to-list-choice');
    if (!choice || choice.disabled) return;
    const list = lists.find((l) => l.list_id === Number(choice.dataset.listId));
    if (!list) return;
    choice.disabled = true;
    try {
      await addWorkToList(list.list_id, id);
    } catch (error) {
      choice.disabled = false;
      showToast(failureText(error), 'error');
      return;
    }
    if (list.is_default) setReadLaterMark(id, true);
    showToast(tr('readingLists.savedToast', 'Saved to list'), 'success');
    closeModal(overlay);
  });
  refreshIcons(content);
  return overlay;
}
