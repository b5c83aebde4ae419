// Bookmarks of one book: page numbers, ascending, and their list in the
// bookmarks pane.

/** The list with `page` added when absent, removed when present. */
export function toggledBookmarks(pages, page) {
  const next = pages.includes(page) ? pages.filter((p) => p !== page) : [...pages, page];
  return next.sort((a, b) => a - b);
}

/**
 * @param {HTMLElement} container `bookmark-container`
 * @param {number[]} pages
 * @param {{RL: object, onGo: (page: number) => void, onDelete: (page: number) => void}} actions
 */
export function drawBookmarkList(container, pages, { RL, onGo, onDelete }) {
  const doc = container.ownerDocument;
  if (!pages.length) {
    const empty = doc.createElement('p');
    empty.id = 'vl-bookmarks-empty';
    empty.className = 'vl-empty';
    empty.textContent = RL.t('emptyBookmarks');
    container.replaceChildren(empty);
    return;
  }
  const items = pages.map((page) => {
    const item = doc.createElement('div');
    item.className = 'vl-bm-item';
    item.dataset.page = String(page);
    const label = doc.createElement('button');
    label.type = 'button';
    label.className = 'vl-bm-label';
    label.textContent = `${RL.t('bmPageLabel')} ${page}`;
    label.addEventListener('click', () => onGo(page));
    const del = doc.createElement('button');
    del.type = 'button';
    del.className = 'vl-bm-del';
    del.title = 'حذف';
    del.setAttribute('aria-label', 'حذف');
    del.textContent = '×';
    del.addEventListener('click', () => onDelete(page));
    item.append(label, del);
    return item;
  });
  container.replaceChildren(...items);
}
