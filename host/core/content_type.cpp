/*
 * Picks a content type from the text after a path's last dot, compared without regard to ASCII
 * case; the path is treated purely as text and no file is opened.
 */
#include "content_type.h"

#include <array>
#include <utility>

namespace safhar {

static std::string_view extension_of(std::string_view path) {
  auto slash = path.rfind('/');
  auto dot = path.rfind('.');
  // A dot before the last slash belongs to a directory: "v1.2/readme" has no extension, while
  // "v1.2/a.js" gives "js".
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return {};
  return path.substr(dot + 1);
}

static bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // Only the left side is lowered ('A' 65 + 32 = 97), so the right side, and thus each extension
    // in kTypes, must be lower case.
    char x = a[i] >= 'A' && a[i] <= 'Z' ? char(a[i] + 32) : a[i];
    if (x != b[i]) return false;
  }
  return true;
}

std::string_view content_type_for(std::string_view path) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 14> kTypes{{
      {"html", "text/html; charset=utf-8"},
      {"js", "text/javascript; charset=utf-8"},
      {"mjs", "text/javascript; charset=utf-8"},
      {"css", "text/css; charset=utf-8"},
      {"json", "application/json; charset=utf-8"},
      {"png", "image/png"},
      {"ico", "image/x-icon"},
      {"svg", "image/svg+xml"},
      {"woff2", "font/woff2"},
      {"ttf", "font/ttf"},
      {"txt", "text/plain; charset=utf-8"},
      {"md", "text/plain; charset=utf-8"},
      {"webmanifest", "application/manifest+json"},
      {"wasm", "application/wasm"},
  }};
  std::string_view ext = extension_of(path);
  for (const auto& [e, type] : kTypes)
    if (iequals(ext, e)) return type;
  // Unknown and empty extensions end here, since the table has no empty entry.
  return "application/octet-stream";
}

bool is_html(std::string_view path) { return iequals(extension_of(path), "html"); }

}  // namespace safhar
