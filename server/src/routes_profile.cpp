// Profile edits, public author profiles and account deletion.
#include "accounts.h"
#include "normalize_search_text.h"
#include "routes.h"

namespace safhar {
namespace {

std::string trimmed(const std::string& s) {
  auto first = s.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return "";
  return s.substr(first, s.find_last_not_of(" \t\r\n") - first + 1);
}

void answer_update_profile(App& app, const httplib::Request& req, httplib::Response& res) {
  auto user = require_user(app, req);
  auto body = json_body(req);
  auto refuse = [&](const std::string& message) {
    send_json(res, {{"success", false}, {"error", message}}, 400);
  };
  auto name = body_string(body, "display_name");
  if (!name || trimmed(*name).empty()) return refuse("Display name is required");
  if (decode_utf8(trimmed(*name)).size() > 100) return refuse("Display name is too long");
  auto bio = body_string(body, "bio");
  if (bio && decode_utf8(*bio).size() > 500) return refuse("Bio is too long");
  app.db.prepare("UPDATE users SET display_name = ?1, bio = ?2 WHERE user_id = ?3")
      .bind(1, trimmed(*name)).bind(2, bio).bind(3, user).run();
  send_json(res, {{"success", true}, {"user", user_json(app.db, user)}});
}

void answer_public_profile(App& app, const httplib::Request& req, httplib::Response& res) {
  auto st = app.db.prepare("SELECT user_id, display_name, bio FROM users WHERE user_id = ?1");
  st.bind(1, path_id(req, 1, "user"));
  if (!st.step()) throw HttpError{404, "Author not found"};
  send_json(res, {{"user_id", st.int64(0)},
                  {"display_name", st.text(1)},
                  {"bio", st.is_null(2) ? json(nullptr) : json(st.text(2))}});
}

std::int64_t count(App& app, const char* sql, std::int64_t user) {
  auto st = app.db.prepare(sql);
  st.bind(1, user);
  return st.step() ? st.int64(0) : 0;
}

json deletion_summary(App& app, std::int64_t user) {
  std::int64_t in_progress = 0;
  auto st = app.db.prepare("SELECT payload FROM session_snapshots WHERE user_id = ?1");
  st.bind(1, user);
  if (st.step()) {
    auto payload = json::parse(st.text(0), nullptr, false);
    if (payload.is_object() && payload.contains("tabs") && payload["tabs"].is_array())
      in_progress = static_cast<std::int64_t>(payload["tabs"].size());
  }
  return {
      {"reading_lists", count(app, "SELECT count(*) FROM reading_lists WHERE user_id = ?1", user)},
      {"saved_books", count(app,
                            "SELECT count(*) FROM reading_list_items i JOIN reading_lists l"
                            " ON l.list_id = i.list_id WHERE l.user_id = ?1",
                            user)},
      {"in_progress_books", in_progress},
      {"unpublished_articles",
       count(app, "SELECT count(*) FROM articles WHERE user_id = ?1 AND status <> 'published'",
             user)},
      {"published_articles",
       count(app, "SELECT count(*) FROM articles WHERE user_id = ?1 AND status = 'published'",
             user)}};
}

void answer_delete_account(App& app, const httplib::Request& req, httplib::Response& res) {
  auto user = require_user(app, req);
  auto body = json_body(req);
  auto confirm = trimmed(body_string(body, "confirm_text").value_or(""));
  for (auto& c : confirm) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (confirm != "DELETE") throw HttpError{400, "Type DELETE to confirm"};
  auto action = body_string(body, "articles_action");
  auto published = deletion_summary(app, user)["published_articles"].get<std::int64_t>();
  if (published > 0 && action != "keep" && action != "delete")
    throw HttpError{400, "Please choose what happens to your published articles"};
  Transaction tx(app.db);
  if (published > 0 && action == "keep") {
    // Kept articles stay under the writer's name, without the account behind it.
    app.db.prepare("UPDATE articles SET author_name = (SELECT display_name FROM users"
                   " WHERE user_id = ?1), user_id = NULL WHERE user_id = ?1 AND"
                   " status = 'published'")
        .bind(1, user).run();
  }
  app.db.prepare("DELETE FROM articles WHERE user_id = ?1").bind(1, user).run();
  app.db.prepare("DELETE FROM users WHERE user_id = ?1").bind(1, user).run();
  tx.commit();
  send_json(res, {{"success", true}});
}

}  // namespace

void register_profile_routes(App& app) {
  add_route(app, Method::Put, "/api/users/profile",
            [&app](auto& req, auto& res) { answer_update_profile(app, req, res); });
  add_route(app, Method::Get, R"(/api/users/([0-9]+)/profile)",
            [&app](auto& req, auto& res) { answer_public_profile(app, req, res); });
  add_route(app, Method::Get, "/api/users/me/deletion-summary", [&app](auto& req, auto& res) {
    send_json(res, deletion_summary(app, require_user(app, req)));
  });
  add_route(app, Method::Post, "/api/users/me/delete",
            [&app](auto& req, auto& res) { answer_delete_account(app, req, res); });
}

}  // namespace safhar
