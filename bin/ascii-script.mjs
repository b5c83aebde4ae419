// Engines hold a script's source as one-byte text only while every character
// fits in Latin-1; a single wider character (pdf.js's worker has two, "ﬅ" and
// "ſ" in a ligature table) makes all 1.4 MB two-byte text, which both
// engines decode and parse more slowly: in WebKitGTK the worker was ready
// ~30 % later. Written as \u escapes, those characters keep the whole file
// ASCII.
//
// Only correct where every non-ASCII character stands in a string, a regular
// expression, a template read for its value (not `String.raw`) or an
// identifier: a test checks that the vendored scripts escaped this way are
// the same program.

/** The source with every non-ASCII UTF-16 unit written as a \uXXXX escape. */
export function escapeNonAscii(source) {
  return source.replace(/[^\x00-\x7f]/g, (unit) => `\\u${unit.charCodeAt(0).toString(16).padStart(4, '0')}`);
}
