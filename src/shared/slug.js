// Latin slugs for book and reader addresses, transliterated from Arabic-script
// titles. The main page prefixes the work id, which is what lets the server
// resolve a transliterated slug.

const WORDS = {
  'كتاب': 'Kitab', 'كتب': 'Kutub', 'صحيح': 'Sahih', 'تفسير': 'Tafseer', 'سنن': 'Sunan',
  'مسند': 'Musnad', 'مجمع': 'Majma', 'رياض': 'Riyad', 'الصالحين': 'as-Saliheen',
  'البخاري': 'al-Bukhari', 'مسلم': 'Muslim', 'الترمذي': 'at-Tirmidhi', 'النسائي': 'an-Nasa-i',
  'القرآن': 'al-Quran', 'الحديث': 'al-Hadith', 'الفقه': 'al-Fiqh', 'التوحيد': 'at-Tawheed',
  'العقيدة': 'al-Aqeedah', 'السيرة': 'as-Seerah', 'النبوية': 'an-Nabawiyyah', 'سفهار': 'Safhar',
  'المكتبة': 'Al-Maktabah', 'الإسلامية': 'Al-Islamiyyah',
};

const LETTERS = {
  'أ': 'A', 'إ': 'I', 'آ': 'Aa', 'ا': 'A', 'ب': 'b', 'ت': 't', 'ث': 'th', 'ج': 'j', 'ح': 'h',
  'خ': 'kh', 'د': 'd', 'ذ': 'dh', 'ر': 'r', 'ز': 'z', 'س': 's', 'ش': 'sh', 'ص': 's', 'ض': 'd',
  'ط': 't', 'ظ': 'z', 'ع': 'a', 'غ': 'gh', 'ف': 'f', 'ق': 'q', 'ك': 'k', 'ل': 'l', 'م': 'm',
  'ن': 'n', 'ه': 'h', 'و': 'w', 'ي': 'y', 'ى': 'a', 'ة': 'h', 'ء': '', 'ؤ': 'w', 'ئ': 'y',
};

const ARABIC_BLOCK = /[\u0600-\u06FF]/;
const MARKS = /[\u064B-\u0652]/g;

function cleanLatin(text) {
  const slug = text.toLowerCase().replace(/[^a-z0-9]+/g, '-').replace(/^-+|-+$/g, '');
  return slug || 'book';
}

function transliterateWord(word) {
  if (Object.prototype.hasOwnProperty.call(WORDS, word)) return WORDS[word];
  let rest = word;
  let article = false;
  if (word.startsWith('ال')) {
    rest = word.slice(2);
    article = true;
    if (Object.prototype.hasOwnProperty.call(WORDS, rest)) return 'al-' + WORDS[rest];
  }
  const letters = Array.from(rest).map((ch) => (Object.prototype.hasOwnProperty.call(LETTERS, ch) ? LETTERS[ch] : ch)).join('');
  return (article ? 'al-' : '') + letters;
}

/** The reader's form: transliteration only. Empty input gives "". */
export function transliterateSlug(text) {
  if (text === null || text === undefined || text === '') return '';
  let value = String(text).trim();
  try { value = decodeURIComponent(value); } catch { /* keep the raw text */ }
  if (!ARABIC_BLOCK.test(value)) return cleanLatin(value);
  const words = value.replace(MARKS, '').replace(/-/g, ' ').split(/\s+/).filter(Boolean);
  return cleanLatin(words.map(transliterateWord).join('-'));
}

/** The main page's form: the transliterated text prefixed with the work id. */
export function toEnglishSlug(text, id) {
  const hasText = !(text === null || text === undefined || String(text).trim() === '');
  const idText = id === null || id === undefined ? '' : String(id).trim();
  if (!hasText && !idText) return 'book';
  const slug = hasText ? transliterateSlug(text) : '';
  if (!idText) return slug || 'book';
  if (!slug) return idText;
  if (slug === idText || slug.startsWith(idText + '-')) return slug;
  return idText + '-' + slug;
}
