#include "app_data_dir.h"

#include <cstdlib>

namespace safhar {

Result<std::filesystem::path> resolve_app_data_dir(const std::string& identifier) {
  using R = Result<std::filesystem::path>;
  const char* data_home = std::getenv("XDG_DATA_HOME");
  // A relative XDG_DATA_HOME is invalid by the base-directory rules and ignored.
  if (data_home && *data_home && data_home[0] == '/') return R::ok(std::filesystem::path(data_home) / identifier);
  const char* home = std::getenv("HOME");
  if (!home || !*home || home[0] != '/') return R::fail("neither XDG_DATA_HOME nor HOME is set to an absolute path");
  return R::ok(std::filesystem::path(home) / ".local" / "share" / identifier);
}

}  // namespace safhar
