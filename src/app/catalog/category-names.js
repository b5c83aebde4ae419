// Display names of the nine main categories per interface language, keyed by
// the server's category name (a Latin name with the Arabic name in brackets).

export const CATEGORY_NAME_EN = new Map([
  ["Tafsir (تفسير القرآن)", "Tafsir (Quran Exegesis)"],
  ["Hadith (الحديث الشريف)", "Hadith (Prophetic Traditions)"],
  ["Fiqh (الفقه الإسلامي)", "Fiqh (Islamic Jurisprudence)"],
  ["Aqeedah (العقيدة الإسلامية)", "Aqeedah (Islamic Creed)"],
  ["Seerah (السيرة النبوية)", "Seerah (Prophetic Biography)"],
  ["Tasawwuf (التصوف والأخلاق)", "Tasawwuf (Spirituality & Ethics)"],
  ["Usul al-Fiqh (أصول الفقه)", "Usul al-Fiqh (Principles of Jurisprudence)"],
  ["Arabic Language (اللغة العربية)", "Arabic Language & Grammar"],
  ["Islamic History (التاريخ الإسلامي)", "Islamic History"],
]);

export const CATEGORY_NAME_UR = new Map([
  ["Tafsir (تفسير القرآن)", "تفسیر قرآن"],
  ["Hadith (الحديث الشريف)", "حدیث شریف"],
  ["Fiqh (الفقه الإسلامي)", "فقہ اسلامی"],
  ["Aqeedah (العقيدة الإسلامية)", "عقیدہ اسلامی"],
  ["Seerah (السيرة النبوية)", "سیرت نبوی"],
  ["Tasawwuf (التصوف والأخلاق)", "تصوف و اخلاق"],
  ["Usul al-Fiqh (أصول الفقه)", "اصول فقہ"],
  ["Arabic Language (اللغة العربية)", "عربی زبان"],
  ["Islamic History (التاريخ الإسلامي)", "تاریخ اسلام"],
]);

export const CATEGORY_NAME_AR = new Map([
  ["Tafsir (تفسير القرآن)", "تفسير القرآن"],
  ["Hadith (الحديث الشريف)", "الحديث الشريف"],
  ["Fiqh (الفقه الإسلامي)", "الفقه الإسلامي"],
  ["Aqeedah (العقيدة الإسلامية)", "العقيدة الإسلامية"],
  ["Seerah (السيرة النبوية)", "السيرة النبوية"],
  ["Tasawwuf (التصوف والأخلاق)", "التصوف والأخلاق"],
  ["Usul al-Fiqh (أصول الفقه)", "أصول الفقه"],
  ["Arabic Language (اللغة العربية)", "اللغة العربية"],
  ["Islamic History (التاريخ الإسلامي)", "التاريخ الإسلامي"],
]);
