#include "permissions.h"

#include <array>

namespace safhar {

bool is_permitted_operation(std::string_view name) {
  static constexpr std::array<std::string_view, 46> kAllowed{
      // Book store
      "cmd.book_list", "cmd.book_delete", "cmd.book_exists", "cmd.book_read", "cmd.book_write_part",
      "cmd.book_read_range", "cmd.book_size", "cmd.book_commit_part", "cmd.book_discard_part",
      "cmd.book_download", "cmd.book_download_cancel",
      // File system, confined to the granted scope
      "fs.exists", "fs.mkdir", "fs.open", "fs.read_dir", "fs.read_file", "fs.remove", "fs.write", "fs.write_file",
      // Paths
      "path.basename", "path.dirname", "path.extname", "path.is_absolute", "path.join", "path.normalize",
      "path.resolve", "path.resolve_directory",
      // Events
      "event.emit", "event.emit_to", "event.listen", "event.unlisten",
      // Deep links
      "deep_link.get_current",
      // External opener (addresses checked separately)
      "opener.open_url",
      // Application information
      "app.name", "app.version", "app.identifier", "app.shell_version", "app.bundle_type",
      // Window queries and the maximise toggle
      "window.title", "window.inner_size", "window.is_maximized", "window.is_focused", "window.is_visible",
      "window.scale_factor", "window.toggle_maximize", "window.theme",
  };
  for (auto allowed : kAllowed)
    if (allowed == name) return true;
  return false;
}

}  // namespace safhar
