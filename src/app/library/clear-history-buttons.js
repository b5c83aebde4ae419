// The recent shelves' clear-history buttons: each opens its popover of ranges
// (one popover open at a time); a range clears the history and closes it.
function doc() { return globalThis.document; }

function setOpen(popover, open) {
  popover.classList.toggle('open', open);
  popover.hidden = !open;
}

function closeAll(except) {
  for (const popover of doc().querySelectorAll('.clear-history-popover')) if (popover !== except) setOpen(popover, false);
}

function onClick(event) {
  const target = event.target;
  if (!target || !target.closest) return;
  const option = target.closest('.clear-history-option-btn');
  if (option) {
    const clear = globalThis.window.clearRecentHistory;
    if (typeof clear === 'function') clear(option.getAttribute('data-range') || 'all');
    closeAll(null);
    return;
  }
  const button = target.closest('.clear-history-btn');
  if (button) {
    const popover = doc().getElementById(button.getAttribute('data-popover') || '');
    if (!popover) return;
    const opening = popover.hidden || !popover.classList.contains('open');
    closeAll(popover);
    setOpen(popover, opening);
    return;
  }
  if (!target.closest('.clear-history-popover')) closeAll(null);
}

let installed = false;

export function installClearHistoryButtons() {
  if (installed || !doc()) return;
  installed = true;
  doc().addEventListener('click', onClick);
}
