// The one normal form of searchable text. The server stores each work's
// `search_text` in this same form, so the page, the server and the offline
// catalogue agree on what matches.

const DIACRITICS = /[\u064B-\u0652]/g;
// Urdu (and Quranic) spelling writes a long a as waw or ya carrying a
// superscript alef: صلوٰۃ and زکوٰۃ are the Arabic صلاة and زكاة, موسیٰ is
// موسى. Waw with the mark reads as alef; elsewhere the mark is dropped.
const WAW_SUPERSCRIPT_ALEF = /\u0648\u0670/g;
const TATWEEL = /\u0640/g;
const WHITESPACE = /\s+/g;

// Letters that readers type in several forms (alef wasla ٱ of Quranic
// spelling, the Urdu izafat heh ۂ among them); ڭ and گ stay as they are
// because folding them into ك would merge distinct words.
const LETTER_FOLDS = new Map([
  ['\u0623', '\u0627'], ['\u0625', '\u0627'], ['\u0622', '\u0627'], ['\u0621', '\u0627'], ['\u0671', '\u0627'],
  ['\u0624', '\u0648'],
  ['\u0626', '\u064A'], ['\u0649', '\u064A'], ['\u06D2', '\u064A'], ['\u06CC', '\u064A'],
  ['\u0629', '\u0647'], ['\u06C3', '\u0647'], ['\u06C2', '\u0647'], ['\u06C1', '\u0647'], ['\u06BE', '\u0647'],
  ['\u06A9', '\u0643'],
  ['\u0640', ''],
  ['\u0670', ''],
]);
const FOLDABLE = new RegExp('[' + Array.from(LETTER_FOLDS.keys()).join('') + ']', 'g');

const ARTICLE = '\u0627\u0644';
const MIN_STEM_CODE_POINTS = 3;

function dropArticle(word) {
  if (!word.startsWith(ARTICLE)) return word;
  const stem = word.slice(ARTICLE.length);
  return Array.from(stem).length >= MIN_STEM_CODE_POINTS ? stem : word;
}

/** @param {unknown} text */
export function normalizeSearchText(text) {
  if (text === null || text === undefined || text === '') return '';
  const folded = String(text)
    .replace(DIACRITICS, '')
    .replace(WAW_SUPERSCRIPT_ALEF, '\u0627')
    .replace(FOLDABLE, (ch) => LETTER_FOLDS.get(ch))
    .replace(WHITESPACE, ' ')
    .trim()
    .replace(TATWEEL, '')
    .toLowerCase();
  return folded.split(' ').map(dropArticle).join(' ').replace(WHITESPACE, ' ').trim();
}
