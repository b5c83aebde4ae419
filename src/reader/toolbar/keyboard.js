// The reader's keyboard shortcuts. The arrows follow the page order the same
// way in either direction of the interface: right and down go forward.

/** True when the key goes to a field the reader is typing in. */
export function isTypingTarget(target) {
  if (!target || typeof target !== 'object') return false;
  const tag = String(target.tagName ?? '').toUpperCase();
  return tag === 'INPUT' || tag === 'TEXTAREA' || tag === 'SELECT' || Boolean(target.isContentEditable);
}

/**
 * The action of a key press: 'next', 'previous', 'first', 'last', 'zoomIn',
 * 'zoomOut', 'fullscreen', 'escape', or null.
 * @param {{key: string, ctrlKey?: boolean, metaKey?: boolean, altKey?: boolean}} event
 */
export function keyAction(event) {
  const command = Boolean(event.ctrlKey || event.metaKey);
  if (command) {
    if (event.key === '+' || event.key === '=') return 'zoomIn';
    if (event.key === '-') return 'zoomOut';
    if (event.key === 'f' || event.key === 'F') return 'fullscreen';
    return null;
  }
  if (event.altKey) return null;
  switch (event.key) {
    case 'ArrowRight': case 'ArrowDown': case 'PageDown': return 'next';
    case 'ArrowLeft': case 'ArrowUp': case 'PageUp': return 'previous';
    case 'Home': return 'first';
    case 'End': return 'last';
    case 'Escape': return 'escape';
    default: return null;
  }
}
