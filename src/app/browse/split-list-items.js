// Markup of the entries of the authors' and categories' lists, every outside
// text escaped.
import { escapeHtml, tr } from '../../shared/utils.js';
import { displayAuthorName, displayCategoryName } from '../catalog/display-records.js';
import { urduLangAttribute } from '../../shared/script-lang.js';
import { countText } from './browse-labels.js';

function filled(value) { return value !== undefined && value !== null && String(value).trim() !== ''; }

export function authorDisplayName(author) {
  const a = author || {};
  const name = displayAuthorName({ name_arabic: a.name_arabic, name_urdu: a.name_urdu, name_latin: a.name_latin });
  return filled(name) ? name : filled(a.name_arabic) ? String(a.name_arabic) : '—';
}

export function categoryDisplayName(category) {
  const c = category || {};
  const name = displayCategoryName({ category_name: c.name_arabic, category_name_urdu: c.name_urdu });
  return filled(name) ? name : filled(c.name_arabic) ? String(c.name_arabic) : '—';
}

// An entry keeps the names it was drawn from, so a change of the interface
// language can draw it again in the new language's name.
function sourceNames(record, withLatin) {
  const attr = (name, value) => (filled(value) ? ` ${name}="${escapeHtml(String(value))}"` : '');
  return attr('data-name-ar', record.name_arabic) + attr('data-name-ur', record.name_urdu) + (withLatin ? attr('data-name-latin', record.name_latin) : '');
}

/** Draws the entries under `root` again (names, death years, counts) in the current language. */
export function redrawSplitItems(root = globalThis.document) {
  for (const item of root.querySelectorAll('.split-list-item[data-author-id]')) {
    const d = item.dataset;
    item.outerHTML = authorItemHtml({
      author_id: d.authorId, name_arabic: d.nameAr, name_urdu: d.nameUr, name_latin: d.nameLatin,
      death_year_hijri: d.authorDeath, book_count: Number(d.count) || 0,
    }, item.classList.contains('active') ? d.authorId : null);
  }
  for (const item of root.querySelectorAll('.split-list-item[data-category-id]')) {
    const d = item.dataset;
    item.outerHTML = categoryItemHtml({
      category_id: d.categoryId, name_arabic: d.nameAr, name_urdu: d.nameUr, dewey_code: d.dewey, book_count: Number(d.count) || 0,
    }, item.classList.contains('active') ? d.categoryId : null);
  }
}

export function deathText(year) {
  return tr('author.deathYearFormat', 'd. {{year}} AH', { year });
}

export function authorItemHtml(author, selectedId) {
  const id = String(author.author_id);
  const name = authorDisplayName(author);
  const death = filled(author.death_year_hijri) ? String(author.death_year_hijri) : '';
  const active = selectedId !== null && selectedId !== undefined && String(selectedId) === id;
  return `<button type="button" class="split-list-item${active ? ' active' : ''}" data-author-id="${escapeHtml(id)}"`
    + ` data-author-name="${escapeHtml(name)}" data-author-death="${escapeHtml(death)}"${sourceNames(author, true)}`
    + ` data-count="${escapeHtml(String(Number(author.book_count) || 0))}">`
    + `<span class="split-item-text"><span class="split-item-name" dir="auto"${urduLangAttribute(name)}>${escapeHtml(name)}</span>`
    + (death ? `<small class="split-item-meta">${escapeHtml(deathText(death))}</small>` : '')
    + `</span><span class="split-count-badge">${escapeHtml(countText(author.book_count || 0))}</span></button>`;
}

export function categoryItemHtml(category, selectedId) {
  const id = String(category.category_id);
  const name = categoryDisplayName(category);
  const dewey = filled(category.dewey_code) ? `[${category.dewey_code}]` : '';
  const active = selectedId !== null && selectedId !== undefined && String(selectedId) === id;
  return `<button type="button" class="split-list-item${active ? ' active' : ''}" data-category-id="${escapeHtml(id)}"`
    + ` data-category-name="${escapeHtml(name)}"${sourceNames(category, false)} data-dewey="${escapeHtml(filled(category.dewey_code) ? String(category.dewey_code) : '')}"`
    + ` data-count="${escapeHtml(String(Number(category.book_count) || 0))}">`
    + `<span class="split-item-text"><span class="split-item-name" dir="auto"${urduLangAttribute(name)}>${escapeHtml(name)}`
    // Left to right on its own, so a right-to-left line keeps its brackets in place.
    + (dewey ? ` <span class="split-item-meta" dir="ltr">${escapeHtml(dewey)}</span>` : '')
    + `</span></span><span class="split-count-badge">${escapeHtml(countText(category.book_count || 0))}</span></button>`;
}

export function skeletonItemsHtml(count = 8) {
  return '<div class="split-list-skeleton" aria-hidden="true">'
    + '<div class="skeleton split-skeleton-item"></div>'.repeat(count) + '</div>';
}

export function listMessageHtml(text, className = 'split-list-message') {
  return `<div class="${className}" role="status">${escapeHtml(text)}</div>`;
}

/** Marks the entry of `id` active in a list, and no other. */
export function markActive(container, attribute, id) {
  if (!container) return;
  for (const item of container.querySelectorAll('.split-list-item')) {
    item.classList.toggle('active', String(item.getAttribute(attribute)) === String(id));
  }
}
