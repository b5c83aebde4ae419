#include "scale_data.h"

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
const std::vector<std::string> kLanguages = {"arabic", "arabic", "arabic", "urdu", "bilingual"};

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
  auto authors = ids(db, "SELECT author_id FROM authors");
  if (authors.size() < 500) {
    auto ins = db.prepare("INSERT INTO authors (slug, name_arabic, name_latin, death_year_hijri,"
                          " century_id) VALUES (?1, ?2, ?3, ?4, ?5)");
    auto cent = db.prepare("INSERT OR IGNORE INTO centuries (century_id) VALUES (?1)");
    for (std::size_t i = authors.size(); i < 500; ++i) {
      auto death = std::uniform_int_distribution<std::int64_t>(100, 1440)(rng);
      cent.reset();
      cent.bind(1, (death - 1) / 100 + 1).run();
      ins.reset();
      ins.bind(1, "scale-author-" + std::to_string(i) + "-" + std::to_string(rng() % 100000))
          .bind(2, pick(rng, kGiven) + " بن " + pick(rng, kGiven) + " " + pick(rng, kNisba))
          .bind(3, "Synthetic Author " + std::to_string(i))
          .bind(4, death).bind(5, (death - 1) / 100 + 1).run();
    }
    authors = ids(db, "SELECT author_id FROM authors");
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
      "INSERT INTO works (slug, title_arabic, title_latin, author_id, category_id, language,"
      " verification, volume_count, search_text, created_at, updated_at)"
      " VALUES (?1, ?2, ?3, ?4, ?5, ?6, 'verified', 1, ?7, ?8, ?9)");
  for (std::int64_t i = 0; i < count; ++i) {
    auto a = std::uniform_int_distribution<std::size_t>(0, authors.size() - 1)(rng);
    auto title = pick(rng, kPrefixes) + " " + pick(rng, kSubjects) + " " + pick(rng, kSuffixes);
    auto latin = pick(rng, kLatin) + " " + std::to_string(first_id + i);
    ins.reset();
    ins.bind(1, "synthetic-" + std::to_string(first_id + i) + "-" + std::to_string(seed))
        .bind(2, title).bind(3, latin).bind(4, authors[a]).bind(5, pick(rng, categories))
        .bind(6, pick(rng, kLanguages))
        .bind(7, normalizeSearchText(title + " " + latin + " " + author_text[a]))
        .bind(8, created).bind(9, stamp).run();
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
