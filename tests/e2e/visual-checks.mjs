// What the eye checks, asked of the page: is an element really there (a box,
// displayed, visible, not covered by something else), do two states look
// different, does a text fit its box.
import assert from 'node:assert/strict';

/**
 * The element's box, computed display and visibility, and what the page
 * would hit at the box's centre.
 * @returns {Promise<{found: boolean, width: number, height: number, display: string,
 *   visibility: string, opacity: number, covered: boolean, coveredBy: string}>}
 */
export function lookAt(page, selector) {
  return page.evaluate((sel) => {
    const el = document.querySelector(sel);
    if (!el) return { found: false };
    const box = el.getBoundingClientRect();
    const style = getComputedStyle(el);
    const x = box.left + box.width / 2;
    const y = box.top + box.height / 2;
    // Hit testing skips elements that let the pointer through (a floating
    // preview): for the test they take it, so what covers them still shows.
    const passThrough = style.pointerEvents === 'none';
    if (passThrough) el.style.pointerEvents = 'auto';
    const hit = box.width > 0 && box.height > 0 ? document.elementFromPoint(x, y) : null;
    if (passThrough) el.style.pointerEvents = '';
    const describe = (node) => (node ? `${node.tagName.toLowerCase()}${node.id ? '#' + node.id : ''}.${[...node.classList].join('.')}` : 'nothing');
    return {
      found: true,
      width: box.width,
      height: box.height,
      top: box.top,
      left: box.left,
      display: style.display,
      visibility: style.visibility,
      opacity: Number(style.opacity),
      covered: !(hit && (hit === el || el.contains(hit))),
      coveredBy: describe(hit),
    };
  }, selector);
}

/** Fails unless the element is drawn and the topmost thing at its centre. */
export async function assertSeen(page, selector, what = selector) {
  const look = await lookAt(page, selector);
  assert.ok(look.found, `${what}: not in the page`);
  assert.notEqual(look.display, 'none', `${what}: display none`);
  assert.equal(look.visibility, 'visible', `${what}: visibility ${look.visibility}`);
  assert.ok(look.opacity > 0.3, `${what}: opacity ${look.opacity}`);
  assert.ok(look.width > 0 && look.height > 0, `${what}: empty box ${look.width}×${look.height}`);
  assert.equal(look.covered, false, `${what}: covered by ${look.coveredBy}`);
  return look;
}

/** Fails unless the element is absent, not displayed or has no box. */
export async function assertNotSeen(page, selector, what = selector) {
  const look = await lookAt(page, selector);
  if (!look.found) return;
  const hidden = look.display === 'none' || look.visibility !== 'visible' || look.width === 0 || look.height === 0;
  assert.ok(hidden, `${what}: still drawn (${look.width}×${look.height}, display ${look.display})`);
}

/** The computed properties that tell a state apart, for an element. */
export function stateStyle(page, selector) {
  return page.evaluate((sel) => {
    const el = document.querySelector(sel);
    if (!el) return null;
    const s = getComputedStyle(el);
    return { background: s.backgroundColor, color: s.color, shadow: s.boxShadow, border: s.borderColor, weight: s.fontWeight };
  }, selector);
}

/** Elements under `selector` whose text is wider or taller than their box. */
export function overflowingTexts(page, selector) {
  return page.evaluate((sel) => [...document.querySelectorAll(sel)]
    .filter((el) => el.getClientRects().length > 0)
    .filter((el) => {
      const style = getComputedStyle(el);
      // Inline boxes have no client size of their own; their block is checked.
      if (style.display === 'inline') return false;
      // An ellipsis is a deliberate cut; everything else must fit.
      if (style.textOverflow === 'ellipsis' || style.webkitLineClamp !== 'none') return false;
      return el.scrollWidth > el.clientWidth + 1 || el.scrollHeight > el.clientHeight + 2;
    })
    .map((el) => `${el.tagName.toLowerCase()}${el.id ? '#' + el.id : ''}.${[...el.classList].join('.')} "${el.textContent.trim().slice(0, 30)}" ${el.scrollWidth}>${el.clientWidth}`), selector);
}
