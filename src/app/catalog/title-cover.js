// A cover drawn from the title when a book has no cover image: a gradient in
// a colour derived from the title (so a book always gets the same one), the
// first letter large, the title and the author.
import { escapeHtml, tr } from '../../shared/utils.js';

const TITLE_UNITS = 30;
const AUTHOR_UNITS = 20;
const FONT_LIST = "'Segoe UI', 'Noto Naskh Arabic', 'Traditional Arabic', Tahoma, Arial, sans-serif";

/** Hue 0..359 from the title's UTF-16 code units (a 31-multiplier string hash). */
export function titleHue(text) {
  let h = 0;
  for (let i = 0; i < text.length; i++) {
    // `<<` truncates h to a signed 32-bit integer first; the sum stays a double.
    h = text.charCodeAt(i) + (h << 5) - h;
  }
  return Math.abs(h % 360);
}

function base64OfUtf8(text) {
  const bytes = new TextEncoder().encode(text);
  let binary = '';
  const CHUNK = 0x8000;
  for (let i = 0; i < bytes.length; i += CHUNK) binary += String.fromCharCode.apply(null, bytes.subarray(i, i + CHUNK));
  return globalThis.btoa(binary);
}

export function titleCoverSvg(title, author) {
  const titleText = String(title || tr('book.fallbackTitle', 'Untitled')).slice(0, TITLE_UNITS);
  const authorText = String(author || '').slice(0, AUTHOR_UNITS);
  const letter = titleText.charAt(0);
  const hue = titleHue(titleText);
  const font = escapeHtml(FONT_LIST);
  const text = (y, size, opacity, content, bold) => `<text x="50%" y="${y}" text-anchor="middle" dominant-baseline="middle"`
    + ` font-family="${font}" font-size="${size}"${bold ? ' font-weight="bold"' : ''} fill="white" fill-opacity="${opacity}">${escapeHtml(content)}</text>`;
  return '<svg xmlns="http://www.w3.org/2000/svg" width="320" height="480" viewBox="0 0 320 480">'
    + '<defs><linearGradient id="bg" x1="0%" y1="0%" x2="100%" y2="100%">'
    + `<stop offset="0%" stop-color="hsl(${hue}, 35%, 35%)"/><stop offset="100%" stop-color="hsl(${hue}, 30%, 55%)"/>`
    + '</linearGradient></defs>'
    + '<rect width="320" height="480" rx="4" fill="url(#bg)"/>'
    + text('35%', 72, 0.9, letter, true)
    + text('60%', 16, 0.95, titleText, false)
    + (authorText ? text('72%', 12, 0.7, authorText, false) : '')
    + '<rect x="15" y="15" width="290" height="450" rx="3" fill="none" stroke="white" stroke-opacity="0.2" stroke-width="1.5"/>'
    + '</svg>';
}

/** @returns {string} a data address of the SVG image */
export function generateTitleCover(title, author) {
  return 'data:image/svg+xml;base64,' + base64OfUtf8(titleCoverSvg(title, author));
}
