// safhar-library: the desktop application. Its only command-line argument is
// a deep link (safhar://…).
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <pthread.h>

#include <csignal>

#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "host_context.h"
#include "main_window.h"

namespace {

struct ContextBuild {
  std::unique_ptr<safhar::HostContext> context;
  std::string error;
};

// The context is built on a thread with an 8 MiB stack: the configuration and
// permission tables are deep, and the main thread's stack size is not ours to
// choose on every platform.
std::unique_ptr<safhar::HostContext> build_context_on_large_stack() {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, 8u * 1024 * 1024);
  ContextBuild build;
  pthread_t thread;
  int rc = pthread_create(&thread, &attr, [](void* p) -> void* {
    auto* b = static_cast<ContextBuild*>(p);
    try {
      b->context = safhar::build_host_context(safhar::AssetTable::embedded());
    } catch (const std::exception& e) {
      b->error = e.what();
    }
    return nullptr;
  }, &build);
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    std::cerr << "safhar-library: could not create the start-up thread\n";
    std::exit(101);
  }
  pthread_join(thread, nullptr);
  if (!build.context) {
    std::cerr << "safhar-library: could not build the application context: " << build.error << "\n";
    std::exit(101);
  }
  return std::move(build.context);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv, argv + argc);
  auto context = build_context_on_large_stack();
  context->deep_links->recognise(args);  // a cold start by a link leaves it for "get current"

  if (!gtk_init_check(&argc, &argv)) {
    std::cerr << "safhar-library: fatal: could not start the event loop (no display?)\n";
    return 1;
  }
  const char* automation = std::getenv("SAFHAR_AUTOMATION");
  safhar::gtk::MainWindow window(*context, automation && std::string(automation) == "1");
  safhar::run_setup_hook(*context);  // before the page can send its first command
  window.open();
  // The session ending (or a service manager) asks with SIGTERM; it closes
  // the window the same careful way the close button does.
  g_unix_signal_add(SIGTERM, +[](gpointer w) -> gboolean {
    static_cast<safhar::gtk::MainWindow*>(w)->close();
    return G_SOURCE_CONTINUE;
  }, &window);
  gtk_main();
  return 0;
}
