// Reading lists, the default read-later list, and the session mirror.
#include <unordered_set>

#include "accounts.h"
#include "normalize_search_text.h"
#include "routes.h"
#include "tokens.h"
#include "work_rows.h"

namespace safhar {
namespace {

constexpr std::size_t kMaxListName = 100;

json list_json(Statement& st) {
  return {{"list_id", st.int64(0)},
          {"name", st.text(1)},
          {"is_default", st.int64(2) != 0},
          {"created_at", st.text(3)},
          {"item_count", st.int64(4)}};
}

const char* const kListSelect =
    "SELECT l.list_id, l.name, l.is_default, l.created_at,"
    " (SELECT count(*) FROM reading_list_items i WHERE i.list_id = l.list_id)"
    " FROM reading_lists l";

// The caller's own list, or 404: other users' lists do not exist for them.
json owned_list(App& app, std::int64_t user, std::int64_t list_id) {
  auto st = app.db.prepare(std::string(kListSelect) + " WHERE l.list_id = ?1 AND l.user_id = ?2");
  st.bind(1, list_id).bind(2, user);
  if (!st.step()) throw HttpError{404, "List not found"};
  return list_json(st);
}

std::string list_name(const json& body) {
  auto name = body_string(body, "name").value_or("");
  auto first = name.find_first_not_of(" \t\r\n");
  name = first == std::string::npos ? "" : name.substr(first, name.find_last_not_of(" \t\r\n") - first + 1);
  if (name.empty()) throw HttpError{400, "List name is required"};
  if (decode_utf8(name).size() > kMaxListName) throw HttpError{400, "List name is too long"};
  return name;
}

void require_work(App& app, std::int64_t work_id) {
  auto st = app.db.prepare("SELECT 1 FROM works WHERE work_id = ?1");
  st.bind(1, work_id);
  if (!st.step()) throw HttpError{404, "Work not found"};
}

void add_item(App& app, std::int64_t list_id, std::int64_t work_id) {
  app.db.prepare("INSERT OR IGNORE INTO reading_list_items (list_id, work_id, added_at)"
                 " VALUES (?1, ?2, ?3)")
      .bind(1, list_id).bind(2, work_id).bind(3, iso_time(now_ms())).run();
}

void answer_lists(App& app, const httplib::Request& req, httplib::Response& res) {
  auto user = require_user(app, req);
  default_list_id(app.db, user);
  json lists = json::array();
  auto st = app.db.prepare(std::string(kListSelect) +
                           " WHERE l.user_id = ?1 ORDER BY l.is_default DESC, l.list_id");
  st.bind(1, user);
  while (st.step()) lists.push_back(list_json(st));
  send_json(res, {{"lists", lists}});
}

void answer_create_list(App& app, const httplib::Request& req, httplib::Response& res) {
  auto user = require_user(app, req);
  auto name = list_name(json_body(req));
  app.db.prepare("INSERT INTO reading_lists (user_id, name, is_default, created_at)"
                 " VALUES (?1, ?2, 0, ?3)")
      .bind(1, user).bind(2, name).bind(3, iso_time(now_ms())).run();
  send_json(res, {{"list", owned_list(app, user, app.db.last_insert_id())}}, 201);
}

void answer_rename_list(App& app, const httplib::Request& req, httplib::Response& res) {
  auto user = require_user(app, req);
  auto list = owned_list(app, user, path_id(req, 1, "list"));
  if (list["is_default"]) throw HttpError{400, "The default list cannot be renamed"};
  auto name = list_name(json_body(req));
  app.db.prepare("UPDATE reading_lists SET name = ?1 WHERE list_id = ?2")
      .bind(1, name).bind(2, list["list_id"].get<std::int64_t>()).run();
  send_json(res, {{"list", owned_list(app, user, list["list_id"])}});
}

void answer_delete_list(App& app, const httplib::Request& req, httplib::Response& res) {
  auto user = require_user(app, req);
  auto list = owned_list(app, user, path_id(req, 1, "list"));
  if (list["is_default"]) throw HttpError{400, "The default list cannot be deleted"};
  app.db.prepare("DELETE FROM reading_lists WHERE list_id = ?1")
      .bind(1, list["list_id"].get<std::int64_t>()).run();
  send_json(res, {{"success", true}});
}

void answer_list_items(App& app, const httplib::Request& req, httplib::Response& res) {
  auto user = require_user(app, req);
  auto list = owned_list(app, user, path_id(req, 1, "list"));
  json works = json::array();
  auto st = app.db.prepare(std::string(kWorkSelect) +
                           " JOIN reading_list_items i ON i.work_id = w.work_id"
                           " WHERE i.list_id = ?1 ORDER BY i.added_at DESC, w.work_id");
  st.bind(1, list["list_id"].get<std::int64_t>());
  while (st.step()) works.push_back(work_row_json(st, app.base_url));
  send_json(res, {{"list", list}, {"works", works}, {"total", works.size()}});
}

void answer_add_item(App& app, const httplib::Request& req, httplib::Response& res) {
  auto user = require_user(app, req);
  auto list = owned_list(app, user, path_id(req, 1, "list"));
  auto work_id = body_int(json_body(req), "work_id");
  if (!work_id || *work_id <= 0) throw HttpError{400, "Field 'work_id' is required"};
  require_work(app, *work_id);
  add_item(app, list["list_id"], *work_id);
  send_json(res, {{"success", true}, {"list", owned_list(app, user, list["list_id"])}});
}

void answer_remove_item(App& app, const httplib::Request& req, httplib::Response& res) {
  auto user = require_user(app, req);
  auto list = owned_list(app, user, path_id(req, 1, "list"));
  app.db.prepare("DELETE FROM reading_list_items WHERE list_id = ?1 AND work_id = ?2")
      .bind(1, list["list_id"].get<std::int64_t>()).bind(2, path_id(req, 2, "work")).run();
  send_json(res, {{"success", true}});
}

void answer_toggle_read_later(App& app, const httplib::Request& req, httplib::Response& res) {
  auto user = require_user(app, req);
  auto work_id = path_id(req, 1, "work");
  auto list = default_list_id(app.db, user);
  app.db.prepare("DELETE FROM reading_list_items WHERE list_id = ?1 AND work_id = ?2")
      .bind(1, list).bind(2, work_id).run();
  bool saved = app.db.changes() == 0;
  if (saved) {
    require_work(app, work_id);
    add_item(app, list, work_id);
  }
  send_json(res, {{"saved", saved}, {"work_id", work_id}});
}

// The page asks about every work its list has loaded, however long it grew:
// the saved ids are read once and each asked id is looked up in memory.
void answer_read_later_status(App& app, const httplib::Request& req, httplib::Response& res) {
  auto user = require_user(app, req);
  auto body = json_body(req);
  auto ids = body.find("work_ids");
  if (ids == body.end() || !ids->is_array()) throw HttpError{400, "Field 'work_ids' must be a list"};
  std::unordered_set<std::int64_t> saved_in_list;
  auto st = app.db.prepare("SELECT work_id FROM reading_list_items WHERE list_id = ?1");
  st.bind(1, default_list_id(app.db, user));
  while (st.step()) saved_in_list.insert(st.int64(0));
  json saved_ids = json::array();
  json saved = json::object();
  for (auto& v : *ids) {
    std::optional<std::int64_t> id;
    if (v.is_number_integer()) id = v.get<std::int64_t>();
    else if (v.is_string()) id = parse_int(v.get<std::string>());
    if (!id || *id <= 0) throw HttpError{400, "Field 'work_ids' must hold work ids"};
    bool is_saved = saved_in_list.count(*id) > 0;
    saved[std::to_string(*id)] = is_saved;
    if (is_saved) saved_ids.push_back(std::to_string(*id));
  }
  send_json(res, {{"saved_work_ids", saved_ids}, {"saved", saved}});
}

void answer_get_session(App& app, const httplib::Request& req, httplib::Response& res) {
  auto user = require_user(app, req);
  auto st = app.db.prepare("SELECT payload, updated_at FROM session_snapshots WHERE user_id = ?1");
  st.bind(1, user);
  if (!st.step()) return send_json(res, {{"payload", nullptr}, {"updated_at", 0}});
  send_json(res, {{"payload", json::parse(st.text(0))}, {"updated_at", st.int64(1)}});
}

void answer_put_session(App& app, const httplib::Request& req, httplib::Response& res) {
  auto user = require_user(app, req);
  auto body = json_body(req);
  auto payload = body.find("payload");
  if (payload == body.end() || !payload->is_object())
    throw HttpError{400, "Field 'payload' must be an object"};
  auto updated = body.find("updated_at");
  // Milliseconds since the epoch; anything outside a sane range is refused
  // rather than converted with undefined results.
  if (updated == body.end() || !updated->is_number() || updated->get<double>() < 0 ||
      updated->get<double>() > 1e15)
    throw HttpError{400, "Field 'updated_at' must be a time in milliseconds"};
  auto text = payload->dump();
  if (text.size() > 512 * 1024) throw HttpError{413, "Session payload is too large"};
  app.db.prepare("INSERT INTO session_snapshots (user_id, payload, updated_at) VALUES (?1, ?2, ?3)"
                 " ON CONFLICT (user_id) DO UPDATE SET payload = excluded.payload,"
                 " updated_at = excluded.updated_at")
      .bind(1, user).bind(2, text).bind(3, updated->get<std::int64_t>()).run();
  send_json(res, {{"payload", *payload}, {"updated_at", updated->get<std::int64_t>()}});
}

}  // namespace

void register_list_routes(App& app) {
  auto route = [&app](Method m, const char* pattern,
                      void (*fn)(App&, const httplib::Request&, httplib::Response&)) {
    add_route(app, m, pattern, [&app, fn](auto& req, auto& res) { fn(app, req, res); });
  };
  // The read-later paths come first: "read-later" is not a list id.
  route(Method::Post, R"(/api/lists/read-later/([^/]+)/toggle)", answer_toggle_read_later);
  route(Method::Post, "/api/lists/read-later/status", answer_read_later_status);
  route(Method::Get, "/api/lists", answer_lists);
  route(Method::Post, "/api/lists", answer_create_list);
  route(Method::Get, R"(/api/lists/([^/]+))", [](App& a, const httplib::Request& req,
                                                 httplib::Response& res) {
    send_json(res, {{"list", owned_list(a, require_user(a, req), path_id(req, 1, "list"))}});
  });
  route(Method::Put, R"(/api/lists/([^/]+))", answer_rename_list);
  route(Method::Patch, R"(/api/lists/([^/]+))", answer_rename_list);
  route(Method::Delete, R"(/api/lists/([^/]+))", answer_delete_list);
  route(Method::Get, R"(/api/lists/([^/]+)/items)", answer_list_items);
  route(Method::Post, R"(/api/lists/([^/]+)/items)", answer_add_item);
  route(Method::Delete, R"(/api/lists/([^/]+)/items/([^/]+))", answer_remove_item);
  route(Method::Get, "/api/session", answer_get_session);
  route(Method::Put, "/api/session", answer_put_session);
}

}  // namespace safhar
