// The form in which the catalogue index holds its texts and looks for query
// tokens: the 128 Arabic-script characters that normalised search texts use
// trade places with the characters U+0080–U+00FF, one for one.
//
// Both JavaScript engines keep a string whose characters all lie below
// U+0100 at one byte a character, and any other at two. A catalogue's texts
// are Arabic, Urdu and Latin letters, so in this form the packed texts take
// half the memory, half the snapshot and half the bytes a scan reads. The
// exchange maps each character to exactly one other, so a token is found in
// a text exactly where it was found before; a character of neither range is
// left as it is (its segment is then simply held at two bytes).

const FIRST_SWAPPED = 0x80;
const SWAPPED_COUNT = 0x80;
const ARABIC_BLOCK = 0x0600;

// What normalised texts hold first (letters, digits, Urdu and Persian
// letters, punctuation, marks), then the other letters of the Arabic block
// in order, then its signs.
const PREFERRED = [
  [0x0621, 0x063a], [0x0641, 0x064a], [0x0660, 0x0669], [0x06f0, 0x06f9],
  [0x0679], [0x067e], [0x0686], [0x0688], [0x0691], [0x0698], [0x06a9], [0x06af], [0x06ba], [0x06be],
  [0x06c1], [0x06c2], [0x06c3], [0x06cc], [0x06d2], [0x06d3], [0x06ad], [0x06a4], [0x0671], [0x0670],
  [0x06c0], [0x06d5], [0x060c], [0x061b], [0x061f], [0x0640], [0x064b, 0x0652],
];

function swappedCharacters() {
  const chosen = [];
  const take = (code) => { if (chosen.length < SWAPPED_COUNT && !chosen.includes(code)) chosen.push(code); };
  for (const [first, last = first] of PREFERRED) for (let code = first; code <= last; code++) take(code);
  for (let code = 0x0620; code < ARABIC_BLOCK + 0x100; code++) take(code);
  return chosen;
}

// Every code below the end of the Arabic block, exchanged; codes above it are their own.
const TABLE_END = ARABIC_BLOCK + 0x100;
const EXCHANGE = (() => {
  const table = new Uint16Array(TABLE_END);
  for (let code = 0; code < TABLE_END; code++) table[code] = code;
  swappedCharacters().forEach((arabic, k) => {
    table[FIRST_SWAPPED + k] = arabic;
    table[arabic] = FIRST_SWAPPED + k;
  });
  return table;
})();

const CHUNK = 4096;
// One buffer for every conversion: texts are converted one at a time, and a
// fresh array per text cost more than the conversion.
const codes = new Uint16Array(CHUNK);
const views = new Map();
const viewOf = (length) => {
  let view = views.get(length);
  if (!view) {
    view = codes.subarray(0, length);
    if (views.size < 512) views.set(length, view);
  }
  return view;
};

/**
 * A text in the index's form, or an index text back in its own form (the
 * exchange is its own inverse).
 * @param {string} text
 */
export function exchangeIndexText(text) {
  const length = text.length;
  if (length === 0) return text;
  let out = '';
  for (let from = 0; from < length; from += CHUNK) {
    const end = Math.min(length, from + CHUNK);
    for (let i = from; i < end; i++) {
      const code = text.charCodeAt(i);
      codes[i - from] = code < FIRST_SWAPPED || code >= TABLE_END ? code : EXCHANGE[code];
    }
    // fromCharCode makes a one-byte string when every code allows it.
    out += String.fromCharCode.apply(null, viewOf(end - from));
  }
  return out;
}
