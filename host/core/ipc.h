// The command channel's request and answer, independent of how they travel
// (a custom-scheme request in the window, HTTP in the browser mode).
#pragma once
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace safhar {

// The largest body a command takes (a piece of a download is 8 MiB; a
// whole-file write above this goes through the pieces too). Front ends refuse
// a longer body while reading it, whatever its framing.
inline constexpr std::size_t kMaxCommandBody = 64u * 1024 * 1024;

// Header values travel percent-encoded where they may hold any character
// (x-safhar-path). Each front end decodes every value exactly once before the
// core sees it, by the rules of the browser mode's HTTP library (which cannot
// be told not to): %XX becomes its byte, %uXXXX its UTF-8 form, any other
// "%" stays as it is.
std::string decode_header_value(std::string_view value);

struct IpcRequest {
  std::string name;                            // e.g. "cmd.book_size", "fs.exists"
  std::map<std::string, std::string> headers;  // keys in lower case, values decoded once
  std::string body;
  bool binary = false;                         // octet-stream body rather than JSON

  std::optional<std::string> header(const std::string& lower_name) const;
};

struct IpcResponse {
  int status = 200;
  std::string content_type = "application/json";
  std::string body;

  static IpcResponse json(const nlohmann::json& value);
  static IpcResponse bytes(std::string data);
  static IpcResponse error(int status, const std::string& message);
  bool ok() const { return status >= 200 && status < 300; }
};

}  // namespace safhar
