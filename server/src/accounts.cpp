/*
 * Finds or creates users and their default reading list, and issues the token pair that a sign-in
 * answers with. Creating a user also creates the list, and issuing tokens ends by embedding the
 * user's JSON. New ids are read from the shared connection right after each insert, so no other
 * insert may come between.
 */
#include "accounts.h"

#include "tokens.h"

namespace safhar {

// Creates the list on first need, so a user without one gets it here and later calls return the
// same id.
std::int64_t default_list_id(Database& db, std::int64_t user_id) {
  auto st = db.prepare("SELECT list_id FROM reading_lists WHERE user_id = ?1 AND is_default = 1");
  st.bind(1, user_id);
  if (st.step()) return st.int64(0);
  auto ins = db.prepare(
      "INSERT INTO reading_lists (user_id, name, is_default, created_at)"
      " VALUES (?1, 'Read later', 1, ?2)");
  ins.bind(1, user_id).bind(2, iso_time(now_ms())).run();
  return db.last_insert_id();
}

// For a known e-mail the display name is ignored and the stored one stays. The address is looked
// up as given, with no change of case or spacing here.
std::int64_t ensure_user(Database& db, const std::string& email, const std::string& display_name) {
  auto st = db.prepare("SELECT user_id FROM users WHERE email = ?1");
  st.bind(1, email);
  if (st.step()) return st.int64(0);
  auto ins = db.prepare("INSERT INTO users (email, display_name, created_at) VALUES (?1, ?2, ?3)");
  ins.bind(1, email).bind(2, display_name).bind(3, iso_time(now_ms())).run();
  // Saved before the list is made, because that insert replaces the connection's last id.
  auto id = db.last_insert_id();
  default_list_id(db, id);
  return id;
}

json user_json(Database& db, std::int64_t user_id) {
  auto st = db.prepare(
      "SELECT user_id, email, display_name, bio, created_at FROM users WHERE user_id = ?1");
  st.bind(1, user_id);
  if (!st.step()) throw HttpError{401, "Account not found"};
  // The same number goes out under both keys. A NULL bio becomes JSON null, which keeps it apart
  // from an empty one.
  return {{"user_id", st.int64(0)},
          {"id", st.int64(0)},
          {"email", st.text(1)},
          {"display_name", st.text(2)},
          {"bio", st.is_null(3) ? json(nullptr) : json(st.text(3))},
          {"created_at", st.text(4)}};
}

// The database gets only the hashes, so the plain tokens exist nowhere but in this answer.
json issue_tokens(App& app, std::int64_t user_id) {
  auto access = random_token();
  auto refresh = random_token();
  // Milliseconds, read once for both expiries and the sweep. Lifetimes are in seconds and widened
  // to 64 bits before multiplying: 30 days is 2,592,000 s, or 2,592,000,000 ms, too much for a
  // 32-bit int.
  auto now = now_ms();
  auto a = app.db.prepare(
      "INSERT INTO access_tokens (token_hash, user_id, expires_at) VALUES (?1, ?2, ?3)");
  a.bind(1, sha256_hex(access)).bind(2, user_id)
      .bind(3, now + std::int64_t{app.opts.access_token_ttl_s} * 1000).run();
  auto r = app.db.prepare(
      "INSERT INTO refresh_tokens (token_hash, user_id, expires_at) VALUES (?1, ?2, ?3)");
  r.bind(1, sha256_hex(refresh)).bind(2, user_id)
      .bind(3, now + std::int64_t{app.opts.refresh_token_ttl_s} * 1000).run();
  // Expired rows are dead weight; sweep them while we are here.
  app.db.prepare("DELETE FROM access_tokens WHERE expires_at <= ?1").bind(1, now).run();
  return {{"token", access},
          {"refresh_token", refresh},
          {"expires_in", app.opts.access_token_ttl_s},
          {"user", user_json(app.db, user_id)}};
}

}  // namespace safhar
