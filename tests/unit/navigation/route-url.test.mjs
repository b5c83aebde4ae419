import { test } from 'node:test';
import assert from 'node:assert/strict';

const { buildRouteUrl, currentPath, currentRouteUrl, splitRoute } = await import('../../../src/app/route-url.js');

test('buildRouteUrl in the native build carries the route first in the query', () => {
  const cases = [
    [['/library/authors', '', ''], '/?route=%2Flibrary%2Fauthors'],
    [['/library/authors', 'q=x', ''], '/?route=%2Flibrary%2Fauthors&q=x'],
    [['/search', '?q=x&route=/old', 'top'], '/?route=%2Fsearch&q=x#top'],
    [['/books/x', '?route=%2Fa', '#frag'], '/?route=%2Fbooks%2Fx#frag'],
    [['/', '', ''], '/?route=%2F'],
  ];
  for (const [args, expected] of cases) assert.equal(buildRouteUrl(...args, true), expected, JSON.stringify(args));
});

test('buildRouteUrl in a web build uses the path', () => {
  assert.equal(buildRouteUrl('/search', '?q=x&route=/old', 'top', false), '/search?q=x#top');
  assert.equal(buildRouteUrl('/library', '', '', false), '/library');
});

test('currentPath reads the route parameter in the native build', () => {
  const cases = [
    [{ pathname: '/', search: '?route=%2Flibrary%2Fauthors' }, '/library/authors'],
    [{ pathname: '/', search: '?route=/books/abc&q=1' }, '/books/abc'],
    [{ pathname: '/', search: '?route=library' }, '/'],
    [{ pathname: '/library', search: '' }, '/'],
    [{ pathname: '/', search: '?route=%E0%A4%A' }, '/'],
  ];
  for (const [loc, expected] of cases) assert.equal(currentPath(loc, true), expected, loc.search);
  assert.equal(currentPath({ pathname: '/library', search: '?route=/x' }, false), '/library');
});

test('currentRouteUrl keeps the current route with new parameters', () => {
  const loc = { pathname: '/', search: '?route=%2Fsearch&q=old' };
  assert.equal(currentRouteUrl('q=new', '', loc, true), '/?route=%2Fsearch&q=new');
  assert.equal(currentRouteUrl('', '', loc, true), '/?route=%2Fsearch');
});

test('splitRoute separates path, query and fragment', () => {
  assert.deepEqual(splitRoute('/library?q=x#top'), { path: '/library', search: '?q=x', hash: '#top' });
  assert.deepEqual(splitRoute('/books/a'), { path: '/books/a', search: '', hash: '' });
  assert.deepEqual(splitRoute(''), { path: '/', search: '', hash: '' });
});
