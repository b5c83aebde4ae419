// Device files attached to lists: whatever the stored key holds is checked
// before it is drawn, and an item is listed once per list.
import { test, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import { stateStore } from '../../../src/storage/state-store.js';
import {
  DEVICE_ITEMS_KEY, addDeviceItem, deviceItemsOf, forgetDeviceItems, forgetListDeviceItems, removeDeviceItem,
} from '../../../src/app/lists/device-items.js';
import { confirmationMatches } from '../../../src/app/profile/delete-account.js';

beforeEach(() => {
  for (const key of stateStore.keys()) stateStore.remove(key);
});

test('an item added twice to a list is listed once, newest first; lists are kept apart', () => {
  assert.equal(addDeviceItem(1, { hash: 'a.pdf_10', name: 'a.pdf', size: 10, ts: 1 }), true);
  assert.equal(addDeviceItem(1, { hash: 'b.pdf_20', name: 'b.pdf', size: 20, ts: 2 }), true);
  assert.equal(addDeviceItem(1, { hash: 'a.pdf_10', name: 'a.pdf', size: 10, ts: 3 }), false);
  addDeviceItem(2, { hash: 'a.pdf_10', name: 'a.pdf', size: 10, ts: 4 });
  assert.deepEqual(deviceItemsOf(1).map((i) => i.hash), ['b.pdf_20', 'a.pdf_10']);
  removeDeviceItem(1, 'b.pdf_20');
  assert.deepEqual(deviceItemsOf(1).map((i) => i.hash), ['a.pdf_10']);
  forgetListDeviceItems(1);
  assert.deepEqual(deviceItemsOf(1), []);
  assert.equal(deviceItemsOf(2).length, 1, 'the other list keeps its item');
  forgetDeviceItems();
  assert.equal(stateStore.get(DEVICE_ITEMS_KEY), null);
});

test('a doctored key yields only well-formed items; covers must be image data', () => {
  for (const stored of ['not json', '[1,2]', 'null', '{"1": "x"}']) {
    stateStore.set(DEVICE_ITEMS_KEY, stored);
    assert.deepEqual(deviceItemsOf(1), [], stored);
  }
  stateStore.setJSON(DEVICE_ITEMS_KEY, {
    1: [
      null, 7, { name: 'no hash' },
      { hash: 'x.pdf_1', name: { evil: true }, size: 'huge', ts: 'now', coverDataUrl: 'javascript:alert(1)' },
      { hash: 'y.pdf_2', name: 'y.pdf', size: 2, ts: 5, coverDataUrl: 'data:image/jpeg;base64,AAAA' },
      { hash: 'y.pdf_2', name: 'again', size: 2, ts: 6 },
    ],
  });
  assert.deepEqual(deviceItemsOf(1), [
    { hash: 'x.pdf_1', name: 'x.pdf_1', size: 0, ts: 0 },
    { hash: 'y.pdf_2', name: 'y.pdf', size: 2, ts: 5, coverDataUrl: 'data:image/jpeg;base64,AAAA' },
  ]);
});

test('the deletion confirmation reads DELETE after trimming and upper-casing, nothing else', () => {
  const cases = [[' delete ', true], ['DELETE', true], ['Delete\n', true], ['DELET', false], ['DELETE!', false], ['', false], [null, false], ['D E L E T E', false]];
  for (const [typed, expected] of cases) assert.equal(confirmationMatches(typed), expected, JSON.stringify(typed));
});
