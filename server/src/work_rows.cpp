#include "work_rows.h"

#include "tokens.h"

namespace safhar {

const char* const kWorkSelect = R"SQL(
SELECT w.work_id, w.slug, w.title_arabic, w.title_urdu, w.title_latin, w.language,
       w.publisher_name, w.editor_names, w.verification, w.cover_key, w.volume_count,
       w.search_text, w.created_at, w.updated_at,
       a.author_id, a.slug, a.name_arabic, a.name_urdu, a.name_latin, a.death_year_hijri,
       a.century_id, c.category_id, c.name, c.name_urdu,
       w.primary_storage_key,
       w.description
FROM works w
LEFT JOIN authors a ON a.author_id = w.author_id
LEFT JOIN categories c ON c.category_id = w.category_id
)SQL";

namespace {
json text_or_null(const Statement& st, int col) {
  if (st.is_null(col)) return nullptr;
  return st.text(col);
}
json int_or_null(const Statement& st, int col) {
  if (st.is_null(col)) return nullptr;
  return st.int64(col);
}
}  // namespace

std::string century_label(std::int64_t century) {
  return "القرن " + std::to_string(century) + " هـ";
}

std::string file_url(const std::string& base_url, const std::string& key) {
  return base_url + "/cdn/" + url_encode_component(key);
}

json work_row_json(const Statement& st, const std::string& base_url) {
  auto work_id = st.int64(0);
  json row = {
      {"work_id", work_id},
      {"slug", st.text(1)},
      {"title_arabic", text_or_null(st, 2)},
      {"title_urdu", text_or_null(st, 3)},
      {"title_latin", text_or_null(st, 4)},
      {"language", st.text(5)},
      {"publisher_name", text_or_null(st, 6)},
      {"editor_names", text_or_null(st, 7)},
      {"verification", st.text(8)},
      {"total_volume_count", st.int64(10)},
      {"is_multi_volume", st.int64(10) > 1},
      {"search_text", st.text(11)},
      {"created_at", st.text(12)},
      {"updated_at", iso_time(st.int64(13))},
      {"primary_author_id", int_or_null(st, 14)},
      {"author_slug", text_or_null(st, 15)},
      {"author_name", text_or_null(st, 16)},
      {"author_name_arabic", text_or_null(st, 16)},
      {"author_name_urdu", text_or_null(st, 17)},
      {"author_name_latin", text_or_null(st, 18)},
      {"author_death_hijri", st.is_null(19) ? json(nullptr) : json(std::to_string(st.int64(19)))},
      {"century_id", int_or_null(st, 20)},
      {"category_id", int_or_null(st, 21)},
      {"category_name", text_or_null(st, 22)},
      {"category_name_urdu", text_or_null(st, 23)},
      {"primary_b2_key", text_or_null(st, 24)},
  };
  std::string title = !st.is_null(2) ? st.text(2) : !st.is_null(4) ? st.text(4) : st.text(3);
  row["title"] = title;
  if (!st.is_null(9)) {
    auto cover = base_url + "/api/works/" + std::to_string(work_id) + "/cover";
    row["cover_url"] = cover;
    row["thumbnail_url"] = cover;
  } else {
    row["cover_url"] = nullptr;
    row["thumbnail_url"] = nullptr;
  }
  return row;
}

std::optional<std::int64_t> resolve_work(Database& db, const std::string& id_or_slug) {
  if (id_or_slug.empty() || id_or_slug.size() > 300) return std::nullopt;
  {
    auto st = db.prepare("SELECT work_id FROM works WHERE slug = ?1");
    st.bind(1, id_or_slug);
    if (st.step()) return st.int64(0);
  }
  auto dash = id_or_slug.find('-');
  auto id = parse_int(id_or_slug.substr(0, dash));
  if (!id || *id <= 0) return std::nullopt;
  auto st = db.prepare("SELECT work_id FROM works WHERE work_id = ?1");
  st.bind(1, *id);
  if (st.step()) return st.int64(0);
  return std::nullopt;
}

std::int64_t next_change_stamp(Database& db) {
  auto st = db.prepare(
      "SELECT max(coalesce((SELECT max(updated_at) FROM works), 0),"
      "           coalesce((SELECT max(removed_at) FROM work_tombstones), 0))");
  std::int64_t last = st.step() ? st.int64(0) : 0;
  return std::max(now_ms(), last + 1);
}

}  // namespace safhar
