/*
 * Hands an address to another program and reports whether that worked. A non-empty
 * SAFHAR_OPENER_COMMAND selects a spawned program whose exit is waited for; otherwise GIO launches
 * the default handler.
 */
#include "external_opener.h"

#include <gio/gio.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <cstring>

extern char** environ;

namespace safhar {

static Result<bool> run_command(const char* program, const std::string& url) {
  pid_t pid = 0;
  std::string arg0 = program;
  char* argv[] = {arg0.data(), const_cast<char*>(url.c_str()), nullptr};
  int rc = posix_spawn(&pid, program, nullptr, nullptr, argv, environ);
  // posix_spawn returns the error number instead of setting errno, so rc is what strerror must be
  // given.
  if (rc != 0) return Result<bool>::fail(std::string("could not run the opener command: ") + std::strerror(rc));
  int status = 0;
  // Blocks until the program ends, which also reaps the child.
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return Result<bool>::fail("the opener command failed");
  return Result<bool>::ok(true);
}

Result<bool> open_in_default_app(const std::string& url) {
  if (const char* command = std::getenv("SAFHAR_OPENER_COMMAND"); command && *command) return run_command(command, url);
  GError* error = nullptr;
  if (!g_app_info_launch_default_for_uri(url.c_str(), nullptr, &error)) {
    std::string message = error ? error->message : "unknown error";
    if (error) g_error_free(error);
    return Result<bool>::fail("could not open the address: " + message);
  }
  return Result<bool>::ok(true);
}

}  // namespace safhar
