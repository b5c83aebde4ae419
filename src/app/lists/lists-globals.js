// The reading lists' page globals: rows, the book page, the router and the
// screen's markup call them by these names.
import { installReadLaterSignInRefresh, refreshReadLaterButtonStates, toggleReadLater } from './read-later.js';
import {
  initReadingListsScreen, openListInReader, removeBookFromCurrentList, removeLocalItemFromList,
  renderReadingListContents, selectReadingList,
} from './lists-screen.js';
import {
  closeListModal, deleteCurrentReadingList, showCreateListModal, showRenameCurrentListModal, submitListModal,
} from './list-management.js';
import {
  addBookToCurrentList, addLocalFileToCurrentList, addLocalItemToCurrentListFromPicker, closeAddBooksModal,
  loadMoreAddBooksLibrary, showAddBooksModal, switchAddBooksMode, switchAddBooksSource,
} from './add-books-modal.js';
import { showAddToListPicker } from './add-to-list.js';

export function publishListsGlobals(page) {
  Object.assign(page, {
    toggleReadLater, refreshReadLaterButtonStates,
    initReadingListsScreen, selectReadingList, renderReadingListContents, removeBookFromCurrentList,
    removeLocalItemFromList, openListInReader,
    showCreateListModal, showRenameCurrentListModal, closeListModal, submitListModal, deleteCurrentReadingList,
    showAddBooksModal, closeAddBooksModal, switchAddBooksSource, switchAddBooksMode, loadMoreAddBooksLibrary,
    addBookToCurrentList, addLocalItemToCurrentListFromPicker, addLocalFileToCurrentList,
    showAddToListPicker,
  });
  installReadLaterSignInRefresh(page);
}
