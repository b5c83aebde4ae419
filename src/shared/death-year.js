// Authors' death years (Hijri) as the catalogue stores them: text or number,
// in ASCII or Arabic-Indic digits.

const ARABIC_INDIC_ZERO = 0x0660;

/** The year as a number for sorting and filtering; Arabic-Indic digits are not read. */
export function deathYearOf(row) {
  const raw = row && row.author_death_hijri;
  const digits = (raw === undefined || raw === null ? '' : String(raw)).replace(/[^0-9]/g, '');
  return digits ? parseInt(digits, 10) : null;
}

function arabicIndicToAscii(text) {
  return text.replace(/[\u0660-\u0669]/g, (d) => String(d.charCodeAt(0) - ARABIC_INDIC_ZERO));
}

/** The label shown beside an author, e.g. "ت 505 هـ"; the digits keep their script. */
export function formatDeathYear(value) {
  if (value === undefined || value === null || value === '') return '';
  const original = String(value);
  const text = original.trim();
  if (text.includes('هـ') || text.includes('هجر')) return text;
  if (/^[0-9]+$/.test(text) || /^[0-9]+$/.test(arabicIndicToAscii(text))) return 'ت ' + text + ' هـ';
  return original;
}
