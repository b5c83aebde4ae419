/*
 * Hands an address to another program and makes sure that program sees the TMPDIR recorded by the
 * setter, not this process's own. An opener command named in the environment is spawned and waited
 * for, so its exit status decides the result; otherwise GIO launches the default application. The
 * two routes apply the same TMPDIR state separately, one by building an environment list, the
 * other through the launch context.
 */
#include "external_opener.h"

#include <gio/gio.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern char** environ;

namespace safhar {

namespace {

// Set once at start, before the page can ask to open anything.
bool tmpdir_replaced = false;
// Counts only once tmpdir_replaced is true: nullopt then means TMPDIR is removed, while before
// that the inherited value passes through.
std::optional<std::string> launched_tmpdir;

// This process's environment with TMPDIR as the launched programs get it.
std::vector<std::string> launch_environment() {
  std::vector<std::string> entries;
  for (char** entry = environ; *entry; ++entry) {
    // The seven characters include the equals sign, so "TMPDIR=/a" is dropped but "TMPDIR_X=1"
    // stays.
    if (tmpdir_replaced && std::strncmp(*entry, "TMPDIR=", 7) == 0) continue;
    entries.emplace_back(*entry);
  }
  if (tmpdir_replaced && launched_tmpdir) entries.push_back("TMPDIR=" + *launched_tmpdir);
  return entries;
}

}  // namespace

void set_launched_programs_tmpdir(std::optional<std::string> tmpdir) {
  tmpdir_replaced = true;
  launched_tmpdir = std::move(tmpdir);
}

static Result<bool> run_command(const char* program, const std::string& url) {
  pid_t pid = 0;
  std::string arg0 = program;
  char* argv[] = {arg0.data(), const_cast<char*>(url.c_str()), nullptr};
  std::vector<std::string> entries = launch_environment();
  std::vector<char*> env;
  // These pointers borrow the strings' buffers, so entries must stay unchanged until the spawn
  // returns.
  for (auto& entry : entries) env.push_back(entry.data());
  env.push_back(nullptr);
  // posix_spawn does no PATH search and returns the error number itself, hence strerror(rc).
  int rc = posix_spawn(&pid, program, nullptr, nullptr, argv, env.data());
  if (rc != 0) return Result<bool>::fail(std::string("could not run the opener command: ") + std::strerror(rc));
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return Result<bool>::fail("the opener command failed");
  return Result<bool>::ok(true);
}

Result<bool> open_in_default_app(const std::string& url) {
  if (const char* command = std::getenv("SAFHAR_OPENER_COMMAND"); command && *command) return run_command(command, url);
  GAppLaunchContext* context = g_app_launch_context_new();
  if (tmpdir_replaced) {
    if (launched_tmpdir) g_app_launch_context_setenv(context, "TMPDIR", launched_tmpdir->c_str());
    else g_app_launch_context_unsetenv(context, "TMPDIR");
  }
  GError* error = nullptr;
  const bool launched = g_app_info_launch_default_for_uri(url.c_str(), context, &error);
  g_object_unref(context);
  if (!launched) {
    std::string message = error ? error->message : "unknown error";
    if (error) g_error_free(error);
    return Result<bool>::fail("could not open the address: " + message);
  }
  return Result<bool>::ok(true);
}

}  // namespace safhar
