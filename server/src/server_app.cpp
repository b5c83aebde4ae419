#include "server_app.h"

#include <sys/socket.h>

#include <cerrno>
#include <csignal>
#include <cstring>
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

// A connection kept alive holds one worker thread while it waits for its
// next request, and a browser keeps several open to this server (page,
// reader, files). Many workers and a short idle time keep one more request
// from waiting for a worker to come free.
constexpr std::size_t kWorkerThreads = 32;
constexpr time_t kKeepAliveIdleSeconds = 2;
constexpr std::size_t kRequestsPerConnection = 100;

void configure_connections(httplib::Server& server) {
  server.new_task_queue = [] { return new httplib::ThreadPool(kWorkerThreads); };
  server.set_keep_alive_timeout(kKeepAliveIdleSeconds);
  server.set_keep_alive_max_count(kRequestsPerConnection);
  // The library's default sets SO_REUSEPORT, which lets a second server bind
  // the same port and take a share of its requests. SO_REUSEADDR alone still
  // allows a quick restart while old connections linger in TIME_WAIT.
  server.set_socket_options([](socket_t sock) {
    int yes = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  });
}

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
  configure_connections(app.server);
  register_all_routes(app);
  errno = 0;
  int port = options.port == 0 ? app.server.bind_to_any_port(options.host)
                               : (app.server.bind_to_port(options.host, options.port)
                                      ? options.port
                                      : -1);
  if (port <= 0) {
    int error = errno;
    std::cerr << "cannot listen on " << options.host << ":" << options.port << ": "
              << (error == EADDRINUSE ? "the port is already in use (is another server running?)"
                  : error != 0        ? std::strerror(error)
                                      : "bind failed")
              << std::endl;
    return 1;
  }
  app.base_url = "http://" + options.host + ":" + std::to_string(port);
  if (options.search_mode == SearchMode::Index) {
    // Read the texts now, so the first search does not wait for them.
    ReadTransaction read(db);
    app.work_texts.current(db);
  }
  g_server = &app.server;
  std::signal(SIGINT, stop_on_signal);
  std::signal(SIGTERM, stop_on_signal);
  std::cout << "listening on " << app.base_url << "/" << std::endl;
  bool ok = app.server.listen_after_bind();
  g_server = nullptr;
  return ok ? 0 : 1;
}

}  // namespace safhar
