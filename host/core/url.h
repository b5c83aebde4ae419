// Strict parsing of absolute URLs (RFC 3986, through uriparser) for the places
// where an address from the page decides what the host does.
#pragma once
#include <optional>
#include <string>

namespace safhar {

struct ParsedUrl {
  std::string scheme;    // lower case
  std::string userinfo;
  bool has_userinfo = false;  // "http://@host" has an empty one, which still counts
  std::string host;      // lower case
  std::string port;      // as written, may be empty
  std::string path;      // still percent-encoded
  std::string query;
  std::string fragment;
  bool has_authority = false;
  std::string serialised;  // the normalised form

  // The port, or the scheme's default (80/443) when none is written.
  std::string effective_port() const;
};

std::optional<ParsedUrl> parse_absolute_url(const std::string& text);

}  // namespace safhar
