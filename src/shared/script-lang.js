// Which language a piece of Arabic-script text is written in, as far as its
// letters tell. Urdu has letters Arabic never uses; an Urdu title shown in an
// Arabic interface must carry lang="ur" so it is set whole in the Urdu stack:
// the Arabic face lacks those letters, and an engine that shapes each font
// run on its own (WebKitGTK) breaks a word whose letters come from two faces
// into isolated letters.

// ٹ ڈ ڑ ں ہ ھ ۂ ۃ ی ے ۓ ک گ چ پ ژ, and the Urdu digits.
const URDU_LETTERS = /[\u0679\u0688\u0691\u06BA\u06BE\u06C1-\u06C3\u06CC\u06D2\u06D3\u06A9\u06AF\u0686\u067E\u0698\u06F0-\u06F9]/;

/** True when `text` contains a letter used in Urdu but not in Arabic. */
export function isUrduText(text) {
  return typeof text === 'string' && URDU_LETTERS.test(text);
}

/**
 * The attribute that sets `text` in its own language's stack, or '' when the
 * surrounding interface already sets it right (Urdu text inside the Urdu
 * interface, and everything that is not Urdu).
 */
export function urduLangAttribute(text, interfaceLang = globalThis.document?.documentElement?.lang) {
  return isUrduText(text) && interfaceLang !== 'ur' ? ' lang="ur"' : '';
}
