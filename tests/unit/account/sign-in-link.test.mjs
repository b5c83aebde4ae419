import assert from 'node:assert/strict';
import test from 'node:test';

import { parseSignInLink } from '../../../src/app/account/sign-in-link.js';

test('sign-in links are recognised in both forms and nothing else is', () => {
  const cases = [
    ['safhar://auth?code=abc', { code: 'abc', error: null }],
    ['safhar:auth?code=abc', { code: 'abc', error: null }],
    ['SAFHAR://auth?code=abc', { code: 'abc', error: null }],
    ['safhar:///auth?error=access_denied', { code: null, error: 'access_denied' }],
    ['safhar://auth?error=access_denied&code=abc', { code: 'abc', error: 'access_denied' }],
    ['safhar://auth?code=', { code: null, error: null }],
    ['safhar://auth?code=%3Cimg%20src%3Dx%3E', { code: '<img src=x>', error: null }],
    ['safhar://other?code=abc', null],
    ['https://auth?code=abc', null],
    ['safhar-evil://auth?code=abc', null],
    ['safhar://auth.evil?code=abc', null],
    ['not a link', null],
    ['', null],
  ];
  for (const [address, expected] of cases) assert.deepEqual(parseSignInLink(address), expected, address);
});
