import { test } from 'node:test';
import assert from 'node:assert/strict';
import { keyAction, isTypingTarget } from '../../../src/reader/toolbar/keyboard.js';
import { swipeDirection, pinchZoom, keepPointFixed, createWheelZoom } from '../../../src/reader/toolbar/gestures.js';

test('keys: pages, ends, zoom and fullscreen with Ctrl or ⌘; other keys and Alt do nothing', () => {
  const table = [
    [{ key: 'ArrowRight' }, 'next'], [{ key: 'ArrowDown' }, 'next'], [{ key: 'PageDown' }, 'next'],
    [{ key: 'ArrowLeft' }, 'previous'], [{ key: 'ArrowUp' }, 'previous'], [{ key: 'PageUp' }, 'previous'],
    [{ key: 'Home' }, 'first'], [{ key: 'End' }, 'last'], [{ key: 'Escape' }, 'escape'],
    [{ key: '+', ctrlKey: true }, 'zoomIn'], [{ key: '=', metaKey: true }, 'zoomIn'], [{ key: '-', ctrlKey: true }, 'zoomOut'],
    [{ key: 'f', ctrlKey: true }, 'fullscreen'], [{ key: 'F', metaKey: true }, 'fullscreen'],
    [{ key: 'f' }, null], [{ key: '+' }, null], [{ key: 'ArrowRight', altKey: true }, null], [{ key: 'ArrowRight', ctrlKey: true }, null],
  ];
  for (const [event, want] of table) assert.equal(keyAction(event), want, JSON.stringify(event));
});

test('typing targets: fields, text areas, editable content', () => {
  for (const target of [{ tagName: 'INPUT' }, { tagName: 'textarea' }, { tagName: 'SELECT' }, { tagName: 'DIV', isContentEditable: true }]) assert.ok(isTypingTarget(target));
  for (const target of [{ tagName: 'BUTTON' }, { tagName: 'MAIN' }, null, undefined]) assert.ok(!isTypingTarget(target));
});

test('swipes: far and flat enough, left is next; never while zoomed, annotating, two-fingered or just after a pinch', () => {
  const base = { zoom: 1 };
  assert.equal(swipeDirection(-61, 10, base), 'next');
  assert.equal(swipeDirection(80, 20, base), 'previous');
  assert.equal(swipeDirection(60, 0, base), null);
  assert.equal(swipeDirection(90, 60, base), null);
  assert.equal(swipeDirection(-90, 0, { zoom: 1.06 }), null);
  assert.equal(swipeDirection(-90, 0, { zoom: 1, annotating: true }), null);
  assert.equal(swipeDirection(-90, 0, { zoom: 1, fingers: 2 }), null);
  assert.equal(swipeDirection(-90, 0, { zoom: 1, sincePinchMs: 499 }), null);
  assert.equal(swipeDirection(-90, 0, { zoom: 1, sincePinchMs: 500 }), 'next');
});

test('pinch zoom is bounded and keeps the focal point', () => {
  assert.equal(pinchZoom(1, 100, 200), 2);
  assert.equal(pinchZoom(4, 10, 1000), 10);
  assert.equal(pinchZoom(1, 0, 0.2), 0.5);
  assert.equal(keepPointFixed(100, 50, 2), 250);
});

test('wheel zoom: small trackpad deltas add up; a line step zooms at once; something else changing the zoom resets it', () => {
  const wheel = createWheelZoom();
  let zoom = 1;
  const applied = [];
  for (let i = 0; i < 10; i++) {
    const target = wheel.target({ deltaY: -1, deltaMode: 0 }, zoom);
    if (target !== null) { zoom = target; applied.push(target); }
  }
  assert.deepEqual(applied, [1.01, 1.02]);
  assert.equal(wheel.target({ deltaY: -3, deltaMode: 1 }, 2), 2.31);
  assert.equal(wheel.target({ deltaY: 1000, deltaMode: 2 }, 1), 0.7);
  assert.equal(wheel.target({ deltaY: NaN, deltaMode: 0 }, 1), null);
  assert.equal(wheel.target({ deltaY: -100000, deltaMode: 0 }, 9.9), 10);
});
