#include "server_app.h"

#include <csignal>
#include <iostream>

#include "routes.h"
#include "schema.h"

namespace safhar {

void register_all_routes(App& app) {
  install_cors_and_errors(app);
  register_catalogue_routes(app);
  register_sync_routes(app);
  register_file_routes(app);
  register_auth_routes(app);
  register_list_routes(app);
  register_article_routes(app);
  register_profile_routes(app);
  register_misc_routes(app);
}

namespace {
httplib::Server* g_server = nullptr;
void stop_on_signal(int) {
  if (g_server) g_server->stop();
}
}  // namespace

int run_server(const ServerOptions& options) {
  Database db(options.db_path);
  migrate(db);
  App app(db, options);
  // Room for a 15 MB document plus the multipart framing around it.
  app.server.set_payload_max_length(20 * 1024 * 1024);
  // Without it small answers wait for the peer's delayed ACK (about 40 ms each).
  app.server.set_tcp_nodelay(true);
  register_all_routes(app);
  int port = options.port == 0 ? app.server.bind_to_any_port(options.host)
                               : (app.server.bind_to_port(options.host, options.port)
                                      ? options.port
                                      : -1);
  if (port <= 0) {
    std::cerr << "cannot listen on " << options.host << ":" << options.port << std::endl;
    return 1;
  }
  app.base_url = "http://" + options.host + ":" + std::to_string(port);
  g_server = &app.server;
  std::signal(SIGINT, stop_on_signal);
  std::signal(SIGTERM, stop_on_signal);
  std::cout << "listening on " << app.base_url << "/" << std::endl;
  bool ok = app.server.listen_after_bind();
  g_server = nullptr;
  return ok ? 0 : 1;
}

}  // namespace safhar
