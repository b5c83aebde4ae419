// The page's files, compiled into the executable and looked up by absolute
// path ("/index.html", "/vlereader/js/core.js").
#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace safhar {

// One embedded file as the generated index describes it.
struct AssetRecord {
  const char* key;
  const unsigned char* begin;
  const unsigned char* end;
  bool brotli;             // false for files that do not shrink (WOFF2, PNG)
  std::size_t original_size;
};

struct Asset {
  std::string_view key;
  std::string_view stored;  // the bytes as embedded (Brotli or raw)
  bool brotli;
  std::size_t original_size;
};

class AssetTable {
 public:
  AssetTable() = default;
  AssetTable(const AssetRecord* records, std::size_t count);

  // Constant-time lookup of an exact key; nullptr when absent.
  const Asset* find(std::string_view key) const;
  std::size_t size() const { return by_key_.size(); }
  std::vector<std::string_view> keys() const;

  // The table compiled into this executable.
  static const AssetTable& embedded();

 private:
  std::unordered_map<std::string_view, Asset> by_key_;
};

// The body of an asset, decompressed; nullopt when the embedded data is corrupt.
std::optional<std::string> asset_body(const Asset& asset);

struct AssetResolution {
  enum class Status { Found, NotFound, BadRequest };
  Status status = Status::NotFound;
  const Asset* asset = nullptr;
  std::string path;                     // the decoded request path
  std::vector<std::string> debug_log;   // fallback lines, for the debug log
  std::string error;                    // for BadRequest
};

// Maps a request path (query and fragment allowed) to an asset: the path, then
// path + ".html", then path + "/index.html", then "/index.html", so routes of
// the single-page application receive the shell document.
AssetResolution resolve_asset(const AssetTable& table, std::string_view request_path);

// Percent-decodes a path; nullopt for a malformed escape or an encoded NUL.
std::optional<std::string> percent_decode_path(std::string_view path);

}  // namespace safhar
