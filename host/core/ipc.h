// The command channel's request and answer, independent of how they travel
// (a custom-scheme request in the window, HTTP in the browser mode).
#pragma once
#include <map>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace safhar {

struct IpcRequest {
  std::string name;                            // e.g. "cmd.book_size", "fs.exists"
  std::map<std::string, std::string> headers;  // keys in lower case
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
