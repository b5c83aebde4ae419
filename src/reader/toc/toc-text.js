// Text rules of contents extraction: the normalisation that classifies a line
// (titles keep their own spelling), the words that open a topic, and page
// numbers printed in any of the three digit sets.
import { foldPresentationForms } from '../selection-copy.js';

export { foldPresentationForms };

const LETTER_MAP = {
  'أ': 'ا', 'إ': 'ا', 'آ': 'ا', 'ؤ': 'و', 'ئ': 'ي', 'ء': 'ا',
  'ة': 'ه', 'ہ': 'ه', 'ھ': 'ه',
  'ى': 'ي', 'ی': 'ي', 'ۍ': 'ي', 'ے': 'ي',
  'ک': 'ك', 'گ': 'ك', 'ڭ': 'ك',
  'پ': 'ب', 'چ': 'ج', 'ژ': 'ز', 'ڤ': 'ف',
};

/** The form a line is classified by: no vowel marks or tatweel, letter variants merged. */
export function normalizeForMatch(text) {
  return String(text)
    .replace(/[\u064B-\u0652\u0670\u0640]/g, '')
    .replace(/[أإآؤئءةہھىیۍےکگڭپچژڤ]/g, (c) => LETTER_MAP[c]);
}

// The word lists as written. They are compared in normalised form, so
// "الجزء" and "جزء" (whose ء the normalisation turns into ا) match too.
const MAIN_TOPIC_WORDS = ['الباب', 'باب', 'الفصل', 'فصل', 'كتاب', 'الجزء', 'جزء', 'قسم', 'المقدمه', 'مقدمه',
  'الخاتمه', 'خاتمه', 'التمليك', 'تمهيد', 'عنوان', 'المبحث', 'مبحث', 'الدرس', 'درس', 'السبق', 'سبق',
  'الحصه', 'حصه', 'الوحده', 'وحده'].map(normalizeForMatch);
const NEW_BRANCH_WORDS = ['الباب', 'باب', 'كتاب', 'الجزء', 'جزء', 'قسم', 'المقدمه', 'مقدمه'].map(normalizeForMatch);
const LATIN_MAIN_TOPIC = /^(chapter|part|book|section|introduction)/i;
const INDEX_WORDS = ['فهرس', 'محتويات'];

export const startsWithMainTopicWord = (normalized) => MAIN_TOPIC_WORDS.some((w) => normalized.startsWith(w));
export const startsWithNewBranchWord = (normalized) => NEW_BRANCH_WORDS.some((w) => normalized.startsWith(w));
export const isIndexHeading = (normalized) => INDEX_WORDS.some((w) => normalized.includes(w));
export const isMainTopicTitle = (title) => startsWithMainTopicWord(normalizeForMatch(title)) || LATIN_MAIN_TOPIC.test(title);

const DIGIT = '0-9\u0660-\u0669\u06F0-\u06F9';
const TRAILING_NUMBER = new RegExp(`(?<![${DIGIT}])([${DIGIT}]{1,4})\\s*$`);
const LEADING_NUMBER = new RegExp(`^([${DIGIT}]{1,4}) `);
const TRAILING_RUN = new RegExp(`[.\u00B7\\-\u2013\u2014_\\s${DIGIT}]+$`);
const LEADING_RUN = new RegExp(`^[.\u00B7\\-\u2013\u2014_\\s${DIGIT}]+`);

export function toWesternDigits(digits) {
  return digits.replace(/[\u0660-\u0669\u06F0-\u06F9]/g, (d) => String(d.charCodeAt(0) & 0xF));
}

/**
 * The page number printed on an index line: 1–4 digits at its end, else 1–4
 * digits at its start followed by a space; 0 when there is none.
 */
export function printedPageNumber(line) {
  const match = TRAILING_NUMBER.exec(line) ?? LEADING_NUMBER.exec(line);
  return match ? Number(toWesternDigits(match[1])) : 0;
}

/** An index line without its leader dots, dashes and page numbers. */
export function indexEntryTitle(line) {
  return line.replace(TRAILING_RUN, '').replace(LEADING_RUN, '').trim();
}
