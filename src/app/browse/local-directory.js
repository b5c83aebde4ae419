// The authors and categories of the device's catalogue, for browsing while
// the server cannot be reached. Counts, centuries and death years come from
// the in-memory index's columns in one pass; names from one catalogue row per author or
// category, read only for the entries a page shows (or every entry once, for
// a name search or order). Answers have the server's shapes, so the screens
// draw them the same way.
import { catalogStore } from '../../storage/catalog-store.js';
import { normalizeSearchText } from '../../shared/search-normalize.js';
import { searchLocalCatalogue } from '../search/local-search.js';

const directories = new WeakMap();
const collator = new Intl.Collator('ar');

function buildDirectory(store) {
  const index = store.index;
  const { author: authorColumn, category: categoryColumn, century: centuryColumn } = index.filters;
  // Keyed by code while walking the slots; one record per author or category.
  const authorByCode = [];
  const categoryByCode = [];
  for (let slot = 0; slot < index.slotCount; slot++) {
    if (!index.isLive(slot)) continue;
    const authorCode = authorColumn.codes[slot];
    if (authorCode !== 0) {
      let author = authorByCode[authorCode];
      if (!author) {
        author = {
          id: authorColumn.values[authorCode], count: 0, century: centuryColumn.values[centuryColumn.codes[slot]],
          death: index.deathOf(slot), sample: index.ids[slot], names: null,
        };
        authorByCode[authorCode] = author;
      }
      author.count += 1;
    }
    const categoryCode = categoryColumn.codes[slot];
    if (categoryCode !== 0) {
      let category = categoryByCode[categoryCode];
      if (!category) {
        category = { id: categoryColumn.values[categoryCode], count: 0, sample: index.ids[slot], names: null };
        categoryByCode[categoryCode] = category;
      }
      category.count += 1;
    }
  }
  const byId = (records) => new Map(records.filter(Boolean).map((record) => [record.id, record]));
  return { revision: store.revision, authors: byId(authorByCode), categories: byId(categoryByCode) };
}

/** The directory of the store's current index, rebuilt after any change. */
export function directoryOf(store = catalogStore) {
  let directory = directories.get(store);
  if (!directory || directory.revision !== store.revision) {
    directory = buildDirectory(store);
    directories.set(store, directory);
  }
  return directory;
}

function text(value) { return value === undefined || value === null ? '' : String(value); }

/** Reads the names of the items that lack them, from one row each. */
async function nameItems(store, items, namesOfRow) {
  const missing = items.filter((item) => !item.names);
  if (missing.length === 0) return;
  const rows = await store.getWorks(missing.map((item) => item.sample));
  const byId = new Map(rows.map((row) => [row.work_id, row]));
  for (const item of missing) item.names = namesOfRow(byId.get(item.sample) || {});
}

const authorNames = (row) => ({
  name_arabic: text(row.author_name_arabic || row.author_name),
  name_urdu: text(row.author_name_urdu) || null,
  name_latin: text(row.author_name_latin) || null,
  slug: text(row.author_slug),
});

const categoryNames = (row) => ({
  name_arabic: text(row.category_name),
  name_urdu: text(row.category_name_urdu) || null,
});

const nameKey = (names) => normalizeSearchText([names.name_arabic, names.name_urdu, names.name_latin].filter(Boolean).join(' '));

function centuryMatches(author, century) {
  if (century === undefined || century === null || century === '') return true;
  if (century === 'none') return author.century === '';
  return author.century === String(century);
}

const byDeath = (descending) => (a, b) => {
  const known = (a.death !== null) - (b.death !== null);
  if (known !== 0) return -known;
  if (a.death !== b.death) return descending ? b.death - a.death : a.death - b.death;
  return Number(a.id) - Number(b.id);
};

const byName = (descending) => (a, b) => {
  const order = collator.compare(a.names.name_latin || a.names.name_arabic, b.names.name_latin || b.names.name_arabic);
  return (descending ? -order : order) || Number(a.id) - Number(b.id);
};

