/*
 * Decides from a request's target or Cookie header whether a browser holds this run's secrets.
 * redeem checks the launch token and returns the address to go on to without it; session_cookie
 * supplies the pair that holds_session looks for in later requests. The methods only read the
 * secrets set at construction, and redeeming does not use the token up.
 */
#include "browser_access.h"

#include <vector>

#include "host_context.h"

namespace safhar {

namespace {

struct Target {
  std::string path;
  std::vector<std::string> params;  // "name=value" as written
};

// Cuts the fragment off first, so a question mark behind it does not start a query. Empty pieces
// are dropped and nothing is decoded: /a?x=1&&token=k#f gives the path /a and the parameters x=1
// and token=k.
Target split_target(const std::string& target) {
  Target out;
  const auto fragment = target.find('#');
  const std::string without_fragment = target.substr(0, fragment);
  const auto q = without_fragment.find('?');
  out.path = without_fragment.substr(0, q);
  if (q == std::string::npos) return out;
  const std::string query = without_fragment.substr(q + 1);
  std::size_t start = 0;
  while (start <= query.size()) {
    auto end = query.find('&', start);
    if (end == std::string::npos) end = query.size();
    if (end > start) out.params.push_back(query.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

bool is_token_param(const std::string& param) { return param == "token" || param.rfind("token=", 0) == 0; }

std::string trim(const std::string& s) {
  const auto first = s.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

}  // namespace

BrowserAccess::BrowserAccess(int port) : BrowserAccess(port, random_key(), random_key()) {}

BrowserAccess::BrowserAccess(int port, std::string launch_token, std::string session_secret)
    : cookie_name_("safhar_session_" + std::to_string(port)),
      launch_token_(std::move(launch_token)),
      session_secret_(std::move(session_secret)) {}

std::string BrowserAccess::launch_address(const std::string& origin) const {
  return origin + "/?token=" + launch_token_;
}

bool BrowserAccess::carries_token(const std::string& target) {
  for (const auto& p : split_target(target).params)
    if (is_token_param(p)) return true;
  return false;
}

// Keeps the other parameters in their order and spelling: with the token k, /b?x=1&token=k&y=2
// becomes /b?x=1&y=2.
std::optional<std::string> BrowserAccess::redeem(const std::string& target) const {
  Target parts = split_target(target);
  bool matched = false;
  std::string rest;
  for (const auto& p : parts.params) {
    if (is_token_param(p)) {
      // Every token parameter must be the right one.
      const std::string value = p.size() > 6 ? p.substr(6) : std::string();
      // Both a bare token and token= arrive here as an empty value and are compared like any
      // other.
      if (!secrets_equal(launch_token_, value)) return std::nullopt;
      matched = true;
      continue;
    }
    rest += (rest.empty() ? "?" : "&") + p;
  }
  if (!matched) return std::nullopt;
  return (parts.path.empty() ? std::string("/") : parts.path) + rest;
}

std::string BrowserAccess::session_cookie() const {
  return cookie_name_ + "=" + session_secret_ + "; Path=/; HttpOnly; SameSite=Strict";
}

bool BrowserAccess::holds_session(const std::string& cookie_header) const {
  std::size_t start = 0;
  // The loop goes on after a mismatch, so an outdated cookie of the same name earlier in the
  // header does not hide the right one.
  bool held = false;
  while (start <= cookie_header.size()) {
    auto end = cookie_header.find(';', start);
    if (end == std::string::npos) end = cookie_header.size();
    const std::string pair = trim(cookie_header.substr(start, end - start));
    // Only the first equals sign separates, so a value may contain more of them.
    const auto eq = pair.find('=');
    if (eq != std::string::npos && pair.substr(0, eq) == cookie_name_ &&
        secrets_equal(session_secret_, pair.substr(eq + 1)))
      held = true;
    start = end + 1;
  }
  return held;
}

std::string BrowserAccess::explanation_page(const std::string& origin) const {
  return "<!DOCTYPE html><html lang=\"en\"><head><meta charset=\"utf-8\"><title>Safhar Library</title></head>"
         "<body style=\"font-family:sans-serif;max-width:40em;margin:4em auto;line-height:1.5\">"
         "<h1>Safhar Library</h1>"
         "<p>This browser has not been let in yet. The browser mode serves the library only to the person who "
         "started it.</p>"
         "<p>Open the address that <code>safhar-library-web</code> printed when it started, the line "
         "<code>listening on " + origin + "/?token=&hellip;</code>, in this browser. It lets this browser in "
         "and brings you back here.</p></body></html>";
}

}  // namespace safhar
