// The orders that need more of a row than the index holds: newest first and
// the A–Z orders of titles and author names. Each compares one text per row
// (its sort key), then the work id; title-desc is title-asc reversed whole.
// The same comparison sorts fetched rows and builds the remembered orders of
// sort-orders.js, so the two always agree.
import { displayAuthorName, displayTitle } from '../catalog/display-records.js';

const collators = new Map();
function collator(lang) {
  if (!collators.has(lang)) collators.set(lang, new Intl.Collator(lang));
  return collators.get(lang);
}

function text(value) { return value === undefined || value === null ? '' : String(value); }

const byCodeUnitsDescending = (a, b) => (a < b ? 1 : a > b ? -1 : 0);

// A–Z orders follow what the rows show: in an English interface the Latin
// title and author name, collated in English; otherwise the Arabic ones.
const BASES = {
  'created-desc': () => ({ keyOf: (row) => text(row.created_at), compareKeys: byCodeUnitsDescending }),
  'title-asc': (english) => ({
    keyOf: english ? (row) => text(displayTitle(row, 'en')) : (row) => text(row.title_arabic || row.title_latin),
    compareKeys: collator(english ? 'en' : 'ar').compare,
  }),
  'author-asc': (english) => ({
    keyOf: english ? (row) => text(displayAuthorName(row, 'en')) : (row) => text(row.author_name),
    compareKeys: collator(english ? 'en' : 'ar').compare,
  }),
};
const REVERSED = { 'title-desc': 'title-asc' };

/**
 * The order of a sort in an interface language, or null for sorts the
 * index decides alone (relevance, death years) and unknown ones.
 * @returns {{variant: string, reverse: boolean, keyOf: (row: object) => string,
 *   compareKeys: (a: string, b: string) => number} | null}
 */
export function rowOrder(sort, lang) {
  const base = REVERSED[sort] || sort;
  if (!Object.hasOwn(BASES, base)) return null;
  const english = lang === 'en' && base !== 'created-desc';
  return { variant: base + (english ? ':en' : base === 'created-desc' ? '' : ':ar'), reverse: base !== sort, ...BASES[base](english) };
}

/** Compares (key, id) pairs in the order's direction. */
export function compareKeyed(order, keyA, idA, keyB, idB) {
  const compared = order.compareKeys(keyA, keyB) || (idA < idB ? -1 : idA > idB ? 1 : 0);
  return order.reverse ? -compared : compared;
}

/** The rows sorted by `sort`; an unknown sort leaves them as they are. */
export function orderRows(rows, sort, lang) {
  const order = rowOrder(sort, lang);
  if (!order) return rows;
  const keyed = rows.map((row) => ({ row, key: order.keyOf(row), id: row.work_id }));
  keyed.sort((a, b) => compareKeyed(order, a.key, a.id, b.key, b.id));
  return keyed.map((entry) => entry.row);
}
