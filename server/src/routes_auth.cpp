// Sign-in: the desktop stand-in for the provider's pages in the system
// browser, one-time codes, token refresh with rotation, logout.
#include <map>

#include "accounts.h"
#include "routes.h"
#include "tokens.h"

namespace safhar {
namespace {

// Works in one pass over the input, so the ampersand of an entity just written is not escaped
// again: a&<b becomes a&amp;&lt;b. Both quote characters are covered, so the result fits inside
// quoted attributes as well as in text.
std::string html_escape(const std::string& s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

// Each sign-in page carries a one-time form token, so that another web page
// cannot post the form and sign the application into an account it chose.
class SignInForms {
 public:
  // Only the token's hash is kept, with its expiry in milliseconds; the plain token exists just in
  // the page. Expired entries are swept on each call, since a page that is never submitted would
  // otherwise stay in the map.
  std::string issue(int ttl_s) {
    auto now = now_ms();
    // erase() returns the next valid iterator, so the loop must not advance a second time after
    // removing an entry.
    for (auto it = pending_.begin(); it != pending_.end();)
      it = it->second <= now ? pending_.erase(it) : std::next(it);
    auto token = random_token();
    // With 10,000 live entries the new token is returned but not remembered, so consume() will
    // later refuse it. The lifetime is widened to 64 bits before the multiplication so that it
    // cannot overflow an int.
    if (pending_.size() < 10'000) pending_[sha256_hex(token)] = now + std::int64_t{ttl_s} * 1000;
    return token;
  }
  // The entry is removed whether it is fresh or stale, so a token is accepted at most once. False
  // covers unknown, used and expired tokens alike.
  bool consume(const std::string& token) {
    auto it = pending_.find(sha256_hex(token));
    if (it == pending_.end()) return false;
    bool fresh = it->second > now_ms();
    pending_.erase(it);
    return fresh;
  }

 private:
  std::map<std::string, std::int64_t> pending_;
};

// The query is put into the address without encoding, so callers pass it in its final form. The
// body repeats the target as a link for a browser that does not follow the redirect to the
// application's own scheme.
void redirect_to_app(httplib::Response& res, const std::string& query) {
  auto target = "safhar://auth?" + query;
  res.status = 302;
  res.set_header("Location", target);
  res.set_header("Cache-Control", "no-store");
  res.set_content("<!doctype html><meta charset=utf-8><title>Safhar Library</title>"
                  "<p>Returning to Safhar Library… <a href=\"" + html_escape(target) +
                      "\">Open the application</a></p>",
                  "text/html; charset=utf-8");
}

void answer_sign_in_page(App& app, SignInForms& forms, const httplib::Request& req,
                         httplib::Response& res) {
  if (req.get_param_value("client") != "desktop")
    throw HttpError{400, "Only the desktop sign-in is offered by this server"};
  // One token is shared by the three forms of the page, so submitting any of them uses it up for
  // the others. It lives twice as long as a sign-in code: with a code lifetime of 60 seconds the
  // form stays good for 120.
  auto form_token = "<input type=\"hidden\" name=\"form_token\" value=\"" +
                    forms.issue(app.opts.sign_in_code_ttl_s * 2) + "\">";
  std::string users;
  // Only the 20 lowest user ids get a button; other accounts are reached by typing their address
  // in the second form.
  auto st = app.db.prepare("SELECT email, display_name FROM users ORDER BY user_id LIMIT 20");
  while (st.step()) {
    // Addresses and names were typed by visitors in answer_sign_in_choice(), so both are escaped
    // before they go into the markup.
    users += "<button name=\"email\" value=\"" + html_escape(st.text(0)) + "\">" +
             html_escape(st.text(1)) + " <small>" + html_escape(st.text(0)) + "</small></button>";
  }
  std::string page = R"(<!doctype html>
<html lang="en"><head><meta charset="utf-8"><title>Sign in — Safhar Library</title>
<meta name="viewport" content="width=device-width, initial-scale=1">
<style>
body{font-family:system-ui,sans-serif;max-width:28rem;margin:3rem auto;padding:0 1rem;color:#1f2937}
h1{font-size:1.4rem}form{display:grid;gap:.5rem;margin:1rem 0}
button{padding:.6rem;border:1px solid #cbd5e1;border-radius:.4rem;background:#f8fafc;cursor:pointer;text-align:start}
button.primary{background:#0f766e;color:#fff;border-color:#0f766e;text-align:center}
input{padding:.5rem;border:1px solid #cbd5e1;border-radius:.4rem}small{color:#64748b}
</style></head><body>
<h1>Sign in to Safhar Library</h1>
<p>Demo sign-in: choose an account, or type one to create it.</p>
<form method="post" action="/api/auth/google/desktop">)" +
                     form_token + users + R"(</form>
<form method="post" action="/api/auth/google/desktop">)" + form_token + R"(
<input name="email" type="email" placeholder="you@example.org" required maxlength="200">
<input name="display_name" placeholder="Display name" maxlength="100">
<button class="primary" type="submit">Continue</button>
</form>
<form method="post" action="/api/auth/google/desktop">)" + form_token +
                     R"(<button name="cancel" value="1">Cancel</button></form>
</body></html>)";
  // A stored copy of the page would carry a form token that may already be spent.
  res.set_header("Cache-Control", "no-store");
  res.set_content(page, "text/html; charset=utf-8");
}

void answer_sign_in_choice(App& app, SignInForms& forms, const httplib::Request& req,
                           httplib::Response& res) {
  // This comes before the cancel check, so cancelling needs a valid token too and spends it.
  if (!forms.consume(req.get_param_value("form_token")))
    throw HttpError{400, "This sign-in page has expired; open it again from the application"};
  if (req.has_param("cancel")) return redirect_to_app(res, "error=access_denied");
  auto email = req.get_param_value("email");
  auto name = req.get_param_value("display_name");
  // A light check of shape, not of existence: a@b passes, while @b and a@ fail. From here on a bad
  // address is reported to the application through the redirect rather than as an HTTP error.
  auto at = email.find('@');
  if (email.size() > 200 || at == std::string::npos || at == 0 || at + 1 == email.size() ||
      email.find_first_of(" <>\"'\r\n\t") != std::string::npos)
    return redirect_to_app(res, "error=invalid_email");
  if (name.size() > 100) name.resize(100);
  if (name.empty()) name = email.substr(0, at);
  auto user = ensure_user(app.db, email, name);
  // The plain code leaves only in the redirect. The table holds its hash, which answer_exchange()
  // computes again from the code it receives.
  auto code = random_token();
  app.db.prepare("INSERT INTO sign_in_codes (code_hash, user_id, expires_at) VALUES (?1, ?2, ?3)")
      .bind(1, sha256_hex(code)).bind(2, user)
      .bind(3, now_ms() + std::int64_t{app.opts.sign_in_code_ttl_s} * 1000).run();
  redirect_to_app(res, "code=" + code);
}

// Deleting with RETURNING finds the code and spends it in one statement, so the same code cannot
// be exchanged twice. The transaction ties that deletion to the tokens issued for it.
void answer_exchange(App& app, const httplib::Request& req, httplib::Response& res) {
  auto code = body_string(json_body(req), "code");
  if (!code || code->empty()) throw HttpError{400, "Field 'code' is required"};
  Transaction tx(app.db);
  auto st = app.db.prepare(
      "DELETE FROM sign_in_codes WHERE code_hash = ?1 RETURNING user_id, expires_at");
  st.bind(1, sha256_hex(*code));
  // 400, not 401: the page reads 401 as an expired access token and would
  // try a refresh first. A spent code needs a new sign-in instead.
  if (!st.step()) throw HttpError{400, "Invalid or already used sign-in code"};
  auto user = st.int64(0);
  auto expires = st.int64(1);
  // The values are read first, because the reset ends the row. The reset must precede the commit:
  // SQLite refuses to commit while a writing statement is still in progress.
  st.reset();
  // A code is already expired at the exact millisecond of its expiry. Committing before the throw
  // makes the removal of the stale row last.
  if (expires <= now_ms()) {
    tx.commit();
    throw HttpError{400, "Sign-in code expired; please sign in again"};
  }
  auto answer = issue_tokens(app, user);
  tx.commit();
  // Sent only after the commit, so the client is not handed tokens that were never stored.
  send_json(res, answer);
}

// Follows the same steps as answer_exchange(), but a missing, unknown or expired token gives 401
// here. The old token is gone after a success, so the client must go on with what this answer
// contains.
void answer_refresh(App& app, const httplib::Request& req, httplib::Response& res) {
  auto token = body_string(json_body(req), "refresh_token");
  if (!token || token->empty()) throw HttpError{401, "Refresh token required"};
  Transaction tx(app.db);
  // Rotation: the presented token is consumed whether or not it is still valid.
  auto st = app.db.prepare(
      "DELETE FROM refresh_tokens WHERE token_hash = ?1 RETURNING user_id, expires_at");
  st.bind(1, sha256_hex(*token));
  if (!st.step()) throw HttpError{401, "Invalid refresh token"};
  auto user = st.int64(0);
  auto expires = st.int64(1);
  st.reset();
  if (expires <= now_ms()) {
    // Without this commit the throw would leave the expired token's deletion uncommitted.
    tx.commit();
    throw HttpError{401, "Refresh token expired"};
  }
  auto answer = issue_tokens(app, user);
  tx.commit();
  send_json(res, answer);
}

void answer_logout(App& app, const httplib::Request& req, httplib::Response& res) {
  // An empty body counts as an empty object, so a client that sends only its access token can
  // still sign out.
  json body = req.body.empty() ? json::object() : json_body(req);
  // The two tokens are removed independently, and either may be absent. Deleting a hash that is
  // not in the table changes nothing and is no error, so repeating a logout succeeds too.
  if (auto token = body_string(body, "refresh_token"); token && !token->empty()) {
    app.db.prepare("DELETE FROM refresh_tokens WHERE token_hash = ?1")
        .bind(1, sha256_hex(*token)).run();
  }
  // Signing out succeeds whatever state the access token is in.
  if (auto token = bearer_token(req); !token.empty()) {
    app.db.prepare("DELETE FROM access_tokens WHERE token_hash = ?1")
        .bind(1, sha256_hex(token)).run();
  }
  send_json(res, {{"success", true}});
}

}  // namespace

void register_auth_routes(App& app) {
  add_route(app, Method::Get, "/api/auth/config", [](auto&, auto& res) {
    send_json(res, {{"googleEnabled", true}, {"appleEnabled", false}});
  });
  // The page handler and the form handler share this one object, otherwise a token issued by the
  // first would be unknown to the second. It lives in memory, so a restart voids pages that are
  // still open.
  auto forms = std::make_shared<SignInForms>();
  add_route(app, Method::Get, "/api/auth/google", [&app, forms](auto& req, auto& res) {
    answer_sign_in_page(app, *forms, req, res);
  });
  // This path is also written into the action of each form in answer_sign_in_page(); the two must
  // change together.
  add_route(app, Method::Post, "/api/auth/google/desktop", [&app, forms](auto& req, auto& res) {
    answer_sign_in_choice(app, *forms, req, res);
  });
  add_route(app, Method::Post, "/api/auth/desktop/exchange",
            [&app](auto& req, auto& res) { answer_exchange(app, req, res); });
  add_route(app, Method::Post, "/api/auth/refresh",
            [&app](auto& req, auto& res) { answer_refresh(app, req, res); });
  add_route(app, Method::Get, "/api/users/me", [&app](auto& req, auto& res) {
    send_json(res, {{"user", user_json(app.db, require_user(app, req))}});
  });
  add_route(app, Method::Post, "/api/users/logout",
            [&app](auto& req, auto& res) { answer_logout(app, req, res); });
}

}  // namespace safhar
