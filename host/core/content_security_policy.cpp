/*
 * Builds the policy text in one pass: the configured origins extend the connect and image source
 * lists, which then join the fixed directives in a single string.
 */
#include "content_security_policy.h"

#include <map>
#include <vector>

namespace safhar {

std::string content_security_policy(const AppConfig& config, const std::string& channel_origin) {
  std::vector<std::string> connect{"'self'", "blob:", "ipc:", channel_origin};
  if (!config.server_origin.empty()) connect.push_back(config.server_origin);
  // Empty origins are left out, and a CDN origin equal to the server origin is listed once.
  if (!config.cdn_origin.empty() && config.cdn_origin != config.server_origin) connect.push_back(config.cdn_origin);

  // Images may come from any https address; a development build whose library
  // server runs on plain-http loopback must also allow that origin.
  std::vector<std::string> images{"'self'", "data:", "blob:", "https:"};
  for (const auto* origin : {&config.server_origin, &config.cdn_origin})
    if (origin->rfind("http://", 0) == 0 && (images.size() == 4 || images.back() != *origin)) images.push_back(*origin);

  // The map iterates in name order, so the same configuration yields the same text, starting
  // "base-uri 'self'; child-src 'self' blob:".
  const std::map<std::string, std::vector<std::string>> directives{
      {"base-uri", {"'self'"}},
      {"child-src", {"'self'", "blob:"}},
      {"connect-src", connect},
      {"default-src", {"'self'"}},
      {"font-src", {"'self'", "data:"}},
      {"frame-src", {"'self'", "blob:"}},
      {"img-src", images},
      {"object-src", {"'none'"}},
      {"script-src", {"'self'", "'unsafe-inline'", "blob:"}},
      {"style-src", {"'self'", "'unsafe-inline'"}},
      {"worker-src", {"'self'", "blob:"}},
  };
  std::string out;
  for (const auto& [name, sources] : directives) {
    if (!out.empty()) out += "; ";
    out += name;
    for (const auto& s : sources) out += " " + s;
  }
  return out;
}

}  // namespace safhar
