// The tab strip's markup and the "+" menu's placement. The strip is redrawn
// whole from the tab list; titles are put in as text (they come from PDF
// metadata and from the session record).

export const CLOSE_TAB_TITLE = 'إغلاق التبويب';
const FAILED_TITLE = 'تعذّر فتح الكتاب · Could not open this book';
const MENU_GAP = 4;
const MENU_MARGIN = 6;
const MENU_ASSUMED_WIDTH = 220;

/**
 * @param {HTMLElement} strip `vl-tabs`
 * @param {{id: string, title: string, status?: string}[]} tabs
 * @param {string|null} activeId
 * @param {{activate(id: string): void, close(id: string): void, move(id: string, index: number): void}} actions
 */
export function drawTabStrip(strip, tabs, activeId, actions) {
  const doc = strip.ownerDocument;
  strip.replaceChildren();
  tabs.forEach((tab, index) => {
    const item = doc.createElement('div');
    item.className = 'vl-tab';
    item.classList.toggle('active', tab.id === activeId);
    if (tab.status === 'loading' || tab.status === 'failed') item.classList.add(tab.status);
    item.dataset.tabId = tab.id;
    item.setAttribute('role', 'tab');
    item.setAttribute('aria-selected', String(tab.id === activeId));
    item.title = tab.title;
    item.draggable = true;

    const status = doc.createElement('span');
    status.className = 'vl-tab-status';
    status.setAttribute('aria-hidden', 'true');
    if (tab.status === 'failed') { status.textContent = '!'; item.title = `${tab.title} — ${FAILED_TITLE}`; }

    const title = doc.createElement('span');
    title.className = 'vl-tab-title';
    title.dir = 'auto'; // an Arabic title in the English chrome keeps its own direction
    title.textContent = tab.title;
    title.tabIndex = 0;
    title.addEventListener('click', () => actions.activate(tab.id));
    title.addEventListener('keydown', (event) => {
      if (event.key === 'Enter' || event.key === ' ') { event.preventDefault(); actions.activate(tab.id); }
    });

    const close = doc.createElement('button');
    close.type = 'button';
    close.className = 'vl-tab-close';
    close.textContent = '×';
    close.title = CLOSE_TAB_TITLE;
    close.setAttribute('aria-label', `${CLOSE_TAB_TITLE}: ${tab.title}`);
    close.addEventListener('click', (event) => { event.stopPropagation(); actions.close(tab.id); });

    // Dragging a tab onto another puts it in that tab's place.
    item.addEventListener('dragstart', (event) => {
      event.dataTransfer?.setData('text/x-vl-tab', tab.id);
      if (event.dataTransfer) event.dataTransfer.effectAllowed = 'move';
    });
    item.addEventListener('dragover', (event) => {
      if ([...(event.dataTransfer?.types ?? [])].includes('text/x-vl-tab')) event.preventDefault();
    });
    item.addEventListener('drop', (event) => {
      const id = event.dataTransfer?.getData('text/x-vl-tab');
      if (!id) return;
      event.preventDefault();
      actions.move(id, index);
    });

    item.append(status, title, close);
    strip.append(item);
  });
  strip.querySelector('.vl-tab.active')?.scrollIntoView?.({ block: 'nearest', inline: 'nearest' });
}

/**
 * Places the "+" menu as a fixed overlay 4 px under its button: aligned to
 * the button's left edge in a left-to-right page, its right edge otherwise,
 * and kept 6 px inside the window.
 */
export function placeTabMenu(menu, button, win = globalThis.window) {
  const r = button.getBoundingClientRect();
  const ltr = win.getComputedStyle(button).direction === 'ltr';
  const width = menu.offsetWidth || MENU_ASSUMED_WIDTH;
  let left = ltr ? r.left : r.right - width;
  left = Math.max(MENU_MARGIN, Math.min(left, win.innerWidth - width - MENU_MARGIN));
  menu.style.left = `${Math.round(left)}px`;
  menu.style.top = `${Math.round(r.bottom + MENU_GAP)}px`;
}
