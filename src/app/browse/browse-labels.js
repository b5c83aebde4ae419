// Texts of the author and category browsing that the page sets itself (the
// century labels and the author sort), in the interface language; Arabic also
// stands for any language without its own column.
const AUTHOR_SORT_LABELS = Object.freeze({
  ar: { 'death-asc': 'تاريخ الوفاة ↑', 'death-desc': 'تاريخ الوفاة ↓', 'name-asc': 'الاسم (أ - ي)', 'name-desc': 'الاسم (ي - أ)' },
  ur: { 'death-asc': 'تاریخ وفات ↑', 'death-desc': 'تاریخ وفات ↓', 'name-asc': 'نام (ا - ے)', 'name-desc': 'نام (ے - ا)' },
  en: { 'death-asc': 'Death Year ↑', 'death-desc': 'Death Year ↓', 'name-asc': 'Name (A–Z)', 'name-desc': 'Name (Z–A)' },
});

const UNKNOWN_CENTURY = Object.freeze({ ar: 'قرن غير محدد', ur: 'نامعلوم صدی', en: 'Unknown century' });
const SHOW_MORE = Object.freeze({ ar: 'عرض المزيد', ur: 'مزید دکھائیں', en: 'Show more' });

export function interfaceLanguage() {
  const doc = globalThis.document;
  const lang = doc && doc.documentElement ? doc.documentElement.lang : '';
  return lang === 'ur' || lang === 'en' ? lang : 'ar';
}

export function authorSortLabel(value, lang = interfaceLanguage()) {
  const table = AUTHOR_SORT_LABELS[lang] || AUTHOR_SORT_LABELS.ar;
  return table[value] || '';
}

/** @param {number|string|null} id a Hijri century, or null/"none" when unknown */
export function centuryGroupLabel(id, lang = interfaceLanguage()) {
  if (id === null || id === undefined || id === '' || id === 'none') return UNKNOWN_CENTURY[lang] || UNKNOWN_CENTURY.ar;
  if (lang === 'ur') return `${id}ویں صدی ہجری`;
  if (lang === 'en') return `Century ${id} AH`;
  return `القرن ${id} هـ`;
}

export function showMoreLabel(lang = interfaceLanguage()) {
  return SHOW_MORE[lang] || SHOW_MORE.ar;
}

/** Counts are written with Western digits and grouping, as the server's totals are. */
export function countText(n) {
  return (Number(n) || 0).toLocaleString('en-US');
}
