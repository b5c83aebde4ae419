// The "More" popover of rows and cards. While open it lives at the end of the
// body so no scrolling list clips it; closed, it goes back into its row.
import { drawIconPlaceholders, withIconsDrawn } from '../../shared/icon-placeholders.js';
import { onBookActionClick } from './book-actions.js';
import { ROW_ICON_ATTRS, morePopoverHtml } from './book-rows.js';

const CLOSE_DELAY_MS = 150;
const GAP_PX = 6;
const EDGE_PX = 8;

let open = null; // { button, popover, home, timer }

/** Where the popover goes: below the button, else above; kept inside the window. */
export function placePopover(buttonRect, size, viewport) {
  let top = buttonRect.bottom + GAP_PX;
  if (top + size.height > viewport.height - EDGE_PX) top = buttonRect.top - GAP_PX - size.height;
  top = Math.max(EDGE_PX, top);
  let left = buttonRect.left + buttonRect.width / 2 - size.width / 2;
  left = Math.min(left, viewport.width - EDGE_PX - size.width);
  left = Math.max(EDGE_PX, left);
  return { top, left };
}

function cancelClose() {
  if (open && open.timer) { clearTimeout(open.timer); open.timer = null; }
}

export function closeMorePopover() {
  if (!open) return;
  const { button, popover, home } = open;
  cancelClose();
  open = null;
  popover.hidden = true;
  popover.style.top = '';
  popover.style.left = '';
  popover.classList.remove('visible');
  button.setAttribute('aria-expanded', 'false');
  if (home && home.isConnected) home.appendChild(popover);
  else popover.remove();
}

function scheduleClose() {
  if (!open) return;
  cancelClose();
  open.timer = setTimeout(closeMorePopover, CLOSE_DELAY_MS);
}

/**
 * The popover under a More button, built on its first opening from the
 * row's record. The read-later mark is copied from the row's own button: it
 * may have come from the server since the row was drawn. Later changes reach
 * both, as they look buttons up by book.
 */
function popoverUnder(home) {
  const built = home.querySelector(':scope > .book-more-popover');
  if (built) return built;
  const holder = home.closest('.book-row, .book-card');
  if (!holder) return null;
  const template = home.ownerDocument.createElement('template');
  template.innerHTML = withIconsDrawn(morePopoverHtml(holder.__bookRecord || { id: holder.dataset.bookId },
    holder.classList.contains('book-row')), ROW_ICON_ATTRS);
  const popover = template.content.firstElementChild;
  const mark = holder.querySelector('.book-readlater-btn');
  const copy = popover.querySelector('.book-readlater-btn');
  if (mark && copy) copy.classList.toggle('saved', mark.classList.contains('saved'));
  try { drawIconPlaceholders(popover, ROW_ICON_ATTRS); } catch { /* icons are decoration */ }
  home.append(popover);
  return popover;
}

export function openMorePopover(button) {
  const home = button.parentElement;
  const popover = home && popoverUnder(home);
  if (!popover) return;
  if (open && open.button === button) { cancelClose(); return; }
  closeMorePopover();
  const win = globalThis.window;
  const doc = globalThis.document;
  popover.__bookHolder = button.closest('.book-row, .book-card, [data-book-id]');
  if (!popover.__wired) {
    popover.__wired = true;
    popover.addEventListener('click', (event) => {
      onBookActionClick(event);
      if (event.target.closest && event.target.closest('button')) closeMorePopover();
    });
    popover.addEventListener('mouseenter', cancelClose);
    popover.addEventListener('mouseleave', scheduleClose);
  }
  doc.body.appendChild(popover);
  popover.hidden = false;
  // `visible` is what the layer manager looks for, so Back and Escape close it.
  popover.classList.add('visible');
  popover.style.position = 'fixed';
  const rect = popover.getBoundingClientRect();
  const where = placePopover(button.getBoundingClientRect(), { width: rect.width, height: rect.height },
    { width: win.innerWidth, height: win.innerHeight });
  popover.style.top = where.top + 'px';
  popover.style.left = where.left + 'px';
  button.setAttribute('aria-expanded', 'true');
  open = { button, popover, home, timer: null };
}

function moreButtonOf(event) {
  const target = event.target;
  return target && target.closest ? target.closest('.book-more-btn') : null;
}

let installed = false;

export function installMorePopovers(doc = globalThis.document) {
  if (installed || !doc) return;
  installed = true;
  doc.addEventListener('mouseover', (event) => {
    const button = moreButtonOf(event);
    if (button && !(open && open.button === button)) openMorePopover(button);
    else if (button) cancelClose();
  });
  doc.addEventListener('mouseout', (event) => {
    const button = moreButtonOf(event);
    if (button && open && open.button === button && !button.contains(event.relatedTarget)) scheduleClose();
  });
  doc.addEventListener('click', (event) => {
    const button = moreButtonOf(event);
    if (button) { openMorePopover(button); return; }
    if (open && !open.popover.contains(event.target)) closeMorePopover();
  });
  doc.addEventListener('keydown', (event) => { if (event.key === 'Escape') closeMorePopover(); });
  // Any scroll, of the page or of a list, would leave the popover floating.
  doc.addEventListener('scroll', () => closeMorePopover(), { capture: true, passive: true });
}
