#include "work_rows.h"

#include "json_text.h"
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

std::string century_label(std::int64_t century) {
  return "القرن " + std::to_string(century) + " هـ";
}

std::string file_url(const std::string& base_url, const std::string& key) {
  return base_url + "/cdn/" + url_encode_component(key);
}

namespace {

// The fields of a work's row, given to `sink` one by one: the one list both
// the JSON tree and the JSON text are made from.
template <typename Sink>
void visit_work_row(const Statement& st, const std::string& base_url, Sink& sink) {
  auto text_or_null = [&](std::string_view name, int col) {
    if (st.is_null(col)) sink.null(name);
    else sink.text(name, st.text_view(col));
  };
  auto int_or_null = [&](std::string_view name, int col) {
    if (st.is_null(col)) sink.null(name);
    else sink.integer(name, st.int64(col));
  };
  const auto work_id = st.int64(0);
  sink.integer("work_id", work_id);
  sink.text("slug", st.text_view(1));
  text_or_null("title_arabic", 2);
  text_or_null("title_urdu", 3);
  text_or_null("title_latin", 4);
  sink.text("language", st.text_view(5));
  text_or_null("publisher_name", 6);
  text_or_null("editor_names", 7);
  sink.text("verification", st.text_view(8));
  sink.integer("total_volume_count", st.int64(10));
  sink.boolean("is_multi_volume", st.int64(10) > 1);
  sink.text("search_text", st.text_view(11));
  sink.text("created_at", st.text_view(12));
  sink.text("updated_at", iso_time(st.int64(13)));
  int_or_null("primary_author_id", 14);
  text_or_null("author_slug", 15);
  text_or_null("author_name", 16);
  text_or_null("author_name_arabic", 16);
  text_or_null("author_name_urdu", 17);
  text_or_null("author_name_latin", 18);
  if (st.is_null(19)) sink.null("author_death_hijri");
  else sink.text("author_death_hijri", std::to_string(st.int64(19)));
  int_or_null("century_id", 20);
  int_or_null("category_id", 21);
  text_or_null("category_name", 22);
  text_or_null("category_name_urdu", 23);
  text_or_null("primary_b2_key", 24);
  sink.text("title", st.text_view(!st.is_null(2) ? 2 : !st.is_null(4) ? 4 : 3));
  if (!st.is_null(9)) {
    auto cover = base_url + "/api/works/" + std::to_string(work_id) + "/cover";
    sink.text("cover_url", cover);
    sink.text("thumbnail_url", cover);
  } else {
    sink.null("cover_url");
    sink.null("thumbnail_url");
  }
}

// Members of a nlohmann tree.
struct JsonTreeSink {
  json& row;
  void text(std::string_view name, std::string_view value) { row[std::string(name)] = std::string(value); }
  void integer(std::string_view name, std::int64_t value) { row[std::string(name)] = value; }
  void boolean(std::string_view name, bool value) { row[std::string(name)] = value; }
  void null(std::string_view name) { row[std::string(name)] = nullptr; }
};

}  // namespace

json work_row_json(const Statement& st, const std::string& base_url) {
  json row = json::object();
  JsonTreeSink sink{row};
  visit_work_row(st, base_url, sink);
  return row;
}

void append_work_row_json(std::string& out, const Statement& st, const std::string& base_url) {
  JsonObjectText object(out);
  visit_work_row(st, base_url, object);
  object.close();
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
