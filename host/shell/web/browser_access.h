// Who may use the browser mode's bridge: whoever holds the launch token that
// the process prints when it starts (only the person who started it sees
// that line). The first request carrying the token receives a session
// cookie (HttpOnly, SameSite=Strict) and is sent on to the same address
// without the token; documents carrying the bridge and its key, and the
// command channel itself, answer only requests with that cookie. Another
// account on the machine can reach the port, but not the token or the cookie.
#pragma once
#include <optional>
#include <string>

namespace safhar {

class BrowserAccess {
 public:
  // A fresh launch token and session secret for a server on `port` (the
  // cookie's name carries the port: cookies are shared between the ports
  // of one host).
  explicit BrowserAccess(int port);
  // For tests: fixed secrets.
  BrowserAccess(int port, std::string launch_token, std::string session_secret);

  // The address to print at start: `origin` + "/?token=…".
  std::string launch_address(const std::string& origin) const;

  // When the request target's query names this run's token: the same target
  // without the token parameter. nullopt when it carries no token or a wrong one.
  std::optional<std::string> redeem(const std::string& target) const;
  // Whether the target's query carries a token parameter at all.
  static bool carries_token(const std::string& target);

  // The Set-Cookie value that hands out the session.
  std::string session_cookie() const;
  // Whether a Cookie header holds this run's session.
  bool holds_session(const std::string& cookie_header) const;

  // The document shown to a browser without the session.
  std::string explanation_page(const std::string& origin) const;

 private:
  std::string cookie_name_;
  std::string launch_token_;
  std::string session_secret_;
};

}  // namespace safhar
