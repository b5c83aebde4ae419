#include "demo_import.h"

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "accounts.h"
#include "normalize_search_text.h"
#include "tokens.h"
#include "work_rows.h"

namespace safhar {
namespace {

using json = nlohmann::json;

std::optional<std::string> opt_str(const json& j, const char* key) {
  auto it = j.find(key);
  if (it == j.end() || it->is_null()) return std::nullopt;
  return it->get<std::string>();
}
std::optional<std::int64_t> opt_int(const json& j, const char* key) {
  auto it = j.find(key);
  if (it == j.end() || it->is_null()) return std::nullopt;
  return it->get<std::int64_t>();
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

}  // namespace

std::string work_search_text(Database& db, std::int64_t work_id) {
  auto st = db.prepare(
      "SELECT coalesce(w.title_arabic, '') || ' ' || coalesce(w.title_urdu, '') || ' ' ||"
      " coalesce(w.title_latin, '') || ' ' || coalesce(a.name_arabic, '') || ' ' ||"
      " coalesce(a.name_urdu, '') || ' ' || coalesce(a.name_latin, '')"
      " FROM works w LEFT JOIN authors a ON a.author_id = w.author_id WHERE w.work_id = ?1");
  st.bind(1, work_id);
  return st.step() ? normalizeSearchText(st.text(0)) : std::string();
}

void import_manifest(Database& db, const std::string& manifest_path) {
  json m = json::parse(read_file(manifest_path));
  std::string base_dir = manifest_path.substr(0, manifest_path.find_last_of('/') + 1);
  auto lock = db.lock();
  Transaction tx(db);

  for (auto& c : m.at("centuries"))
    db.prepare("INSERT OR IGNORE INTO centuries (century_id) VALUES (?1)").bind(1, c.get<std::int64_t>()).run();
  for (auto& c : m.at("categories")) {
    db.prepare("INSERT INTO categories (category_id, slug, name, name_arabic, name_urdu,"
               " dewey_code, is_main) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)")
        .bind(1, c.at("id").get<std::int64_t>()).bind(2, c.at("slug").get<std::string>())
        .bind(3, c.at("name").get<std::string>()).bind(4, c.at("name_arabic").get<std::string>())
        .bind(5, opt_str(c, "name_urdu")).bind(6, opt_str(c, "dewey_code"))
        .bind(7, c.value("is_main", false) ? 1 : 0).run();
  }
  for (auto& a : m.at("authors")) {
    auto death = opt_int(a, "death_year_hijri");
    std::optional<std::int64_t> century;
    if (death) century = (*death - 1) / 100 + 1;
    if (century)
      db.prepare("INSERT OR IGNORE INTO centuries (century_id) VALUES (?1)").bind(1, *century).run();
    db.prepare("INSERT INTO authors (author_id, slug, name_arabic, name_urdu, name_latin,"
               " death_year_hijri, century_id) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)")
        .bind(1, a.at("id").get<std::int64_t>()).bind(2, a.at("slug").get<std::string>())
        .bind(3, a.at("name_arabic").get<std::string>()).bind(4, opt_str(a, "name_urdu"))
        .bind(5, opt_str(a, "name_latin")).bind(6, death).bind(7, century).run();
  }
  for (auto& f : m.value("files", json::array())) {
    auto data = read_file(base_dir + f.at("path").get<std::string>());
    db.prepare("INSERT INTO files (storage_key, content_type, data) VALUES (?1, ?2, ?3)")
        .bind(1, f.at("key").get<std::string>()).bind(2, f.at("content_type").get<std::string>())
        .bind_blob(3, data.data(), data.size()).run();
  }
  auto stamp = next_change_stamp(db);
  for (auto& w : m.at("works")) {
    auto volumes = w.value("volumes", json::array());
    db.prepare("INSERT INTO works (work_id, slug, title_arabic, title_urdu, title_latin,"
               " author_id, category_id, language, publisher_name, editor_names, description,"
               " verification, cover_key, volume_count, created_at, updated_at)"
               " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16)")
        .bind(1, w.at("id").get<std::int64_t>()).bind(2, w.at("slug").get<std::string>())
        .bind(3, opt_str(w, "title_arabic")).bind(4, opt_str(w, "title_urdu"))
        .bind(5, opt_str(w, "title_latin")).bind(6, opt_int(w, "author"))
        .bind(7, opt_int(w, "category")).bind(8, w.value("language", std::string("arabic")))
        .bind(9, opt_str(w, "publisher_name")).bind(10, opt_str(w, "editor_names"))
        .bind(11, opt_str(w, "description"))
        .bind(12, w.value("verification", std::string("verified")))
        .bind(13, opt_str(w, "cover_key"))
        .bind(14, static_cast<std::int64_t>(volumes.size()))
        .bind(15, w.value("created_at", iso_time(now_ms()))).bind(16, stamp).run();
    auto work_id = w.at("id").get<std::int64_t>();
    for (auto& v : volumes) {
      std::optional<std::int64_t> size;
      if (auto key = opt_str(v, "storage_key")) {
        auto st = db.prepare("SELECT length(data) FROM files WHERE storage_key = ?1");
        st.bind(1, *key);
        if (!st.step()) throw std::runtime_error("volume file missing from manifest: " + *key);
        size = st.int64(0);
      }
      db.prepare("INSERT INTO volumes (work_id, volume_number, storage_key, volume_content,"
                 " page_count, file_size_bytes) VALUES (?1, ?2, ?3, ?4, ?5, ?6)")
          .bind(1, work_id).bind(2, v.at("volume_number").get<std::int64_t>())
          .bind(3, opt_str(v, "storage_key")).bind(4, opt_str(v, "volume_content"))
          .bind(5, opt_int(v, "page_count")).bind(6, size).run();
    }
    db.prepare("UPDATE works SET search_text = ?1, primary_storage_key = (SELECT storage_key"
               " FROM volumes WHERE work_id = ?2 AND storage_key IS NOT NULL"
               " ORDER BY volume_number LIMIT 1) WHERE work_id = ?2")
        .bind(1, work_search_text(db, work_id)).bind(2, work_id).run();
  }
  for (auto& u : m.value("users", json::array())) {
    auto id = ensure_user(db, u.at("email").get<std::string>(), u.at("display_name").get<std::string>());
    db.prepare("UPDATE users SET bio = ?1 WHERE user_id = ?2").bind(1, opt_str(u, "bio")).bind(2, id).run();
    auto add = [&](std::int64_t list, const json& works) {
      for (auto& wid : works)
        db.prepare("INSERT OR IGNORE INTO reading_list_items (list_id, work_id, added_at)"
                   " VALUES (?1, ?2, ?3)")
            .bind(1, list).bind(2, wid.get<std::int64_t>()).bind(3, iso_time(now_ms())).run();
    };
    add(default_list_id(db, id), u.value("read_later", json::array()));
    for (auto& l : u.value("lists", json::array())) {
      db.prepare("INSERT INTO reading_lists (user_id, name, is_default, created_at)"
                 " VALUES (?1, ?2, 0, ?3)")
          .bind(1, id).bind(2, l.at("name").get<std::string>()).bind(3, iso_time(now_ms())).run();
      add(db.last_insert_id(), l.value("works", json::array()));
    }
  }
  for (auto& a : m.value("articles", json::array())) {
    std::optional<std::int64_t> user;
    if (auto email = opt_str(a, "author_email")) {
      auto st = db.prepare("SELECT user_id FROM users WHERE email = ?1");
      st.bind(1, *email);
      if (st.step()) user = st.int64(0);
    }
    auto body = a.at("body");
    auto created = a.value("created_at", iso_time(now_ms()));
    auto status = a.value("status", std::string("published"));
    db.prepare("INSERT INTO articles (user_id, author_name, title, body, language, category_id,"
               " status, view_count, created_at, updated_at, published_at)"
               " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?9, ?10)")
        .bind(1, user).bind(2, opt_str(a, "author_name")).bind(3, a.at("title").get<std::string>())
        .bind(4, body.is_string() ? body.get<std::string>() : body.dump())
        .bind(5, opt_str(a, "language")).bind(6, opt_int(a, "category"))
        .bind(7, status).bind(8, a.value("view_count", std::int64_t{0}))
        .bind(9, created)
        .bind(10, status == "published" ? std::optional<std::string>(a.value("published_at", created))
                                        : std::nullopt)
        .run();
  }
  auto site_content = m.value("site_content", json::object());
  for (auto& [key, value] : site_content.items())
    db.prepare("INSERT OR REPLACE INTO site_content (content_key, value) VALUES (?1, ?2)")
        .bind(1, key).bind(2, value.is_string() ? value.get<std::string>() : value.dump()).run();
  tx.commit();
}

}  // namespace safhar
