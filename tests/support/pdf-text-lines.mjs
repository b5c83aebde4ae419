// Reads a page's text the way a reader sees it: pdf.js text items grouped
// into printed lines and, within a line, put in the page's reading order.
// Nastaliq sets the letters of one word on several baselines, so a line is
// every item whose baseline lies within 1.2 em above the line's lowest one.

/** @param {{items: Array<{str: string, transform: number[], height: number}>}} textContent */
export function textLines(textContent, { rtl = true } = {}) {
  const items = textContent.items
    .filter((it) => it.str.length)
    .map((it) => ({ str: it.str, x: it.transform[4], y: it.transform[5], h: Math.abs(it.height) || Math.abs(it.transform[3]) || 10 }))
    .sort((a, b) => a.y - b.y);
  const lines = [];
  for (const it of items) {
    const line = lines.find((l) => it.y - l.y < 1.2 * Math.max(l.h, it.h) && it.y >= l.y - 0.01);
    if (line) line.items.push(it);
    else lines.push({ y: it.y, h: it.h, items: [it] });
  }
  return lines
    .sort((a, b) => b.y - a.y)
    .map((l) => l.items.sort((a, b) => (rtl ? b.x - a.x : a.x - b.x)).map((it) => it.str).join(''))
    .map(normaliseSpace)
    .filter(Boolean);
}

export const normaliseSpace = (s) => s.replace(/\s+/g, ' ').trim();
