/*
 * Parses an absolute URL with uriparser and copies its parts into owned strings, so that callers
 * can compare scheme, host and port directly. parse_absolute_url refuses unwanted characters
 * before parsing, requires a scheme, and finally writes the URI back out as text; a failure at any
 * of these steps gives nullopt.
 */
#include "url.h"

#include <uriparser/Uri.h>

#include <algorithm>
#include <cctype>

namespace safhar {

static std::string range(const UriTextRangeA& r) {
  if (!r.first || !r.afterLast) return {};
  return std::string(r.first, r.afterLast);
}

static std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

std::string ParsedUrl::effective_port() const {
  if (!port.empty()) return port;
  if (scheme == "http") return "80";
  if (scheme == "https") return "443";
  return {};
}

std::optional<ParsedUrl> parse_absolute_url(const std::string& text) {
  // Control characters, spaces and backslashes never appear in a URL we accept.
  for (unsigned char c : text)
    if (c <= 0x20 || c == 0x7f || c == '\\') return std::nullopt;

  UriUriA uri;
  const char* error_pos = nullptr;
  if (uriParseSingleUriA(&uri, text.c_str(), &error_pos) != URI_SUCCESS) return std::nullopt;
  struct Guard { UriUriA* u; ~Guard() { uriFreeUriMembersA(u); } } guard{&uri};

  ParsedUrl out;
  out.scheme = lower(range(uri.scheme));
  if (out.scheme.empty()) return std::nullopt;
  out.userinfo = range(uri.userInfo);
  out.has_userinfo = uri.userInfo.first != nullptr;
  out.host = lower(range(uri.hostText));
  out.port = range(uri.portText);
  out.has_authority = uri.hostText.first != nullptr;
  // Segments carry no slashes, so one is put before each: "/a//b" has the segments "a", "" and "b"
  // and comes back unchanged.
  for (UriPathSegmentA* seg = uri.pathHead; seg; seg = seg->next) out.path += "/" + range(seg->text);
  if (out.path.empty() && uri.absolutePath) out.path = "/";
  out.query = range(uri.query);
  out.fragment = range(uri.fragment);

  int chars = 0;
  if (uriToStringCharsRequiredA(&uri, &chars) != URI_SUCCESS) return std::nullopt;
  // chars leaves out the terminating zero that uriToStringA writes, hence one byte more here, cut
  // off again below.
  std::string serialised(static_cast<std::size_t>(chars) + 1, '\0');
  if (uriToStringA(serialised.data(), &uri, chars + 1, nullptr) != URI_SUCCESS) return std::nullopt;
  serialised.resize(static_cast<std::size_t>(chars));
  out.serialised = serialised;
  return out;
}

}  // namespace safhar
