#include "opener_policy.h"

#include <algorithm>
#include <cctype>

#include "url.h"

namespace safhar {

static bool path_is_plain(const std::string& path) {
  // Encoded separators or dots could make a browser or server see another path
  // than the one checked here.
  std::string lower = path;
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  for (const char* bad : {"%2f", "%5c", "%2e", "%00"})
    if (lower.find(bad) != std::string::npos) return false;
  std::size_t start = 0;
  while (start < path.size()) {
    std::size_t end = path.find('/', start + 1);
    if (end == std::string::npos) end = path.size();
    std::string seg = path.substr(start + 1, end - start - 1);
    if (seg == "." || seg == "..") return false;
    start = end;
  }
  return true;
}

bool opener_allows(const AppConfig& config, const std::string& url) {
  auto server = parse_absolute_url(config.server_origin);
  auto target = parse_absolute_url(url);
  if (!server || !target) return false;
  if (!target->has_authority || target->has_userinfo) return false;
  if (target->scheme != server->scheme || target->host != server->host) return false;
  if (target->effective_port() != server->effective_port()) return false;
  if (!path_is_plain(target->path)) return false;
  const std::string& p = target->path;
  if (p.rfind("/api/auth/", 0) == 0) return true;
  // Download pages live under the first segment "download" or "downloads":
  // "/download", "/download/…", "/downloads/…"; never "/downloads-evil".
  for (const std::string prefix : {"/download", "/downloads"})
    if (p == prefix || p.rfind(prefix + "/", 0) == 0) return true;
  return false;
}

}  // namespace safhar
