// Book-store commands: registered with their threads; the store itself is
// being built.
#include "bridge.h"

namespace safhar {

void register_book_commands(Bridge& bridge) {
  const std::pair<const char*, CommandThread> commands[] = {
      {"cmd.book_list", CommandThread::UserInterface},     {"cmd.book_delete", CommandThread::UserInterface},
      {"cmd.book_exists", CommandThread::UserInterface},   {"cmd.book_read", CommandThread::UserInterface},
      {"cmd.book_write_part", CommandThread::Background},  {"cmd.book_read_range", CommandThread::Background},
      {"cmd.book_size", CommandThread::Background},        {"cmd.book_commit_part", CommandThread::Background},
      {"cmd.book_discard_part", CommandThread::Background},
  };
  for (const auto& [name, thread] : commands) {
    std::string command = std::string(name).substr(4);
    bridge.add(name, thread, [command](const IpcRequest&, const nlohmann::json&) {
      return IpcResponse::error(501, command + ": not implemented");
    });
  }
}

}  // namespace safhar
