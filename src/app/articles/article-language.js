// The language, direction and font class of article text. Articles mix
// Arabic, Urdu and English block by block; the font follows each block's
// language, never the interface's, so an Urdu passage read with an Arabic
// interface still gets its Nastaliq face.

const URDU_LETTERS = /[\u067E\u0686\u0698\u06AF\u06BA\u06BE\u06D2\u06C1\u0679\u0688\u0691]/;
const ARABIC_SCRIPT = /[\u0600-\u06FF\u0750-\u077F\u08A0-\u08FF]/;
const LATIN_LETTER = /[A-Za-z\u00C0-\u024F]/;
const LANGS = ['ar', 'ur', 'en'];
const SNIPPET_MAX = 150;

export function getLangAttributes(lang) {
  const chosen = lang || 'ar';
  return { lang: chosen, class: chosen === 'ur' ? 'font-nastaliq' : chosen === 'en' ? 'font-serif' : 'font-naskh' };
}

/** `dir`, `lang` and `class` of a block or a language run; anything unknown is Arabic. */
export function blockLanguage(lang) {
  const chosen = LANGS.includes(lang) ? lang : 'ar';
  return { dir: chosen === 'en' ? 'ltr' : 'rtl', lang: chosen, class: getLangAttributes(chosen).class };
}

/** "ur", "ar", "en" or null for text with no letters. */
export function detectLanguage(text) {
  const trimmed = typeof text === 'string' ? text.trim() : '';
  if (!trimmed) return null;
  if (URDU_LETTERS.test(trimmed)) return 'ur';
  if (ARABIC_SCRIPT.test(trimmed)) return 'ar';
  if (LATIN_LETTER.test(trimmed)) return 'en';
  return null;
}

const inlineText = (node) => (Array.isArray(node?.content)
  ? node.content.map((child) => (typeof child?.text === 'string' ? child.text : inlineText(child))).join('')
  : '');

const stripTags = (html) => String(html).replace(/<[^>]*>/g, '');

function parseBody(body) {
  if (body && typeof body === 'object') return body;
  if (typeof body !== 'string') return null;
  try { return JSON.parse(body); } catch { return undefined; }
}

/**
 * The language profile of an article for cards and the reader header:
 * `{ snippet, lang, dir, fontClass }`.
 */
export function extractArticleMeta(body, title, declared) {
  let lang = LANGS.includes(declared) ? declared : detectLanguage(title);
  let snippet = '';
  const doc = parseBody(body);
  if (doc === undefined) {
    snippet = String(body).slice(0, SNIPPET_MAX);
  } else if (doc && doc.type === 'doc' && Array.isArray(doc.content)) {
    const blocks = doc.content.filter((b) => b && typeof b === 'object');
    if (!lang) lang = blocks.map((b) => b.attrs?.lang).find((l) => typeof l === 'string' && l) ?? null;
    const first = blocks.find((b) => (b.type === 'paragraph' || b.type === 'heading') && inlineText(b).trim());
    snippet = first ? inlineText(first).trim() : '';
  } else if (doc && Array.isArray(doc.blocks)) {
    const blocks = doc.blocks.filter((b) => b && typeof b === 'object');
    if (!lang) lang = blocks.map((b) => b.data?.lang).find((l) => typeof l === 'string' && l) ?? null;
    const first = blocks.find((b) => (b.type === 'paragraph' || b.type === 'header') && typeof b.data?.text === 'string' && b.data.text);
    snippet = first ? stripTags(first.data.text).trim() : '';
  }
  if (!LANGS.includes(lang)) lang = detectLanguage(snippet) ?? 'ar';
  if (snippet.length > SNIPPET_MAX) snippet = `${snippet.slice(0, SNIPPET_MAX - 3)}...`;
  const { dir, class: fontClass } = blockLanguage(lang);
  return { snippet, lang, dir, fontClass };
}