function authorJson(author) {
  return {
    author_id: Number(author.id), ...author.names,
    death_year_hijri: author.death, century_id: author.century === '' ? null : Number(author.century),
    book_count: author.count,
  };
}

export function localCenturyGroups(store = catalogStore) {
  const counts = new Map();
  for (const author of directoryOf(store).authors.values()) counts.set(author.century, (counts.get(author.century) || 0) + 1);
  const known = [...counts.keys()].filter((c) => c !== '').sort((a, b) => Number(a) - Number(b));
  const centuries = known.map((c) => ({ century_id: Number(c), author_count: counts.get(c) }));
  if (counts.has('')) centuries.push({ century_id: null, author_count: counts.get('') });
  let total = 0;
  for (const n of counts.values()) total += n;
  return { centuries, total };
}

/**
 * @param {{century?: string, q?: string, sort?: string, limit?: number, offset?: number}} params
 */
export async function localAuthors(params = {}, store = catalogStore) {
  const { authors } = directoryOf(store);
  let list = [...authors.values()].filter((author) => centuryMatches(author, params.century));
  const q = normalizeSearchText(text(params.q));
  const sort = params.sort || 'death-asc';
  const byNames = q !== '' || sort === 'name-asc' || sort === 'name-desc';
  if (byNames) await nameItems(store, list, authorNames);
  if (q !== '') list = list.filter((author) => nameKey(author.names).includes(q));
  const order = sort === 'name-asc' || sort === 'name-desc' ? byName(sort === 'name-desc') : byDeath(sort === 'death-desc');
  list.sort(order);
  const offset = Math.max(0, Number(params.offset) || 0);
  const limit = Math.max(1, Number(params.limit) || 50);
  const page = list.slice(offset, offset + limit);
  await nameItems(store, page, authorNames);
  return { authors: page.map(authorJson), total: list.length };
}

export async function localCategories(params = {}, store = catalogStore) {
  const list = [...directoryOf(store).categories.values()];
  await nameItems(store, list, categoryNames);
  const q = normalizeSearchText(text(params.q));
  const shown = q === '' ? list : list.filter((category) => nameKey(category.names).includes(q));
  shown.sort((a, b) => Number(a.id) - Number(b.id));
  return {
    categories: shown.map((c) => ({ category_id: Number(c.id), ...c.names, dewey_code: null, book_count: c.count })),
    total: shown.length,
  };
}

// The server's sort names and the local search's.
const LOCAL_SORTS = Object.freeze({
  relevance: 'relevance', title: 'title-asc', 'title-desc': 'title-desc', death: 'death-asc', 'death-desc': 'death-desc',
});

/**
 * One page of an author's or a category's works, as the server's work list.
 * @param {'author'|'category'} kind
 * @param {URLSearchParams} params q, category, century, lang, sort, limit, offset
 */
export async function localEntityWorks(kind, id, params, store = catalogStore) {
  const options = {
    [kind]: String(id),
    sortBy: LOCAL_SORTS[params.get('sort')] || 'title-asc',
    limit: Number(params.get('limit')) || 50,
    offset: Number(params.get('offset')) || 0,
    // A–Z orders follow the titles as the rows show them.
    displayLanguage: globalThis.document?.documentElement?.lang || 'ar',
  };
  if (params.has('category')) options.category = params.get('category');
  if (params.has('century')) options.century = params.get('century');
  if (params.has('lang')) options.language = params.get('lang');
  const { rows, total } = await searchLocalCatalogue(params.get('q') || '', options, store);
  return { works: rows, total };
}

/** Opens the catalogue when nobody has yet; true when it holds works. */
export async function localCatalogueReady(store = catalogStore) {
  try {
    if (!store.ready) await store.open();
  } catch {
    return false;
  }
  return store.ready && store.size > 0;
}
