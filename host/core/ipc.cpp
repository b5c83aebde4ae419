#include "ipc.h"

namespace safhar {

std::optional<std::string> IpcRequest::header(const std::string& lower_name) const {
  auto it = headers.find(lower_name);
  if (it == headers.end()) return std::nullopt;
  return it->second;
}

IpcResponse IpcResponse::json(const nlohmann::json& value) {
  IpcResponse r;
  r.body = value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  return r;
}

IpcResponse IpcResponse::bytes(std::string data) {
  IpcResponse r;
  r.content_type = "application/octet-stream";
  r.body = std::move(data);
  return r;
}

IpcResponse IpcResponse::error(int status, const std::string& message) {
  IpcResponse r;
  r.status = status;
  r.content_type = "text/plain; charset=utf-8";
  r.body = message;
  return r;
}

}  // namespace safhar
