// Application information, events, deep links, the external opener and the
// window queries.
#include "bridge.h"
#include "command_args.h"
#include "opener_policy.h"

namespace safhar {

// Handlers that reach host services capture the bridge by reference, so it must outlive them.
// Everything here is registered for the user-interface thread, so a slow host service holds up
// that thread.
void register_app_commands(Bridge& bridge) {
  const auto ui = CommandThread::UserInterface;
  const AppConfig& config = bridge.context().config;

  // The value is copied into the handler, so the command keeps answering what the configuration
  // held at registration; a later change to the config does not show.
  auto constant = [&bridge, ui](const char* name, nlohmann::json value) {
    bridge.add(name, ui, [value](const IpcRequest&, const nlohmann::json&) { return IpcResponse::json(value); });
  };
  constant("app.name", config.product_name);
  constant("app.version", config.version);
  constant("app.identifier", config.identifier);
  constant("app.shell_version", config.shell_version);
  constant("app.bundle_type", "deb");

  // Records no subscription: the handler checks that the event name is a string and answers null.
  // Unlike emit, it accepts an empty name.
  bridge.add("event.listen", ui, [](const IpcRequest&, const nlohmann::json& args) {
    if (!string_arg(args, "event")) return IpcResponse::error(400, "missing argument: event");
    return IpcResponse::json(nullptr);
  });
  bridge.add("event.unlisten", ui, [](const IpcRequest&, const nlohmann::json&) { return IpcResponse::json(nullptr); });
  auto emit = [&bridge](const IpcRequest&, const nlohmann::json& args) {
    auto event = string_arg(args, "event");
    if (!event || event->empty()) return IpcResponse::error(400, "missing argument: event");
    // A missing payload is passed on as JSON null.
    bridge.services().emit_event(*event, args.value("payload", nlohmann::json()));
    return IpcResponse::json(nullptr);
  };
  bridge.add("event.emit", ui, emit);
  bridge.add("event.emit_to", ui, emit);  // one window: every target is the main window

  bridge.add("deep_link.get_current", ui, [&bridge](const IpcRequest&, const nlohmann::json&) {
    auto links = bridge.context().deep_links->current();
    // An empty list is answered as null, not as an empty array.
    return links.empty() ? IpcResponse::json(nullptr) : IpcResponse::json(links);
  });

  bridge.add("opener.open_url", ui, [&bridge](const IpcRequest&, const nlohmann::json& args) {
    auto url = string_arg(args, "url");
    if (!url) return IpcResponse::error(400, "missing argument: url");
    // The policy is asked before the host opens anything: a refused address answers 403, while a
    // failure to open an allowed one answers 500.
    if (!opener_allows(bridge.context().config, *url))
      return IpcResponse::error(403, "the opener may not open this address");
    auto opened = bridge.services().open_external(*url);
    if (!opened) return IpcResponse::error(500, opened.error());
    return IpcResponse::json(nullptr);
  });

  for (const char* op : {"window.title", "window.inner_size", "window.is_maximized", "window.is_focused",
                         "window.is_visible", "window.scale_factor", "window.toggle_maximize", "window.theme"}) {
    // Each handler captures its own copy of the name, which tells window_query what to do; a query
    // that fails answers 501.
    std::string name = op;
    bridge.add(name, ui, [&bridge, name](const IpcRequest&, const nlohmann::json&) {
      auto answer = bridge.services().window_query(name);
      if (!answer) return IpcResponse::error(501, answer.error());
      return IpcResponse::json(*answer);
    });
  }
}

}  // namespace safhar
