// A catalogue stand-in with the CatalogStore surface local search reads:
// the index, `getWorks` and the open/empty state.
import { normalizeSearchText } from '../../../src/shared/search-normalize.js';
import { CatalogIndex } from '../../../src/storage/catalog-index.js';

export function work(id, title, extra = {}) {
  return {
    work_id: id, title_arabic: title, author_name: extra.author_name || 'مؤلف',
    search_text: normalizeSearchText(extra.search_text || title), language: 'arabic', verification: 'verified', ...extra,
  };
}

export function fakeCatalogue(rows, { ready = true } = {}) {
  const byId = new Map(rows.map((row) => [row.work_id, row]));
  const fetched = [];
  const index = CatalogIndex.fromRows(rows);
  return {
    ready,
    generation: 1,
    fetched,
    index,
    get size() { return index.size; },
    get revision() { return index.revision; },
    async getWorks(ids) { fetched.push(ids.length); return ids.map((id) => byId.get(id)).filter(Boolean); },
    async forEachRow(visit) { for (const row of byId.values()) visit(row); },
    /** The rows as held now. */
    rows() { return byId.values(); },
    /** A sync page: rows and index change together. */
    apply(changes = [], removed = []) {
      for (const row of changes) byId.set(row.work_id, row);
      for (const id of removed) byId.delete(id);
      index.apply(changes, removed);
    },
  };
}
