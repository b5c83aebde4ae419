/*
 * Serves files embedded in the executable. The table indexes the generated records by key without
 * copying their bytes, and a request path is decoded, checked and then tried against the table
 * through a chain of fallbacks. The resolution carries a pointer to the asset found, whose body is
 * decompressed only when asset_body is called. Views and pointers handed out here stay tied to the
 * table and the embedded data behind it.
 */
#include "asset_table.h"

#include <brotli/decode.h>

namespace safhar {

AssetTable::AssetTable(const AssetRecord* records, std::size_t count) {
  by_key_.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    const AssetRecord& r = records[i];
    std::string_view stored(reinterpret_cast<const char*>(r.begin), static_cast<std::size_t>(r.end - r.begin));
    // The key and bytes are views, so the records' memory must outlive the table. If two records
    // share a key, emplace keeps the first.
    by_key_.emplace(std::string_view(r.key), Asset{r.key, stored, r.brotli, r.original_size});
  }
}

const Asset* AssetTable::find(std::string_view key) const {
  auto it = by_key_.find(key);
  return it == by_key_.end() ? nullptr : &it->second;
}

std::vector<std::string_view> AssetTable::keys() const {
  std::vector<std::string_view> out;
  out.reserve(by_key_.size());
  for (const auto& [key, _] : by_key_) out.push_back(key);
  return out;
}

std::optional<std::string> asset_body(const Asset& asset) {
  if (!asset.brotli) return std::string(asset.stored);
  std::string out(asset.original_size, '\0');
  // Passed in as the buffer's capacity and set by the decoder to the bytes produced. Data longer
  // than original_size fails to decode, and shorter data fails the comparison below.
  std::size_t decoded = out.size();
  auto rc = BrotliDecoderDecompress(asset.stored.size(), reinterpret_cast<const uint8_t*>(asset.stored.data()),
                                    &decoded, reinterpret_cast<uint8_t*>(out.data()));
  if (rc != BROTLI_DECODER_RESULT_SUCCESS || decoded != asset.original_size) return std::nullopt;
  return out;
}

static int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Decodes in a single pass: "%41" becomes 'A' (4 * 16 + 1 = 65), while "%252e" becomes "%2e" and
// is not decoded again.
std::optional<std::string> percent_decode_path(std::string_view path) {
  std::string out;
  out.reserve(path.size());
  for (std::size_t i = 0; i < path.size(); ++i) {
    char c = path[i];
    if (c == '%') {
      // Both hex digits must lie inside the path: in "/a%4" the sign is at 2 and the size is 4, so
      // the escape is cut short.
      if (i + 2 >= path.size()) return std::nullopt;
      int hi = hex_value(path[i + 1]), lo = hex_value(path[i + 2]);
      if (hi < 0 || lo < 0) return std::nullopt;
      c = static_cast<char>(hi * 16 + lo);
      i += 2;
    }
    if (c == '\0') return std::nullopt;
    out.push_back(c);
  }
  return out;
}

// Compares whole segments, so "/a/../b" matches but "/a..b" does not.
static bool has_dot_dot_segment(const std::string& path) {
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    if (path.compare(start, end - start, "..") == 0) return true;
    start = end + 1;
  }
  return false;
}

AssetResolution resolve_asset(const AssetTable& table, std::string_view request_path) {
  AssetResolution res;
  // The query is cut off before decoding, so an encoded "%3F" stays part of the path instead of
  // starting a query.
  std::string_view raw = request_path.substr(0, request_path.find_first_of("?#"));
  if (!raw.empty() && raw.back() == '/') raw.remove_suffix(1);
  auto decoded = percent_decode_path(raw);
  if (!decoded) {
    res.status = AssetResolution::Status::BadRequest;
    res.error = "malformed request path";
    return res;
  }
  std::string path = *decoded;
  if (path.empty() || path.front() != '/') path.insert(path.begin(), '/');
  // The checks below run on the decoded path, so "%2e%2e" is caught like "..".
  res.path = path;
  // Keys never contain "..", "\\" or empty segments: such a path is a probe, not a route.
  if (has_dot_dot_segment(path) || path.find('\\') != std::string::npos) {
    res.status = AssetResolution::Status::BadRequest;
    res.error = "request path may not contain '..' or '\\'";
    return res;
  }

  auto found = [&](const Asset* a) {
    res.asset = a;
    res.status = AssetResolution::Status::Found;
    return res;
  };
  if (path != "/")
    if (const Asset* a = table.find(path)) return found(a);
  // The root uses an empty base, so that appending "/index.html" does not give "//index.html".
  const std::string base = path == "/" ? "" : path;
  if (!base.empty()) {
    res.debug_log.push_back("Asset `" + path + "` not found; fallback to " + path + ".html");
    if (const Asset* a = table.find(base + ".html")) return found(a);
  }
  res.debug_log.push_back("Asset `" + path + "` not found; fallback to " + base + "/index.html");
  if (const Asset* a = table.find(base + "/index.html")) return found(a);
  res.debug_log.push_back("Asset `" + path + "` not found; fallback to index.html");
  // A missing file also ends here and is reported as Found with the shell document; NotFound needs
  // a table without "/index.html".
  if (const Asset* a = table.find("/index.html")) return found(a);
  res.status = AssetResolution::Status::NotFound;
  return res;
}

}  // namespace safhar
