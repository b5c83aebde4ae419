/*
 * Decides which paths the page may touch. path_with_base() turns a page path into an absolute one,
 * and FsScope::check() then resolves it and tests it against the denied and allowed directories.
 * Denials win, and with nothing allowed every path is refused. One mutex guards both lists, while
 * paths are resolved before it is taken.
 */
#include "fs_scope.h"

namespace fs = std::filesystem;

namespace safhar {

static bool is_within(const fs::path& path, const fs::path& dir) {
  auto p = path.begin();
  for (auto d = dir.begin(); d != dir.end(); ++d, ++p) {
    if (d->empty()) continue;  // a trailing separator
    // Whole components are compared, so "/a/bc" is not inside "/a/b" although the text begins
    // alike. A directory counts as inside itself.
    if (p == path.end() || *p != *d) return false;
  }
  return true;
}

Result<bool> FsScope::allow_directory(const fs::path& dir) {
  std::error_code ec;
  // weakly_canonical resolves links in the part that exists and keeps the rest, so a directory may
  // be granted before it is created.
  fs::path canonical = fs::weakly_canonical(fs::absolute(dir), ec);
  if (ec) return Result<bool>::fail(ec.message());
  std::lock_guard lock(mutex_);
  allowed_.push_back(canonical);
  return Result<bool>::ok(true);
}

void FsScope::deny_directory(const fs::path& dir) {
  std::error_code ec;
  const fs::path lexical = fs::absolute(dir).lexically_normal();
  fs::path canonical = fs::weakly_canonical(lexical, ec);
  std::lock_guard lock(mutex_);
  // The unresolved form is recorded even if resolving failed, so the denial still holds for the
  // plain path.
  denied_.push_back(lexical);
  if (!ec && canonical != lexical) denied_.push_back(canonical);
}

Result<fs::path> FsScope::check(const fs::path& requested) const {
  const std::string shown = requested.string();
  if (!requested.is_absolute()) return Result<fs::path>::fail("forbidden path: " + shown + " (not absolute)");
  for (const auto& part : requested)
    if (part == "..") return Result<fs::path>::fail("forbidden path: " + shown + " ('..' is not allowed)");
  if (shown.find('\0') != std::string::npos) return Result<fs::path>::fail("forbidden path: contains NUL");

  std::error_code ec;
  fs::path lexical = requested.lexically_normal();
  fs::path resolved = fs::weakly_canonical(lexical, ec);
  if (ec) return Result<fs::path>::fail("forbidden path: " + shown + " (" + ec.message() + ")");

  std::lock_guard lock(mutex_);
  for (const auto& d : denied_)
    if (is_within(lexical, d) || is_within(resolved, d))
      return Result<fs::path>::fail("forbidden path: " + shown + " (the web view's data folder)");
  // Resolved against resolved: the granted directory was resolved when it was
  // granted, so a linked data folder compares equal to itself.
  for (const auto& a : allowed_)
    if (is_within(resolved, a)) return Result<fs::path>::ok(resolved);
  return Result<fs::path>::fail("forbidden path: " + shown + " (outside the allowed scope)");
}

Result<fs::path> path_with_base(const std::string& path, const std::string& base_dir, const fs::path& app_data_dir) {
  if (path.find('\0') != std::string::npos) return Result<fs::path>::fail("forbidden path: contains NUL");
  fs::path p(path);
  if (base_dir.empty()) {
    if (!p.is_absolute()) return Result<fs::path>::fail("forbidden path: " + path + " (relative path without a base directory)");
    return Result<fs::path>::ok(p);
  }
  if (base_dir != "AppData") return Result<fs::path>::fail("unknown base directory: " + base_dir);
  if (app_data_dir.empty()) return Result<fs::path>::fail("the application-data directory is unknown");
  if (p.is_absolute()) return Result<fs::path>::fail("forbidden path: " + path + " (absolute path with a base directory)");
  // `/` drops its left side when the right is absolute, hence the refusal above. "books/a.pdf"
  // under "/data" becomes "/data/books/a.pdf"; any ".." is left for check() to refuse.
  return Result<fs::path>::ok(app_data_dir / p);
}

}  // namespace safhar
