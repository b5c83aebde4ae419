// The offline library's filter drawers and pills: the drawer's category menu
// holds category ids while saved entries carry category names, so an id is
// matched by every name the category goes by.
import { escapeHtml, tr } from '../../shared/utils.js';
import { displayCategoryName } from '../catalog/display-records.js';

function win() { return globalThis.window; }
function doc() { return globalThis.document; }
function byId(id) { return doc().getElementById(id); }
function state() { return win().AppState || (win().AppState = {}); }
function value(id, neutral) { const el = byId(id); return el && el.value !== '' ? el.value : neutral; }

/** Every name of the category with this id, in the catalogue's and the interface's languages. */
export function categoryNamesOf(id) {
  if (!id || id === '0') return null;
  const category = (state().filterCategoriesList || []).find((c) => String(c && c.category_id) === String(id));
  if (!category) return new Set([String(id)]);
  const row = { category_name: category.name_arabic, category_name_urdu: category.name_urdu };
  return new Set([category.name_arabic, category.name_urdu, category.name, ...['ar', 'ur', 'en'].map((l) => displayCategoryName(row, l))]
    .filter((name) => typeof name === 'string' && name.trim() !== '').map((name) => name.trim()));
}

/** The offline drawer's current filters. */
export function offlineDrawerFilters() {
  return { categoryNames: categoryNamesOf(value('offline-drawer-category', '0')), language: value('offline-drawer-language', 'all') };
}

/** Keeps the entries whose category is one of the names (all of them without a category filter). */
export function byCategoryNames(entries, names) {
  if (!names) return entries;
  return entries.filter((entry) => names.has(String(entry.category || '').trim()));
}

// Menus each pill row describes: [menu id, label key, fallback, neutral value].
const PILL_MENUS = Object.freeze({
  recent: [['recent-books-century', 'filter.century', 'Century', '0'], ['recent-books-category', 'filter.category', 'Category', '0'],
    ['recent-books-author', 'filter.author', 'Author', '0'], ['recent-books-language', 'filter.language', 'Language', 'all']],
  offline: [['offline-drawer-category', 'filter.category', 'Category', '0'], ['offline-drawer-language', 'filter.language', 'Language', 'all']],
});

function pillMenusFor(prefix) {
  return prefix === 'recent' ? PILL_MENUS.recent : PILL_MENUS.offline;
}

/**
 * Draws the pills of the filters set in a view's drawer.
 * @param {string} prefix "recent", "offline-all", "offline-author", "offline-category" or "offline-recent"
 * @param {() => void} redraw the view's shelf, after a pill removed its filter
 */
export function updateLocalActiveFiltersUI(prefix, redraw = () => {}) {
  const container = byId(prefix + '-active-filters-container');
  const row = byId(prefix + '-active-filters-row');
  const badge = byId(prefix + '-filter-badge');
  if (!container || !row || !badge) return;
  const pills = [];
  for (const [id, key, fallback, neutral] of pillMenusFor(prefix)) {
    const select = byId(id);
    if (!select || select.value === neutral || select.value === '') continue;
    const option = select.options[select.selectedIndex];
    const label = `${tr(key, fallback)}: ${option ? option.textContent : select.value}`;
    pills.push(`<span class="active-filter-pill"><span dir="auto">${escapeHtml(label)}</span>`
      + `<button type="button" class="active-filter-remove" data-menu="${escapeHtml(id)}" data-neutral="${escapeHtml(neutral)}"`
      + ` aria-label="${escapeHtml(tr('filter.removeFilter', 'Remove filter'))}"><i data-lucide="x"></i></button></span>`);
  }
  row.innerHTML = pills.join('');
  row.hidden = pills.length === 0;
  badge.textContent = String(pills.length);
  badge.hidden = pills.length === 0;
  const clear = byId(prefix + '-btn-clear-filters');
  if (clear) clear.hidden = pills.length === 0;
  for (const remove of row.querySelectorAll('.active-filter-remove')) {
    remove.addEventListener('click', () => {
      const select = byId(remove.getAttribute('data-menu'));
      if (select) select.value = remove.getAttribute('data-neutral');
      redraw();
      updateLocalActiveFiltersUI(prefix, redraw);
    });
  }
  const lucide = win().lucide;
  try { if (lucide) lucide.createIcons({ icons: lucide.icons, root: row }); } catch { /* decoration */ }
}

function setDrawer(name, open) {
  const drawer = byId(name + '-filter-drawer');
  const overlay = byId(name + '-filter-drawer-overlay');
  if (drawer) { drawer.classList.toggle('open', open); drawer.setAttribute('aria-hidden', open ? 'false' : 'true'); }
  if (overlay) overlay.classList.toggle('active', open);
  doc().body.classList.toggle('filter-drawer-open', open);
}

function on(id, event, handler) {
  const el = byId(id);
  if (el) el.addEventListener(event, handler);
}

/**
 * Wires both drawers.
 * @param {{redrawRecent: () => void, redrawOffline: () => void, offlinePrefix: () => string}} hooks
 */
export function installLocalDrawers({ redrawRecent, redrawOffline, offlinePrefix }) {
  const resetRecent = () => {
    for (const id of ['recent-books-century', 'recent-books-category', 'recent-books-author']) { const el = byId(id); if (el) el.value = '0'; }
    const language = byId('recent-books-language');
    if (language) language.value = 'all';
  };
  const refreshRecent = () => { redrawRecent(); updateLocalActiveFiltersUI('recent', redrawRecent); };
  on('recent-filter-drawer-btn', 'click', () => setDrawer('recent', true));
  on('recent-btn-drawer-close', 'click', () => setDrawer('recent', false));
  on('recent-filter-drawer-overlay', 'click', () => setDrawer('recent', false));
  on('recent-btn-drawer-apply', 'click', () => { setDrawer('recent', false); refreshRecent(); });
  on('recent-btn-drawer-reset', 'click', () => { resetRecent(); setDrawer('recent', false); refreshRecent(); });
  on('recent-btn-clear-filters', 'click', () => { resetRecent(); refreshRecent(); });

  const refreshOffline = () => { redrawOffline(); updateLocalActiveFiltersUI(offlinePrefix(), redrawOffline); };
  for (const id of ['offline-author-filter-drawer-btn', 'offline-category-filter-drawer-btn', 'offline-recent-filter-drawer-btn']) {
    on(id, 'click', () => setDrawer('offline', true));
  }
  on('offline-btn-drawer-close', 'click', () => setDrawer('offline', false));
  on('offline-filter-drawer-overlay', 'click', () => setDrawer('offline', false));
  on('offline-btn-drawer-apply', 'click', () => { setDrawer('offline', false); refreshOffline(); });
  on('offline-btn-drawer-reset', 'click', () => {
    const category = byId('offline-drawer-category');
    const language = byId('offline-drawer-language');
    if (category) category.value = '0';
    if (language) language.value = 'all';
    setDrawer('offline', false);
    refreshOffline();
  });
}
