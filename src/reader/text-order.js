// Puts a page's text items into reading order before the text layer is built.
// pdf.js keeps the order of the content stream, which for right-to-left
// lines is left to right, and Nastaliq splits one line into many items (its
// letters sit on several baselines). A selection follows the order of the
// layer's elements, so without this a copied Urdu line comes out with its
// pieces reversed.

const RTL_CHAR = /[\u0590-\u08FF\uFB1D-\uFDFF\uFE70-\uFEFF]/g;
const LTR_CHAR = /[A-Za-z\u00C0-\u024F0-9]/g;

function isRightToLeft(items) {
  let rtl = 0;
  let ltr = 0;
  for (const it of items) {
    rtl += (it.str.match(RTL_CHAR) ?? []).length;
    ltr += (it.str.match(LTR_CHAR) ?? []).length;
  }
  return rtl > ltr;
}

/**
 * Items grouped into lines (a line: baselines within 1.2 em of its lowest),
 * lines from top to bottom, items within a line in reading order; each line
 * ends with `hasEOL`. Only horizontal, unrotated text is reordered.
 * @param {{items: Array<{str: string, transform: number[], height: number, width: number, hasEOL?: boolean}>}} content
 */
export function orderTextForReading(content) {
  const items = content.items.filter((it) => typeof it.str === 'string');
  const upright = items.every((it) => !it.transform || (it.transform[1] === 0 && it.transform[2] === 0));
  if (!upright) return content;
  const text = items.filter((it) => it.str.length);
  const byBaseline = [...text].sort((a, b) => a.transform[5] - b.transform[5]);
  const lines = [];
  for (const it of byBaseline) {
    const h = Math.abs(it.height) || Math.abs(it.transform[3]) || 10;
    const line = lines.find((l) => it.transform[5] >= l.y - 0.01 && it.transform[5] - l.y < 1.2 * Math.max(l.h, h)
      && it.transform[4] < l.right + 2 * h && it.transform[4] + it.width > l.left - 2 * h);
    if (line) {
      line.items.push(it);
      line.left = Math.min(line.left, it.transform[4]);
      line.right = Math.max(line.right, it.transform[4] + it.width);
    } else {
      lines.push({ y: it.transform[5], h, left: it.transform[4], right: it.transform[4] + it.width, items: [it] });
    }
  }
  lines.sort((a, b) => b.y - a.y || a.left - b.left);
  const ordered = [];
  for (const line of lines) {
    const rtl = isRightToLeft(line.items);
    line.items.sort((a, b) => (rtl ? b.transform[4] - a.transform[4] : a.transform[4] - b.transform[4]));
    line.items.forEach((it, k) => ordered.push({ ...it, hasEOL: k === line.items.length - 1 }));
  }
  return { ...content, items: ordered };
}
