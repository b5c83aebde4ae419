// The Read later button of every row, card, popover and book page: toggling a
// work in the reader's default list, and marking the buttons of a drawn list.
//
// Marks are asked of the server in batches: whatever is drawn within one turn
// of the event loop is asked together, only ids not already known, at most
// STATUS_BATCH ids a request. A list that grows page by page to thousands of
// rows therefore asks about each work once.
import { showToast, tr } from '../../shared/utils.js';
import { failureText, isWorkId, readLaterStatus, toggleReadLaterRequest } from './lists-api.js';
import { askToSignIn, readerIdentity, readerSignedIn } from './reader-account.js';

export const STATUS_BATCH = 500;
const BUTTON_SELECTOR = '.book-readlater-btn[data-work-id]';

/** What the server last said about each work, for the reader in `knownFor`. */
const known = new Map();
let knownFor = '';
const toggling = new Set();
let pending = new Set();
let flushing = null;

function doc() { return globalThis.document; }

function currentKnowledge() {
  const who = readerIdentity();
  if (who !== knownFor) {
    known.clear();
    knownFor = who;
  }
  return known;
}

/** Forgets every mark (sign-out, account deletion). */
export function forgetReadLaterMarks() {
  known.clear();
  knownFor = '';
  pending = new Set();
  for (const button of doc().querySelectorAll(BUTTON_SELECTOR)) button.classList.remove('saved');
}

/** Every Read later button of a work on the page. */
export function readLaterButtonsOf(workId) {
  const id = String(workId);
  return [...doc().querySelectorAll(BUTTON_SELECTOR)].filter((b) => b.dataset.workId === id);
}

function markWork(workId, saved) {
  for (const button of readLaterButtonsOf(workId)) {
    button.classList.toggle('saved', saved);
    button.setAttribute('aria-pressed', saved ? 'true' : 'false');
  }
}

/** Records what the server says about a work and marks its buttons. */
export function setReadLaterMark(workId, saved) {
  currentKnowledge().set(String(workId), Boolean(saved));
  markWork(workId, Boolean(saved));
}

async function flushPending() {
  // Let every list drawn in this turn add its ids first.
  await Promise.resolve();
  while (pending.size > 0) {
    const ids = [...pending].slice(0, STATUS_BATCH);
    for (const id of ids) pending.delete(id);
    const who = readerIdentity();
    let answer;
    try {
      answer = await readLaterStatus(ids);
    } catch (error) {
      // Marks are a convenience: the buttons stay as they are, without a message.
      console.info('read-later: status not available -', error && error.message);
      continue;
    }
    if (who !== readerIdentity()) continue;
    const saved = new Set((Array.isArray(answer.saved_work_ids) ? answer.saved_work_ids : []).map(String));
    for (const id of ids) setReadLaterMark(id, saved.has(id));
  }
}

/**
 * Marks the Read later buttons under the container (an element or its id).
 * Answers when the marks it asked for are drawn.
 */
export function refreshReadLaterButtonStates(container) {
  if (!readerSignedIn()) return Promise.resolve();
  const root = typeof container === 'string' ? doc().getElementById(container) : (container || doc());
  if (!root) return Promise.resolve();
  const marks = currentKnowledge();
  for (const button of root.querySelectorAll(BUTTON_SELECTOR)) {
    const id = button.dataset.workId;
    if (!isWorkId(id) || toggling.has(id)) continue;
    if (marks.has(id)) button.classList.toggle('saved', marks.get(id));
    else pending.add(id);
  }
  if (pending.size === 0) return flushing || Promise.resolve();
  if (!flushing) flushing = flushPending().finally(() => { flushing = null; });
  return flushing;
}

/**
 * Puts a work into the read-later list or takes it out. The buttons change at
 * once and change back when the server refuses or cannot be reached.
 */
export async function toggleReadLater(workId, button) {
  if (!readerSignedIn()) {
    askToSignIn();
    return false;
  }
  const id = String(workId || '');
  if (!isWorkId(id)) {
    showToast(tr('readingLists.genericError', 'Something went wrong. Please try again.'), 'error');
    return false;
  }
  if (toggling.has(id)) return false;
  toggling.add(id);
  const marks = currentKnowledge();
  const before = marks.has(id) ? marks.get(id) : Boolean(button && button.classList.contains('saved'));
  markWork(id, !before);
  try {
    const answer = await toggleReadLaterRequest(id);
    const saved = answer.saved === true;
    setReadLaterMark(id, saved);
    globalThis.dispatchEvent?.(new CustomEvent('safhar:read-later-changed', { detail: { workId: id, saved } }));
    showToast(saved ? tr('readingLists.savedToast', 'Saved to list') : tr('readingLists.removedToast', 'Removed from list'), 'success');
    return true;
  } catch (error) {
    markWork(id, before);
    showToast(failureText(error), 'error');
    return false;
  } finally {
    toggling.delete(id);
  }
}

/** Marks every drawn button again once a reader signs in. */
export function installReadLaterSignInRefresh(win = globalThis.window) {
  if (!win || typeof win.addEventListener !== 'function') return;
  win.addEventListener('safhar:desktop-signed-in', () => {
    refreshReadLaterButtonStates(doc()).catch(() => {});
  });
}
