import { test } from 'node:test';
import assert from 'node:assert/strict';

const { dispatchDataAction } = await import('../../../src/app/data-action.js');

function element(attrs, parent = null) {
  return {
    getAttribute: (k) => (k in attrs ? attrs[k] : null),
    closest(sel) {
      if (sel !== '[data-action]') return null;
      for (let el = this; el; el = el.parent) if (el.getAttribute('data-action') !== null) return el;
      return null;
    },
    parent,
  };
}

test('data-action clicks call the named page functions', () => {
  const calls = [];
  globalThis.window = {
    showScreen: (n) => calls.push(['showScreen', n]),
    setLanguage: (l) => calls.push(['setLanguage', l]),
    toggleReadLater: (id) => calls.push(['toggleReadLater', id]),
  };
  const button = element({ 'data-action': 'set-language', 'data-param': 'ur' });
  const icon = element({}, button);
  assert.equal(dispatchDataAction(icon), true, 'a click on a child finds the nearest action');
  dispatchDataAction(element({ 'data-action': 'show-screen', 'data-param': 'search' }));
  dispatchDataAction(element({ 'data-action': 'toggle-read-later', 'data-id': '42' }));
  assert.equal(dispatchDataAction(element({ 'data-action': 'show-screen' })), false, 'no parameter, no call');
  assert.equal(dispatchDataAction(element({ 'data-action': 'bold' })), false, 'editor actions are left alone');
  assert.equal(dispatchDataAction(element({})), false);
  delete globalThis.window.toggleReadLater;
  dispatchDataAction(element({ 'data-action': 'toggle-read-later', 'data-id': '7' }));
  assert.deepEqual(calls, [['setLanguage', 'ur'], ['showScreen', 'search'], ['toggleReadLater', '42']]);
  delete globalThis.window;
});
