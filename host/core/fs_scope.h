// The file-system scope of the page: the directories the host granted (the
// book directory) minus the ones that are always refused (the web view's own
// data). A path is resolved (symbolic links followed) and compared with the
// resolved granted directories, so a link inside the book directory cannot
// lead out of it, and a data folder that itself lies behind a link (a linked
// home or XDG_DATA_HOME) still matches its grant.
#pragma once
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "result.h"

namespace safhar {

class FsScope {
 public:
  // Grants a directory and everything below it.
  Result<bool> allow_directory(const std::filesystem::path& dir);
  void deny_directory(const std::filesystem::path& dir);

  // The resolved path when the page may touch `requested`, else an error text.
  Result<std::filesystem::path> check(const std::filesystem::path& requested) const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::filesystem::path> allowed_;  // resolved
  // Refused as written and as resolved: the folder may not exist yet when it
  // is denied, and a link may point into it later.
  std::vector<std::filesystem::path> denied_;
};

// Joins a page path with its base directory: "AppData" (the application-data
// directory) or none (then the path must be absolute).
Result<std::filesystem::path> path_with_base(const std::string& path, const std::string& base_dir,
                                             const std::filesystem::path& app_data_dir);

}  // namespace safhar
