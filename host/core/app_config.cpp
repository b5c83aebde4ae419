/*
 * Builds the application's configuration from two compile-time origin options, passing both
 * through one normaliser so that they are stored in the same form.
 */
#include "app_config.h"

#include <algorithm>
#include <cctype>

#ifndef SAFHAR_SERVER_ORIGIN
#define SAFHAR_SERVER_ORIGIN "http://127.0.0.1:8787"
#endif
#ifndef SAFHAR_CDN_ORIGIN
// With only the server option set, both origins come out equal.
#define SAFHAR_CDN_ORIGIN SAFHAR_SERVER_ORIGIN
#endif

namespace safhar {

std::string normalise_origin(const std::string& value) {
  std::string v = value;
  while (!v.empty() && v.back() == '/') v.pop_back();
  auto sep = v.find("://");
  if (sep == std::string::npos) return "";
  std::string scheme = v.substr(0, sep);
  std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return std::tolower(c); });
  if (scheme != "http" && scheme != "https") return "";
  std::string rest = v.substr(sep + 3);
  if (rest.empty() || rest.find_first_of("/?#@\\ ") != std::string::npos) return "";
  std::transform(rest.begin(), rest.end(), rest.begin(), [](unsigned char c) { return std::tolower(c); });
  return scheme + "://" + rest;
}

AppConfig build_app_config() {
  AppConfig config;
  config.server_origin = normalise_origin(SAFHAR_SERVER_ORIGIN);
  config.cdn_origin = normalise_origin(SAFHAR_CDN_ORIGIN);
  return config;
}

}  // namespace safhar
