import { installFakeServer, json, networkDown } from '../../unit/api/fake-server.mjs';
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { search, supabaseClientWrapper } from '../../../src/app/search/search-client.js';
import { searchWorksPath, listWorksPath } from '../../../src/app/search/search-options.js';
import { writeCachedResponse } from '../../../src/shared/api-adapter.js';
import { stateStore } from '../../../src/storage/state-store.js';
import { fakeCatalogue, work } from './fake-catalogue.mjs';

const serverWork = (id, title) => ({ work_id: id, title_arabic: title, verification: 'verified' });
const until = async (check) => { for (let i = 0; i < 200 && !check(); i++) await new Promise((r) => setTimeout(r, 5)); };
const quiet = (t) => { t.mock.method(console, 'warn', () => {}); t.mock.method(console, 'info', () => {}); };

test('the search address lists its parameters in order and encodes the query', () => {
  assert.equal(searchWorksPath('  a&b=c ', {
    limit: 20, offset: 40, language: 'Urdu (الأوردية)', century: '5', sortBy: 'title-asc', category: '3', author: '0', status: 'approved',
  }), '/api/works?limit=20&offset=40&q=a%26b%3Dc&lang=urdu&century=5&sort=title&cat=3&verification=verified');
  assert.equal(searchWorksPath('', { sortBy: 'weird', language: 'all', category: 'all', status: 'pending' }),
    '/api/works?limit=50&sort=relevance&verification=pending');
  assert.equal(listWorksPath({ language: 'arabic', century: 'all', author: '9' }), '/api/works?limit=50&verification=verified&lang=arabic&author=9');
});

test('a server answer becomes display records and is stored for the device', async (t) => {
  quiet(t);
  installFakeServer(() => json({ works: [serverWork(1, 'أ')], total: 7, capped: true }));
  const answer = await search('x1', { status: 'approved' }, fakeCatalogue([]));
  assert.equal(answer.total, 7);
  assert.equal(answer.capped, true);
  assert.equal(answer.works[0].id, 1);
  assert.equal(answer.works[0].title, 'أ');
});

test('local-first answers from a stored response, then hands a differing server answer to onFresh', async (t) => {
  quiet(t);
  const path = searchWorksPath('stored', { status: 'approved' });
  await writeCachedResponse(path, JSON.stringify({ works: [serverWork(1, 'قديم')], total: 1 }));
  let release;
  const gate = new Promise((r) => { release = r; });
  installFakeServer(async () => { await gate; return json({ works: [serverWork(2, 'جديد')], total: 1 }); });
  const fresh = [];
  const answer = await search('stored', { status: 'approved', localFirst: true, onFresh: (a) => fresh.push(a) }, fakeCatalogue([]));
  assert.equal(answer.works[0].title, 'قديم', 'shown before the server answers');
  release();
  await until(() => fresh.length);
  assert.equal(fresh[0].works[0].id, 2);
});

test('local-first answers from the catalogue and calls onFresh only when the server differs', async (t) => {
  quiet(t);
  for (const [serverIds, expectFresh] of [[[11, 10], false], [[10, 11], true]]) {
    installFakeServer(() => json({ works: serverIds.map((id) => serverWork(id, 'x')), total: 2 }));
    const fresh = [];
    const q = 'نحو ' + serverIds.join('-'); // a new address each time: no stored response
    const localStore = fakeCatalogue([work(10, 'كتاب نحو ' + serverIds.join('-')), work(11, 'نحو ' + serverIds.join('-'))]);
    const answer = await search(q, { status: 'approved', localFirst: true, onFresh: (a) => fresh.push(a) }, localStore);
    assert.deepEqual(answer.works.map((w) => w.id), [11, 10]);
    assert.equal(answer.capped, false);
    await new Promise((r) => setTimeout(r, 50));
    assert.equal(fresh.length, expectFresh ? 1 : 0, String(serverIds));
  }
});

test('offline: the local catalogue answers, then the scored list, then the stored mock list', async (t) => {
  quiet(t);
  installFakeServer(networkDown);
  const local = await search('نحو', { status: 'approved' }, fakeCatalogue([work(3, 'نحو')]));
  assert.deepEqual(local.works.map((w) => w.id), [3]);

  stateStore.set('apiadapter_mock_books', JSON.stringify([
    { id: 'a', title: 'Sahih', author: 'x', status: 'approved', language: 'arabic' },
    { id: 'b', title: 'Other', author: 'y', status: 'approved', language: 'arabic' },
    { id: 'c', title: 'Sahih', author: 'z', status: 'pending', language: 'arabic' },
  ]));
  const listed = await search('sahih', { status: 'approved' }, fakeCatalogue([], { ready: false }));
  assert.deepEqual(listed.works.map((w) => w.id), ['a']);
  assert.equal(listed.total, 1);
});

test('the simple list search scores the server list when the catalogue is closed', async (t) => {
  quiet(t);
  installFakeServer((call) => (new URL(call.url).searchParams.has('q') ? json({ error: 'down' }, 500)
    : json({ works: [serverWork(1, 'باب'), serverWork(2, 'كتاب الطهارة'), serverWork(3, 'الطهارة')], total: 3 })));
  const answer = await search('طهارة', { status: 'approved', category: '4' }, fakeCatalogue([], { ready: false }));
  assert.deepEqual(answer.works.map((w) => w.id), [3, 2]);
  const books = await supabaseClientWrapper.getBooks({ status: 'approved', limit: 2 });
  assert.equal(books.works.length, 3);
});
