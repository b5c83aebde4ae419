// The host side of the command bridge: checks the caller's key and the
// permission table, parses the arguments and routes a call to its handler.
// Front ends decide on which thread a handler runs (CommandThread).
#pragma once
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <variant>

#include "host_context.h"
#include "host_services.h"
#include "ipc.h"
#include "permissions.h"

namespace safhar {

using CommandHandler = std::function<IpcResponse(const IpcRequest& request, const nlohmann::json& args)>;

// A call that passed every check and waits to be run on its thread.
struct PreparedCall {
  const CommandHandler* handler = nullptr;
  CommandThread thread = CommandThread::UserInterface;
  nlohmann::json args;
  IpcResponse run(const IpcRequest& request) const;
};

class Bridge {
 public:
  Bridge(HostContext& context, HostServices& services);

  void add(const std::string& name, CommandThread thread, CommandHandler handler);

  // The checks that need no body (key, permission table, a handler): a front
  // end asks before reading a body, so a refused caller's body is never read.
  // nullopt when the call may go on.
  std::optional<IpcResponse> refuse(const IpcRequest& request) const;
  // Either an answer right away (refused, malformed) or a call to run.
  std::variant<IpcResponse, PreparedCall> prepare(const IpcRequest& request) const;
  // prepare() and run on the calling thread.
  IpcResponse dispatch(const IpcRequest& request) const;

  // Whether the request carries this run's key (constant-time comparison).
  bool has_valid_key(const std::string& presented) const;

  HostContext& context() { return context_; }
  HostServices& services() { return services_; }

 private:
  struct Entry { CommandThread thread; CommandHandler handler; };
  HostContext& context_;
  HostServices& services_;
  std::map<std::string, Entry, std::less<>> handlers_;
};

// Registers every facility the page may use (file system, paths, events, deep
// links, opener, application information, window queries, book store).
void register_all_commands(Bridge& bridge);

void register_fs_commands(Bridge& bridge);
void register_path_commands(Bridge& bridge);
void register_app_commands(Bridge& bridge);
void register_book_commands(Bridge& bridge);

}  // namespace safhar
