// Resizable split panels: the sidebar width follows the handle, limited to a
// readable range, and is remembered across runs.
import { stateStore } from '../storage/state-store.js';

export const SPLIT_WIDTH_KEY = 'split-sidebar-width';
export const MIN_SIDEBAR_PX = 180;
export const MAX_SIDEBAR_PX = 500;
const DEFAULT_SIDEBAR_PX = 280;

export function clampSidebarWidth(px) {
  return Math.min(MAX_SIDEBAR_PX, Math.max(MIN_SIDEBAR_PX, px));
}

/** Width while dragging: the handle sits on the sidebar's inline-end side. */
export function dragWidth(startWidth, startX, currentX) {
  return clampSidebarWidth(startWidth + startX - currentX);
}

function doc() { return globalThis.document; }

export function applyStoredSplitWidth() {
  const stored = Number.parseFloat(stateStore.get(SPLIT_WIDTH_KEY, ''));
  if (!Number.isFinite(stored)) return;
  const width = clampSidebarWidth(stored);
  for (const container of doc().querySelectorAll('.split-layout-container.has-resize-handle')) {
    container.style.setProperty('--split-sidebar-width', width + 'px');
  }
}

let installed = false;

export function installSplitPanels() {
  if (installed) return;
  installed = true;
  applyStoredSplitWidth();
  let drag = null;
  doc().addEventListener('mousedown', (event) => {
    const handle = event.target && event.target.closest && event.target.closest('.split-resize-handle');
    if (!handle || event.button !== 0) return;
    const container = handle.closest('.split-layout-container') || handle.parentElement;
    const sidebar = container && container.querySelector('.split-panel-sidebar');
    const startWidth = sidebar ? sidebar.getBoundingClientRect().width : DEFAULT_SIDEBAR_PX;
    drag = { container, startX: event.clientX, startWidth, width: startWidth };
    doc().body.style.cursor = 'col-resize';
    doc().body.style.userSelect = 'none';
    event.preventDefault();
  });
  doc().addEventListener('mousemove', (event) => {
    if (!drag) return;
    drag.width = dragWidth(drag.startWidth, drag.startX, event.clientX);
    drag.container.style.setProperty('--split-sidebar-width', drag.width + 'px');
  });
  doc().addEventListener('mouseup', () => {
    if (!drag) return;
    stateStore.set(SPLIT_WIDTH_KEY, String(Math.round(drag.width)));
    drag = null;
    doc().body.style.cursor = '';
    doc().body.style.userSelect = '';
  });
}
