import { test } from 'node:test';
import assert from 'node:assert/strict';
import { isCleanTap } from '../../../../src/reader/features/immersive.js';

test('a clean tap: released within 10 px both ways and within 400 ms', () => {
  const down = { x: 100, y: 100, t: 0 };
  const cases = [
    [{ x: 100, y: 100, t: 50 }, true],
    [{ x: 110, y: 90, t: 400 }, true],
    [{ x: 111, y: 100, t: 50 }, false],
    [{ x: 100, y: 89, t: 50 }, false],
    [{ x: 100, y: 100, t: 401 }, false],
  ];
  for (const [up, clean] of cases) assert.equal(isCleanTap(down, up), clean, JSON.stringify(up));
});
