// The loading view's placeholders stand still until an opening has taken a
// while: their pulse repaints page-sized boxes every frame, which a fast
// opening would pay for in its own parsing and drawing.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { PULSE_DELAY_MS, showLoadingView } from '../../../src/reader/reader-views.js';

/** Just enough of a document for the view: elements with classes, children and a connection. */
function fakeViewer() {
  const element = (doc) => {
    const classes = new Set();
    const node = {
      ownerDocument: doc, children: [], parent: null,
      get className() { return [...classes].join(' '); },
      set className(value) { classes.clear(); for (const c of String(value).split(/\s+/).filter(Boolean)) classes.add(c); },
      classList: { add: (c) => classes.add(c), contains: (c) => classes.has(c) },
      get isConnected() { return node.parent ? node.parent.isConnected : node === doc.root; },
      append(...kids) { for (const kid of kids) { kid.parent = node; node.children.push(kid); } },
      replaceChildren() { for (const kid of node.children) kid.parent = null; node.children = []; },
    };
    return node;
  };
  const doc = { createElement: () => element(doc) };
  doc.root = element(doc);
  return doc.root;
}

test('the placeholders pulse only once the opening has lasted the delay, and not after it ended', () => {
  const cases = [
    { label: 'still opening', clearedFirst: false, pulsing: true },
    { label: 'opened (view cleared) before the delay', clearedFirst: true, pulsing: false },
  ];
  for (const { label, clearedFirst, pulsing } of cases) {
    const viewer = fakeViewer();
    const timers = [];
    const skeleton = showLoadingView(viewer, { setTimer: (fn, ms) => timers.push({ fn, ms }) });
    assert.equal(skeleton.children.length, 3, `${label}: three placeholder pages`);
    assert.ok(!skeleton.classList.contains('vl-skeleton-pulsing'), `${label}: still at first`);
    assert.deepEqual(timers.map((t) => t.ms), [PULSE_DELAY_MS]);
    if (clearedFirst) viewer.replaceChildren();
    timers[0].fn();
    assert.equal(skeleton.classList.contains('vl-skeleton-pulsing'), pulsing, label);
  }
});
