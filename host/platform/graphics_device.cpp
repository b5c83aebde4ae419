/*
 * Scans /dev/dri for a name starting with renderD; a folder that cannot be read counts as none.
 */
#include "graphics_device.h"

#include <filesystem>
#include <system_error>

namespace safhar {

bool has_gpu_render_node() {
  std::error_code ec;
  for (std::filesystem::directory_iterator it("/dev/dri", ec), end; !ec && it != end; it.increment(ec)) {
    if (it->path().filename().string().rfind("renderD", 0) == 0) return true;
  }
  return false;
}

}  // namespace safhar
