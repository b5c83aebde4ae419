// Book resolution: the saved copy before any request; the server only when
// there is none; nothing but an http(s) address from its answer.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { resolveTabSource } from '../../../src/reader/book-sources.js';

function fakeWin(saved) {
  return {
    URL: { createObjectURL: () => 'blob:x' },
    storageManager: {
      isReady: true,
      findOfflineBookBySlug: (slug, volume) => saved.find((b) => b.slug === slug && (b.volume ?? null) === (volume == null ? null : Number(volume)))?.id ?? null,
      getBookUrl: async () => null,
      getBookRangeSource: async (id) => (saved.some((b) => b.id === id) ? { length: 10, read: async () => new Uint8Array(0) } : null),
      getBookBlob: async () => null,
    },
  };
}

function fakeFetch(answer) {
  const calls = [];
  const fetchImpl = async (url) => {
    calls.push(url);
    if (answer instanceof Error) throw answer;
    return { ok: answer.status === undefined, status: answer.status, json: async () => answer };
  };
  return { calls, fetchImpl };
}

test('a saved copy is found by slug, by volume and by the work id its slug begins with, without a request', async () => {
  const win = fakeWin([{ id: 'urdu-copy', slug: 'maariful-quran' }, { id: '77_v2', slug: 'sahih', volume: 2 }, { id: '104531' }]);
  const { calls, fetchImpl } = fakeFetch({ url: 'https://cdn/x.pdf' });
  for (const source of [{ slug: 'maariful-quran' }, { slug: 'sahih', volume: '2' }, { slug: '104531-kitab-al-tawheed' }]) {
    const result = await resolveTabSource(source, { win, fetchImpl, origin: 'http://server' });
    assert.equal(typeof result.storageRange?.read, 'function', JSON.stringify(source));
  }
  assert.deepEqual(calls, []);
});

test('without a saved copy the server names the file; failures and other schemes give nothing', async () => {
  const win = fakeWin([]);
  const cases = [
    [{ url: 'https://cdn/b.pdf' }, 'https://cdn/b.pdf'],
    [{ proxy_url: 'http://server/api/pdf?key=b' }, 'http://server/api/pdf?key=b'],
    [{ url: 'javascript:alert(1)' }, null],
    [{ status: 404 }, null],
    [new TypeError('Failed to fetch'), null],
  ];
  for (const [answer, expected] of cases) {
    const { calls, fetchImpl } = fakeFetch(answer);
    assert.equal(await resolveTabSource({ slug: 'sahih', volume: '3' }, { win, fetchImpl, origin: 'http://server' }), expected, JSON.stringify(answer));
    assert.deepEqual(calls, ['http://server/api/works/sahih/pdf?volume=3']);
  }
  assert.equal(await resolveTabSource({ url: 'file:///etc/passwd' }, { win }), null);
  assert.equal(await resolveTabSource({ opfs: 'not-saved' }, { win }), null);
});
