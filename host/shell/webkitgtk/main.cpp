// safhar-library: the desktop application. Its only command-line argument is
// a deep link (safhar://…).
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <pthread.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>

#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "app_data_dir.h"
#include "external_opener.h"
#include "host_context.h"
#include "main_window.h"
#include "single_instance.h"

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

// A second launch that finds the first still starting waits this long for
// its socket before giving up.
constexpr std::chrono::milliseconds kForwardPatience{5000};

std::string env_or_empty(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

safhar::LaunchRequest this_launch(const std::vector<std::string>& args) {
  safhar::LaunchRequest request;
  request.argv = args;
  std::error_code ec;
  request.working_directory = std::filesystem::current_path(ec).string();
  // Focus-stealing prevention lets the running window forward only with the
  // token the desktop gave this launch (Wayland, then X11 startup notification).
  request.activation_token = env_or_empty("XDG_ACTIVATION_TOKEN");
  if (request.activation_token.empty()) request.activation_token = env_or_empty("DESKTOP_STARTUP_ID");
  return request;
}

enum class Claimed { First, Forwarded, Failed };

// Takes the per-user instance lock before anything touches the web view's
// data folder, or hands this launch to the running instance.
Claimed claim_instance(const safhar::HostContext& context, const std::vector<std::string>& args,
                       std::unique_ptr<safhar::PrimaryInstance>& primary) {
  if (context.app_data_dir.empty()) return Claimed::First;  // reported by the setup hook
  if (auto made = safhar::create_private_directories(context.app_data_dir); !made) {
    std::cerr << "safhar-library: " << made.error() << "\n";
    return Claimed::First;
  }
  auto paths = safhar::instance_paths(context.app_data_dir, env_or_empty("XDG_RUNTIME_DIR"));
  if (!paths) {
    std::cerr << "safhar-library: running without the single-instance check: " << paths.error() << "\n";
    return Claimed::First;
  }
  auto claim = safhar::InstanceClaim::claim(*paths, this_launch(args), kForwardPatience);
  if (!claim) {
    std::cerr << "safhar-library: another instance holds " << paths->lock_file.string() << ": " << claim.error() << "\n";
    return Claimed::Failed;
  }
  if (!claim->primary) return Claimed::Forwarded;
  primary = std::move(claim.value().primary);
  return Claimed::First;
}

// The web engine's temporary files go to a folder of this application's
// own, emptied at start. WebKitGTK writes every stream the page opens on a
// file of its private file system (`createWritable`) into a temporary file
// in TMPDIR and leaves that file behind after the stream closes (2.50: one
// file per stream), so each save of the saved-book index left three copies
// of it in /tmp. Set before the engine starts its processes, which inherit
// it; the programs the opener starts (the reader's browser) get the TMPDIR
// they would have had. The folder is emptied only by the instance that
// holds the lock: one without the single-instance check could remove files
// another instance's engine is still writing.
void use_private_temp_dir(const std::filesystem::path& dir, bool holds_instance_lock) {
  auto ready = holds_instance_lock ? safhar::prepare_private_temp_dir(dir) : safhar::create_private_directories(dir);
  if (!ready) {
    std::cerr << "safhar-library: the web engine's temporary files stay in the system folder: " << ready.error() << "\n";
    return;
  }
  const char* users = std::getenv("TMPDIR");
  safhar::set_launched_programs_tmpdir(users ? std::optional<std::string>(users) : std::nullopt);
  setenv("TMPDIR", dir.c_str(), 1);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv, argv + argc);
  auto context = build_context_on_large_stack();
  std::unique_ptr<safhar::PrimaryInstance> primary;
  switch (claim_instance(*context, args, primary)) {
    case Claimed::Forwarded: return 0;  // the running window has it; no window here
    case Claimed::Failed: return 1;
    case Claimed::First: break;
  }
  context->deep_links->recognise(args);  // a cold start by a link leaves it for "get current"
  if (!context->app_data_dir.empty()) {
    (void)safhar::create_private_directories(context->app_data_dir / safhar::kWebViewDataDirName);
    use_private_temp_dir(context->app_data_dir / safhar::kWebViewDataDirName / safhar::kWebViewTempDirName, primary != nullptr);
  }

  if (!gtk_init_check(&argc, &argv)) {
    std::cerr << "safhar-library: fatal: could not start the event loop (no display?)\n";
    return 1;
  }
  const char* automation = std::getenv("SAFHAR_AUTOMATION");
  safhar::gtk::MainWindow window(*context, automation && std::string(automation) == "1");
  safhar::run_setup_hook(*context);  // before the page can send its first command
  window.open();
  if (primary) {
    // Second launches arrive on the listener's thread; the window is the UI
    // thread's, so each is handed over there.
    primary->start_listening([&window](safhar::LaunchRequest request) {
      struct Handover {
        safhar::gtk::MainWindow* window;
        safhar::LaunchRequest request;
      };
      g_main_context_invoke_full(nullptr, G_PRIORITY_DEFAULT, [](gpointer data) -> gboolean {
        auto* handover = static_cast<Handover*>(data);
        handover->window->handle_second_launch(handover->request);
        return G_SOURCE_REMOVE;
      }, new Handover{&window, std::move(request)}, [](gpointer data) { delete static_cast<Handover*>(data); });
    }, getuid());
  }
  // The session ending (or a service manager) asks with SIGTERM; it closes
  // the window the same careful way the close button does.
  g_unix_signal_add(SIGTERM, +[](gpointer w) -> gboolean {
    static_cast<safhar::gtk::MainWindow*>(w)->close();
    return G_SOURCE_CONTINUE;
  }, &window);
  gtk_main();
  primary.reset();  // stops the listener before the window it calls into goes
  return 0;
}
