// The offline shelves' rules over saved-book entries and the recent history:
// orders with missing years last, groups, the saved volumes a picker offers,
// the history's bounds and clearing by range.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  allBooksShelf, centuryOfYear, groupShelf, groupsBy, offlineVolumes, recentSavedShelf, sortEntries,
} from '../../../src/app/offline/offline-shelf-model.js';
import { clearRecentRange, readRecentHistory, recordRecentBook, RECENT_LIMIT } from '../../../src/app/offline/recent-history.js';

function memoryStore(initial = {}) {
  const map = new Map(Object.entries(initial));
  return {
    get: (k, fallback = null) => (map.has(k) ? map.get(k) : fallback),
    getJSON: (k, fallback = null) => (map.has(k) ? JSON.parse(map.get(k)) : fallback),
    set: (k, v) => map.set(k, v),
  };
}

const entries = [
  { bookId: '1', title: 'ب', author: 'الغزالي', category: 'فقه', deathYear: '505', language: 'arabic' },
  { bookId: '2', title: 'أ', author: 'ابن كثير', category: 'تفسير', deathYear: '', language: 'Urdu (الأوردية)' },
  { bookId: '3', title: 'ت', author: '', category: 'فقه', deathYear: '0', language: 'arabic' },
  { bookId: '4', title: 'ث', author: 'الغزالي', category: 'فقه', deathYear: '774', language: 'Arabic (العربية)' },
];

test('death orders put missing and zero years last both ways; 505 is in the 6th century', () => {
  assert.deepEqual(sortEntries(entries, 'death-asc').map((e) => e.bookId), ['1', '4', '2', '3']);
  assert.deepEqual(sortEntries(entries, 'death-desc').map((e) => e.bookId), ['4', '1', '2', '3']);
  assert.equal(centuryOfYear('505'), 6);
  assert.equal(centuryOfYear('500'), 5);
  assert.equal(centuryOfYear(''), null);
});

test('all books: search over title and author, language as saved (code or label), sort', () => {
  assert.deepEqual(allBooksShelf(entries, { query: 'الغزالي', sort: 'title-asc' }).map((e) => e.bookId), ['1', '4']);
  assert.deepEqual(allBooksShelf(entries, { language: 'urdu' }).map((e) => e.bookId), ['2']);
});

test('groups: "—" for a missing name, name order, the query filters names; a group shelf filters by language code', () => {
  const groups = groupsBy(entries, 'author');
  assert.deepEqual(groups.map((g) => [g.name, g.entries.length]), [['—', 1], ['ابن كثير', 1], ['الغزالي', 2]]);
  assert.deepEqual(groupsBy(entries, 'author', 'غزا').map((g) => g.name), ['الغزالي']);
  assert.deepEqual(groupShelf(groups[2].entries, { language: 'arabic', sort: 'title-desc' }).map((e) => e.bookId), ['4', '1']);
});

test('a work saved as volumes 2 and 5 of 4 offers volumes 1 to 5, only 2 and 5 choosable', () => {
  const volumes = offlineVolumes({ volumes: 4, savedVolumeNumbers: [5, 2] });
  assert.deepEqual(volumes.map((v) => [v.volume_number, v.saved]), [[1, false], [2, true], [3, false], [4, false], [5, true]]);
});

test('history: one entry per book moved to the front, 50 at most, a corrupt record reads empty', () => {
  const store = memoryStore();
  assert.equal(recordRecentBook('', 'x', 's', {}, store), false);
  for (let i = 1; i <= RECENT_LIMIT; i++) recordRecentBook(i, `book ${i}`, `s${i}`, {}, store, i);
  recordRecentBook(1, 'book 1', 's1', { author: 'a' }, store, 100);
  let list = readRecentHistory(store);
  assert.equal(list.length, RECENT_LIMIT);
  assert.deepEqual([list[0].id, list[0].author, list[1].id], ['1', 'a', '50']);
  recordRecentBook(51, 'book 51', 's51', {}, store, 101);
  list = readRecentHistory(store);
  assert.equal(list.length, RECENT_LIMIT);
  assert.equal(list.some((e) => e.id === '2'), false, 'the oldest went');
  assert.deepEqual(readRecentHistory(memoryStore({ recent_books: '{not json' })), []);
  assert.deepEqual(readRecentHistory(memoryStore({ recent_books: '{"id": 1}' })), []);
});

test('clearing the last 24 hours keeps what was opened earlier; entries without a time go too', () => {
  const now = 10 * 24 * 3600 * 1000;
  const store = memoryStore({ recent_books: JSON.stringify([
    { id: '1', title: 'new', opened_at: now - 1000 }, { id: '2', title: 'old', opened_at: now - 2 * 24 * 3600 * 1000 }, { id: '3', title: 'no time' },
  ]) });
  assert.equal(clearRecentRange('24h', store, now), true);
  assert.deepEqual(readRecentHistory(store).map((e) => e.id), ['2']);
  assert.equal(clearRecentRange('all', store, now), true);
  assert.equal(clearRecentRange('all', store, now), false, 'nothing to clear');
});

test('recent and saved: only saved books, a title search, the history order unless sorted by title', () => {
  const history = [{ id: '2', title: 'ب' }, { id: '9', title: 'أ' }, { id: '1', title: 'أ' }];
  const saved = new Set(['1', '2']);
  assert.deepEqual(recentSavedShelf(history, saved).map((e) => e.id), ['2', '1']);
  assert.deepEqual(recentSavedShelf(history, saved, { sort: 'title-asc' }).map((e) => e.id), ['1', '2']);
  assert.deepEqual(recentSavedShelf(history, saved, { query: 'ب' }).map((e) => e.id), ['2']);
});
