// The flat book record every list, card and book page is drawn from, made
// from a catalogue row or a server work, and the display helpers behind it.
import { absoluteUrl } from '../../shared/platform.js';
import { deathYearOf, formatDeathYear } from '../../shared/death-year.js';
import { stateStore } from '../../storage/state-store.js';
import { AUTHOR_NAME_LATIN } from './author-names.js';
import { CATEGORY_NAME_AR, CATEGORY_NAME_EN, CATEGORY_NAME_UR } from './category-names.js';

export { deathYearOf, formatDeathYear };

const DEFAULT_LANGUAGE_LABEL = 'Arabic (العربية)';

export const LANGUAGE_LABELS = Object.freeze({
  arabic: 'Arabic (العربية)',
  urdu: 'Urdu (الأوردية)',
  bilingual: 'Arabic (العربية)',
});

// Filter values go back to the server as language codes.
const LANGUAGE_CODES = Object.freeze({
  'Arabic (العربية)': 'arabic',
  'Urdu (الأوردية)': 'urdu',
  Bilingual: 'bilingual',
});

const STATUS_OF_VERIFICATION = Object.freeze({
  verified: 'approved',
  pending: 'pending',
  flagged: 'pending',
  rejected: 'pending',
  approved: 'verified',
});

const ARABIC_SCRIPT = /[\u0600-\u06FF]/;
const BRACKETED_ARABIC = /\s*\([\u0600-\u06FF\s]+\)\s*/g;

export function languageLabel(code) {
  return Object.hasOwn(LANGUAGE_LABELS, code) ? LANGUAGE_LABELS[code] : (code || DEFAULT_LANGUAGE_LABEL);
}

export function languageFilterValue(label) {
  return Object.hasOwn(LANGUAGE_CODES, label) ? LANGUAGE_CODES[label] : label;
}

export function statusOfVerification(verification) {
  return Object.hasOwn(STATUS_OF_VERIFICATION, verification) ? STATUS_OF_VERIFICATION[verification] : 'approved';
}

function filled(value) {
  return value !== undefined && value !== null && value !== '';
}

function firstFilled(...values) {
  for (const value of values) if (filled(value)) return value;
  return undefined;
}

function hasText(value) {
  return filled(value) && String(value).trim() !== '';
}

function interfaceLanguage() {
  return stateStore.get('ui_lang') || 'ar';
}

function resolveLanguage(lang) {
  if (lang) return lang;
  const doc = globalThis.document;
  const docLang = doc && doc.documentElement && doc.documentElement.lang;
  return docLang || stateStore.get('ui_lang') || 'ar';
}

export function displayTitle(row, lang) {
  const r = row || {};
  const language = resolveLanguage(lang);
  let title;
  if (language === 'en') {
    title = hasText(r.title_latin) ? r.title_latin : firstFilled(r.title_arabic, r.title, r.title_urdu);
  } else if (language === 'ur') {
    title = firstFilled(r.title_urdu, r.title_arabic, r.title, r.title_latin);
  } else {
    title = firstFilled(r.title_arabic, r.title, r.title_urdu, r.title_latin);
  }
  return filled(title) ? title : '—';
}

export function displayAuthorName(row, lang) {
  const r = row || {};
  const language = resolveLanguage(lang);
  const arabic = firstFilled(r.author_name, r.author, r.name_arabic, r.name);
  const urdu = firstFilled(r.author_name_urdu, r.author_urdu, r.name_urdu);
  const latin = firstFilled(r.author_name_latin, r.author_latin, r.name_latin);
  let name;
  if (language === 'en') {
    const known = filled(arabic) ? AUTHOR_NAME_LATIN.get(String(arabic).trim()) : undefined;
    if (hasText(latin) && !ARABIC_SCRIPT.test(String(latin))) name = latin;
    else if (known) name = known.trim();
    else if (hasText(arabic) && String(arabic).trim() !== '—') name = arabic;
    else name = firstFilled(latin, urdu);
  } else if (language === 'ur') {
    name = firstFilled(urdu, arabic, latin);
  } else {
    name = firstFilled(arabic, urdu, latin);
  }
  return filled(name) ? name : '';
}

export function displayCategoryName(row, lang) {
  const r = row || {};
  const language = resolveLanguage(lang);
  const category = firstFilled(r.category_name, r.category, r.name_arabic, r.name);
  const categoryUrdu = firstFilled(r.category_name_urdu, r.category_urdu, r.name_urdu);
  const key = filled(category) ? String(category).trim() : '';
  let name;
  if (language === 'en') {
    name = CATEGORY_NAME_EN.get(key);
    if (name === undefined && filled(category)) {
      const latinOnly = String(category).replace(BRACKETED_ARABIC, ' ').trim();
      name = latinOnly && !ARABIC_SCRIPT.test(latinOnly) ? latinOnly : category;
    }
  } else if (language === 'ur') {
    name = CATEGORY_NAME_UR.get(key);
    if (name === undefined) name = firstFilled(categoryUrdu, category);
  } else {
    name = CATEGORY_NAME_AR.get(key);
    if (name === undefined) name = category;
  }
  return filled(name) ? name : '';
}

/** Address of a stored book file: through the CDN when one is known, else the server. */
export function bookFileUrl(b2Key) {
  if (!filled(b2Key)) return '';
  const encoded = encodeURIComponent(String(b2Key));
  const cdn = typeof globalThis.__cdnUrl === 'string' ? globalThis.__cdnUrl.replace(/\/+$/, '') : '';
  return cdn ? cdn + '/' + encoded : absoluteUrl('/api/pdf?key=' + encoded);
}

function orEmpty(value) {
  return filled(value) ? value : '';
}

/** The book display record of a catalogue row or server work. */
export function expressWorkToPwa(work) {
  const w = work || {};
  const lang = interfaceLanguage();
  const volumeCount = Number(w.total_volume_count) || 0;
  return {
    id: w.work_id,
    title: displayTitle(w, lang),
    title_arabic: orEmpty(w.title_arabic),
    title_urdu: orEmpty(w.title_urdu),
    title_latin: orEmpty(w.title_latin),
    author: displayAuthorName(w, lang),
    author_name: orEmpty(w.author_name),
    author_name_arabic: orEmpty(w.author_name_arabic),
    author_name_urdu: orEmpty(w.author_name_urdu),
    author_name_latin: orEmpty(w.author_name_latin),
    author_slug: orEmpty(w.author_slug),
    author_death_hijri: orEmpty(w.author_death_hijri),
    death_year_hijri: formatDeathYear(w.author_death_hijri),
    category: displayCategoryName(w, lang),
    category_name: orEmpty(w.category_name),
    language: languageLabel(w.language),
    publisher_name: orEmpty(w.publisher_name),
    editor_names: orEmpty(w.editor_names),
    volumes: volumeCount ? String(w.total_volume_count) : '1',
    total_volume_count: filled(w.total_volume_count) ? w.total_volume_count : 0,
    is_multi_volume: filled(w.is_multi_volume) ? w.is_multi_volume : false,
    publisher_count: 1,
    tags: [],
    cover_url: firstFilled(w.cover_url, w.thumbnail_url) || '',
    pdf_url: bookFileUrl(w.primary_b2_key),
    b2_key: orEmpty(w.primary_b2_key),
    status: statusOfVerification(w.verification),
    slug: orEmpty(w.slug),
    raw_text_extract: '',
    created_at: '',
  };
}
