/*
 * Works out the per-user data path from the environment without touching the disk, and separately
 * creates directories or empties one for temporary files. Emptying first runs the creating step,
 * and failures come back as error text in the Result.
 */
#include "app_data_dir.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace safhar {

Result<std::filesystem::path> resolve_app_data_dir(const std::string& identifier) {
  using R = Result<std::filesystem::path>;
  const char* data_home = std::getenv("XDG_DATA_HOME");
  // A relative XDG_DATA_HOME is invalid by the base-directory rules and ignored.
  if (data_home && *data_home && data_home[0] == '/') return R::ok(std::filesystem::path(data_home) / identifier);
  const char* home = std::getenv("HOME");
  if (!home || !*home || home[0] != '/') return R::fail("neither XDG_DATA_HOME nor HOME is set to an absolute path");
  // HOME=/home/u with identifier app.safhar.desktop gives /home/u/.local/share/app.safhar.desktop.
  return R::ok(std::filesystem::path(home) / ".local" / "share" / identifier);
}

Result<bool> create_private_directories(const std::filesystem::path& dir) {
  using R = Result<bool>;
  std::filesystem::path partial;
  // For /a/b the prefixes are /, /a and /a/b, so each parent exists before its child.
  for (const auto& part : dir.lexically_normal()) {
    partial /= part;
    // A trailing slash yields an empty last part.
    if (part == partial.root_path() || part.empty()) continue;
    if (mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST)
      return R::fail(partial.string() + ": " + std::strerror(errno));
  }
  // EEXIST is also reported for a plain file, so the final type is checked; a link to a directory
  // passes.
  std::error_code ec;
  if (!std::filesystem::is_directory(dir, ec)) return R::fail(dir.string() + ": not a directory");
  return R::ok(true);
}

Result<bool> prepare_private_temp_dir(const std::filesystem::path& dir) {
  using R = Result<bool>;
  if (auto made = create_private_directories(dir); !made) return made;
  std::error_code ec;
  // The folder itself must be a real directory, not a link to somewhere else.
  if (std::filesystem::is_symlink(dir, ec)) return R::fail(dir.string() + ": is a link");
  // Paths are gathered first, so nothing is deleted under a running iterator.
  std::vector<std::filesystem::path> left;
  for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) left.push_back(entry.path());
  if (ec) return R::fail(dir.string() + ": " + ec.message());
  for (const auto& path : left) {
    std::filesystem::remove_all(path, ec);  // removes a link, not what it points at
    // The first failure stops the clearing and leaves later entries in place.
    if (ec) return R::fail(path.string() + ": " + ec.message());
  }
  return R::ok(true);
}

}  // namespace safhar
