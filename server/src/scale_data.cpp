#include "scale_data.h"

#include <optional>
#include <random>
#include <string>
#include <vector>

#include "normalize_search_text.h"
#include "tokens.h"
#include "demo_import.h"
#include "work_rows.h"

namespace safhar {
namespace {

const std::vector<std::string> kPrefixes = {"كتاب", "شرح", "مختصر", "تفسير", "رسالة", "حاشية",
                                            "منظومة", "فتاوى", "جامع", "تهذيب", "نخبة", "إرشاد"};
const std::vector<std::string> kSubjects = {
    "الصلاة", "الزكاة", "الصيام", "الحج", "البيوع", "النكاح", "الطهارة", "التوحيد", "السيرة",
    "الأخلاق", "الآداب", "الفرائض", "الحديث", "اللغة", "النحو", "البلاغة", "المواريث", "القضاء",
    "الأصول", "العقيدة", "التجويد", "القراءات", "الرقائق", "الأذكار"};
const std::vector<std::string> kSuffixes = {"الكبير", "الصغير", "الوسيط", "الميسر", "المحقق",
                                            "في أصول الدين", "لطلاب العلم", "وأدلته", "المنظوم",
                                            "على مذهب الأئمة"};
const std::vector<std::string> kLatin = {"Kitab", "Sharh", "Mukhtasar", "Tafsir", "Risala",
                                         "Hashiya", "Manzuma", "Fatawa", "Jami", "Tahdhib"};
const std::vector<std::string> kGiven = {"محمد", "أحمد", "عبد الله", "عمر", "علي", "إبراهيم",
                                         "يوسف", "الحسن", "عبد الرحمن", "سليمان", "موسى", "خالد"};
const std::vector<std::string> kNisba = {"البغدادي", "الدمشقي", "المصري", "الحنفي", "الشافعي",
                                         "المالكي", "الحنبلي", "الأندلسي", "الهندي", "البخاري",
                                         "الكوفي", "البصري", "المكي", "الدهلوي"};
// Urdu titles and names carry the letters and marks that Arabic spells
// otherwise (ی ک ہ ھ ے, ۃ, the superscript alef of صلوٰۃ and موسیٰ).
const std::vector<std::string> kUrduPrefixes = {"کتاب", "رسالہ", "شرح", "فتاویٰ", "مجموعہ",
                                                "خلاصہ", "تذکرہ", "تفہیم", "تحفہ", "ہدایت"};
const std::vector<std::string> kUrduSubjects = {
    "الصلوٰۃ", "زکوٰۃ", "حیات طیبہ", "نماز", "روزہ", "حج", "توحید", "سیرت", "اخلاق", "فقہ",
    "حدیث", "تاریخ", "موسیٰ علیہ السلام", "قرآن مجید", "تصوف", "تجوید", "میراث", "ذکر"};
const std::vector<std::string> kUrduSuffixes = {"کی اہمیت", "اور اس کے احکام", "جلد اول", "مکمل",
                                                "برائے طلبہ", "کا بیان", "پر ایک نظر", "مع ترجمہ"};
const std::vector<std::string> kUrduGiven = {"محمد", "احمد رضا", "اشرف علی", "عبدالحق", "شاہ",
                                             "سید ابوالاعلیٰ", "محمود", "عبدالحی", "یوسف"};
const std::vector<std::string> kUrduNisba = {"تھانوی", "بریلوی", "دہلوی", "لکھنوی", "گنگوہی",
                                             "ندوی", "کاندھلوی", "قادری", "چشتی", "نقشبندی"};
const std::vector<std::string> kEnglishForms = {"A Commentary on", "The Book of", "An Introduction to",
                                                "Selections on", "A Study of", "Lectures on"};
const std::vector<std::string> kEnglishSubjects = {
    "Prayer", "Fasting", "Zakat", "Pilgrimage", "Prophetic Traditions", "Islamic Law",
    "Creed", "Ethics", "Arabic Grammar", "Islamic History", "Inheritance", "Quranic Recitation"};

// Roughly the library's mix: most works Arabic, a good share Urdu, some
// English and a few bilingual.
const std::vector<std::string> kLanguages = {"arabic", "arabic", "arabic", "arabic", "arabic",
                                             "arabic", "arabic", "arabic", "arabic", "arabic",
                                             "arabic", "urdu", "urdu", "urdu", "urdu",
                                             "urdu", "english", "english", "bilingual", "bilingual"};

// Every fourth author (in id order, so positions match) writes in Urdu.
bool urdu_author(std::size_t i) { return i % 4 == 1; }

template <typename T>
const T& pick(std::mt19937& rng, const std::vector<T>& v) {
  return v[std::uniform_int_distribution<std::size_t>(0, v.size() - 1)(rng)];
}

std::vector<std::int64_t> ids(Database& db, const char* sql) {
  std::vector<std::int64_t> out;
  auto st = db.prepare(sql);
  while (st.step()) out.push_back(st.int64(0));
  return out;
}

}  // namespace

std::int64_t fill_synthetic_works(Database& db, std::int64_t count, std::uint32_t seed) {
  auto lock = db.lock();
  std::mt19937 rng(seed);
  Transaction tx(db);
  auto categories = ids(db, "SELECT category_id FROM categories");
  if (categories.empty()) {
    db.exec("INSERT INTO categories (slug, name, name_arabic, is_main) VALUES"
            " ('fiqh', 'Fiqh (الفقه الإسلامي)', 'الفقه الإسلامي', 1),"
            " ('hadith', 'Hadith (الحديث الشريف)', 'الحديث الشريف', 1)");
    categories = ids(db, "SELECT category_id FROM categories");
  }
  auto authors = ids(db, "SELECT author_id FROM authors ORDER BY author_id");
  if (authors.size() < 500) {
    auto ins = db.prepare("INSERT INTO authors (slug, name_arabic, name_urdu, name_latin,"
                          " death_year_hijri, century_id) VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
    auto cent = db.prepare("INSERT OR IGNORE INTO centuries (century_id) VALUES (?1)");
    for (std::size_t i = authors.size(); i < 500; ++i) {
      auto death = std::uniform_int_distribution<std::int64_t>(100, 1440)(rng);
      cent.reset();
      cent.bind(1, (death - 1) / 100 + 1).run();
      ins.reset();
      ins.bind(1, "scale-author-" + std::to_string(i) + "-" + std::to_string(rng() % 100000));
      if (urdu_author(i)) {
        auto name = pick(rng, kUrduGiven) + " " + pick(rng, kUrduNisba);
        ins.bind(2, name).bind(3, name);
      } else {
        ins.bind(2, pick(rng, kGiven) + " بن " + pick(rng, kGiven) + " " + pick(rng, kNisba))
            .bind(3, std::optional<std::string>());
      }
      ins.bind(4, "Synthetic Author " + std::to_string(i))
          .bind(5, death).bind(6, (death - 1) / 100 + 1).run();
    }
    authors = ids(db, "SELECT author_id FROM authors ORDER BY author_id");
  }
  // Author names are looked up once so each search text is built in memory.
  std::vector<std::string> author_text(authors.size());
  {
    auto st = db.prepare("SELECT coalesce(name_arabic, '') || ' ' || coalesce(name_urdu, '') ||"
                         " ' ' || coalesce(name_latin, '') FROM authors WHERE author_id = ?1");
    for (std::size_t i = 0; i < authors.size(); ++i) {
      st.reset();
      st.bind(1, authors[i]);
      if (st.step()) author_text[i] = st.text(0);
    }
  }
  auto stamp = next_change_stamp(db);
  auto created = iso_time(now_ms());
  std::int64_t first_id = 1;
  {
    auto st = db.prepare("SELECT coalesce(max(work_id), 0) + 1 FROM works");
    if (st.step()) first_id = st.int64(0);
  }
  auto ins = db.prepare(
      "INSERT INTO works (slug, title_arabic, title_urdu, title_latin, author_id, category_id,"
      " language, verification, volume_count, search_text, created_at, updated_at)"
      " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, 'verified', 1, ?8, ?9, ?10)");
  auto any_author = std::uniform_int_distribution<std::size_t>(0, authors.size() - 1);
  for (std::int64_t i = 0; i < count; ++i) {
    const auto& language = pick(rng, kLanguages);
    std::optional<std::string> arabic, urdu;
    std::string latin;
    auto a = any_author(rng);
    if (language == "urdu") {
      while (!urdu_author(a)) a = any_author(rng);
      urdu = pick(rng, kUrduPrefixes) + " " + pick(rng, kUrduSubjects) + " " + pick(rng, kUrduSuffixes);
      latin = pick(rng, kLatin) + " " + std::to_string(first_id + i);
    } else if (language == "english") {
      latin = pick(rng, kEnglishForms) + " " + pick(rng, kEnglishSubjects) + " " +
              std::to_string(first_id + i);
    } else {
      while (urdu_author(a)) a = any_author(rng);
      arabic = pick(rng, kPrefixes) + " " + pick(rng, kSubjects) + " " + pick(rng, kSuffixes);
      if (language == "bilingual")
        urdu = pick(rng, kUrduPrefixes) + " " + pick(rng, kUrduSubjects) + " " + pick(rng, kUrduSuffixes);
      latin = pick(rng, kLatin) + " " + std::to_string(first_id + i);
    }
    ins.reset();
    ins.bind(1, "synthetic-" + std::to_string(first_id + i) + "-" + std::to_string(seed))
        .bind(2, arabic).bind(3, urdu).bind(4, latin).bind(5, authors[a])
        .bind(6, pick(rng, categories)).bind(7, language)
        .bind(8, normalizeSearchText(arabic.value_or("") + " " + urdu.value_or("") + " " + latin +
                                     " " + author_text[a]))
        .bind(9, created).bind(10, stamp).run();
  }
  tx.commit();
  return count;
}

void mutate_works(Database& db, std::int64_t change, std::int64_t remove, std::uint32_t seed) {
  auto lock = db.lock();
  Transaction tx(db);
  auto stamp = next_change_stamp(db);
  // A deterministic pseudo-random choice: order by a hash of id and seed.
  auto chosen = db.prepare("SELECT work_id FROM works ORDER BY (work_id * 2654435761 + ?1) % 1000003"
                           " LIMIT ?2");
  chosen.bind(1, static_cast<std::int64_t>(seed)).bind(2, change + remove);
  std::vector<std::int64_t> picked;
  while (chosen.step()) picked.push_back(chosen.int64(0));
  auto edit = db.prepare("UPDATE works SET title_latin = coalesce(title_latin, '') || ' (rev.)',"
                         " updated_at = ?1 WHERE work_id = ?2");
  auto search = db.prepare("UPDATE works SET search_text = ?1 WHERE work_id = ?2");
  auto del = db.prepare("DELETE FROM works WHERE work_id = ?1");
  auto tomb = db.prepare("INSERT OR REPLACE INTO work_tombstones (work_id, removed_at) VALUES (?1, ?2)");
  auto items = db.prepare("DELETE FROM reading_list_items WHERE work_id = ?1");
  for (std::size_t i = 0; i < picked.size(); ++i) {
    auto id = picked[i];
    if (static_cast<std::int64_t>(i) < change) {
      edit.reset();
      edit.bind(1, stamp).bind(2, id).run();
      search.reset();
      search.bind(1, work_search_text(db, id)).bind(2, id).run();
    } else {
      del.reset();
      del.bind(1, id).run();
      tomb.reset();
      tomb.bind(1, id).bind(2, stamp).run();
      items.reset();
      items.bind(1, id).run();
    }
  }
  tx.commit();
}

}  // namespace safhar
