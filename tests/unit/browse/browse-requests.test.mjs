// Browsing asks the server first; once a request reached no server, the
// device answers at once and the server is asked behind it, its answer
// handed on as a fresh copy. HTTP errors are answers: they never start that.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { fakeCatalogue, work } from '../search/fake-catalogue.mjs';
import { fetchCategories, fetchCenturyGroupPage } from '../../../src/app/browse/browse-requests.js';
import { noteServerAnswer, serverLikelyUnreachable } from '../../../src/app/browse/server-reachability.js';

const store = fakeCatalogue([work(1, 'الأذكار', { primary_author_id: 10, author_name: 'النووي', author_death_hijri: '676', century_id: 7, category_id: 2, category_name: 'الحديث' })]);
const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

/** Replaces fetch for one test: `answer(url)` gives a promise of a Response, or throws. */
function withFetch(answer, run) {
  const original = globalThis.fetch;
  const asked = [];
  globalThis.fetch = (url) => { asked.push(String(url)); return answer(String(url)); };
  return Promise.resolve(run(asked)).finally(() => { globalThis.fetch = original; noteServerAnswer(); });
}

test('after an unreachable server the device answers without waiting; a later server answer is a fresh copy', async () => {
  let release;
  await withFetch((url) => {
    if (!release) return Promise.reject(new TypeError('Failed to fetch'));
    return new Promise((resolve) => { release = () => resolve(new Response(JSON.stringify({ authors: [{ author_id: 99 }], total: 1 }), { status: 200 })); });
  }, async (asked) => {
    const first = await fetchCenturyGroupPage({ century: '7', sort: 'death-asc', offset: 200 }, undefined, store);
    assert.equal(first.offline, true);
    assert.equal(serverLikelyUnreachable(), true);
    release = () => {};
    const fresh = [];
    const second = await fetchCategories('', (body) => fresh.push(body), store);
    assert.deepEqual([second.offline, second.categories.map((c) => c.category_id)], [true, [2]], 'answered while the server still says nothing');
    assert.equal(asked.length, 2, 'the server is still asked, behind the answer');
    release();
    for (let i = 0; i < 5 && fresh.length === 0; i++) await settle();
    assert.deepEqual(fresh, [{ authors: [{ author_id: 99 }], total: 1 }]);
    assert.equal(serverLikelyUnreachable(), false, 'an answer ends it');
  });
});

test('an HTTP error falls back to the device but is not taken for an unreachable server', async () => {
  await withFetch(async () => new Response(JSON.stringify({ error: 'busy' }), { status: 503 }), async () => {
    const answer = await fetchCenturyGroupPage({ century: '7', sort: 'death-asc', offset: 200 }, undefined, store);
    assert.equal(answer.offline, true);
    assert.equal(serverLikelyUnreachable(), false);
  });
});
