/*
 * Routes a page command to its handler by name. prepare() asks refuse() first, then parses a text
 * body into JSON arguments, and yields either a finished answer or a PreparedCall; dispatch() also
 * runs that call on the calling thread. handlers_ has no lock, so add() must not overlap with
 * calls on other threads.
 */
#include "bridge.h"

namespace safhar {

IpcResponse PreparedCall::run(const IpcRequest& request) const {
  try {
    // A std::exception thrown by a handler, such as a JSON type error, becomes a 500 answer here
    // instead of unwinding into the front end.
    return (*handler)(request, args);
  } catch (const std::exception& e) {
    return IpcResponse::error(500, e.what());
  }
}

Bridge::Bridge(HostContext& context, HostServices& services) : context_(context), services_(services) {}

void Bridge::add(const std::string& name, CommandThread thread, CommandHandler handler) {
  handlers_[name] = Entry{thread, std::move(handler)};
}

bool Bridge::has_valid_key(const std::string& presented) const {
  return secrets_equal(context_.ipc_key, presented);
}

std::optional<IpcResponse> Bridge::refuse(const IpcRequest& request) const {
  if (!has_valid_key(request.header("x-safhar-ipc-key").value_or("")))
    return IpcResponse::error(403, "the command channel refused a caller without this page's key");
  // The table is asked before the handler map: a registered but unpermitted name gets 403, a
  // permitted name without a handler 501.
  if (!is_permitted_operation(request.name))
    return IpcResponse::error(403, "operation not allowed: " + request.name);
  if (handlers_.find(request.name) == handlers_.end())
    return IpcResponse::error(501, "operation not implemented: " + request.name);
  return std::nullopt;
}

std::variant<IpcResponse, PreparedCall> Bridge::prepare(const IpcRequest& request) const {
  if (auto refused = refuse(request)) return *refused;
  auto it = handlers_.find(request.name);

  // The call points into the map entry, so the Bridge must outlive it. The lookup cannot miss,
  // because refuse() has just found the name.
  PreparedCall call{&it->second.handler, it->second.thread, nlohmann::json::object()};
  if (!request.binary) {
    // An empty body leaves args as {}, while a body of "null" or "[1]" parses but is refused below
    // for not being an object.
    if (!request.body.empty()) {
      call.args = nlohmann::json::parse(request.body, nullptr, false);
      if (call.args.is_discarded()) return IpcResponse::error(400, "arguments are not valid JSON");
    }
    if (!call.args.is_object()) return IpcResponse::error(400, "arguments must be a JSON object");
  }
  return call;
}

IpcResponse Bridge::dispatch(const IpcRequest& request) const {
  auto prepared = prepare(request);
  if (auto* answer = std::get_if<IpcResponse>(&prepared)) return *answer;
  return std::get<PreparedCall>(prepared).run(request);
}

void register_all_commands(Bridge& bridge) {
  register_fs_commands(bridge);
  register_path_commands(bridge);
  register_app_commands(bridge);
  register_book_commands(bridge);
}

}  // namespace safhar
