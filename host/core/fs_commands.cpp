// The page's file-system facility. Every path is joined with its base
// directory and checked against the scope before anything touches the disk.
#include <filesystem>

#include "bridge.h"
#include "command_args.h"
#include "file_reading.h"
#include "fs_errors.h"

namespace fs = std::filesystem;

namespace safhar {

namespace {

// Joins first and checks second, because the scope accepts only absolute paths. The path returned
// is the resolved one from check(), and callers must use it rather than the page's text.
Result<fs::path> scoped_path(Bridge& bridge, const std::string& path, const std::string& base_dir) {
  auto joined = path_with_base(path, base_dir, bridge.context().app_data_dir);
  if (!joined) return joined;
  return bridge.context().fs_scope.check(*joined);
}

// Common front of the commands that take their path from the JSON arguments: a missing or
// non-string path answers 400, a path refused by the join or the scope answers 403, and only then
// does `action` run, on the same thread.
IpcResponse with_scoped_path(Bridge& bridge, const nlohmann::json& args,
                             const std::function<IpcResponse(const fs::path&)>& action) {
  auto path = string_arg(args, "path");
  if (!path) return IpcResponse::error(400, "missing argument: path");
  auto scoped = scoped_path(bridge, *path, optional_string_arg(args, "baseDir"));
  if (!scoped) return IpcResponse::error(403, scoped.error());
  return action(*scoped);
}

}  // namespace

// The handlers capture the bridge by reference and are stored inside it, so the Bridge must stay
// at one address for as long as they can be called.
void register_fs_commands(Bridge& bridge) {
  const auto ui = CommandThread::UserInterface;
  const auto bg = CommandThread::Background;

  bridge.add("fs.exists", ui, [&bridge](const IpcRequest&, const nlohmann::json& args) {
    return with_scoped_path(bridge, args, [](const fs::path& p) {
      std::error_code ec;
      // The error_code overload does not throw; a lookup that fails answers false.
      return IpcResponse::json(fs::exists(p, ec));
    });
  });

  bridge.add("fs.mkdir", ui, [&bridge](const IpcRequest&, const nlohmann::json& args) {
    const bool recursive = bool_arg(args, "recursive");
    return with_scoped_path(bridge, args, [recursive](const fs::path& p) {
      std::error_code ec;
      // The recursive form creates missing parents, while the plain form needs the parent to
      // exist. A directory that is already there is no error in either case, so repeating the
      // command succeeds.
      if (recursive) fs::create_directories(p, ec);
      else fs::create_directory(p, ec);
      if (ec) return IpcResponse::error(500, fs_error(p, ec));
      return IpcResponse::json(nullptr);
    });
  });

  bridge.add("fs.read_dir", ui, [&bridge](const IpcRequest&, const nlohmann::json& args) {
    return with_scoped_path(bridge, args, [](const fs::path& p) {
      // One failure while walking the directory turns the whole answer into a 500, so the page
      // never takes a partial list for a full one.
      auto listed = list_directory(p);
      if (!listed) return IpcResponse::error(500, listed.error());
      auto entries = nlohmann::json::array();
      for (const auto& e : *listed)
        entries.push_back({{"name", e.name}, {"isFile", e.is_file}, {"isDirectory", e.is_directory},
                           {"isSymlink", e.is_symlink}});
      return IpcResponse::json(entries);
    });
  });

  bridge.add("fs.read_file", bg, [&bridge](const IpcRequest&, const nlohmann::json& args) {
    return with_scoped_path(bridge, args, [](const fs::path& p) {
      auto data = read_regular_file(p);
      if (!data) return IpcResponse::error(500, data.error());
      // The contents are moved into the answer as raw bytes, which spares a second copy of a large
      // book.
      return IpcResponse::bytes(std::move(data.value()));
    });
  });

  bridge.add("fs.remove", ui, [&bridge](const IpcRequest&, const nlohmann::json& args) {
    const bool recursive = bool_arg(args, "recursive");
    return with_scoped_path(bridge, args, [&bridge, recursive](const fs::path& p) {
      // The granted directory itself stays; only what lies inside it may go.
      auto root = bridge.context().fs_scope.check(bridge.context().book_dir());
      if (root && p == *root)
        return IpcResponse::error(403, "forbidden path: " + p.string() + " (the granted directory itself)");
      std::error_code ec;
      if (recursive) fs::remove_all(p, ec);
      else if (!fs::remove(p, ec) && !ec) ec = std::make_error_code(std::errc::no_such_file_or_directory);
      if (ec) return IpcResponse::error(500, fs_error(p, ec));
      return IpcResponse::json(nullptr);
    });
  });

  // Whole-file write: raw body, path and base directory in headers (the front
  // end has already decoded the path header; decoding again would turn a
  // literal "%41" in a file name into "A").
  bridge.add("fs.write_file", bg, [&bridge](const IpcRequest& request, const nlohmann::json&) {
    // The body is the file itself, so a JSON call is refused before its text could be written to
    // disk as content.
    if (!request.binary) return IpcResponse::error(400, "expected raw bytes");
    auto path = request.header("x-safhar-path");
    if (!path) return IpcResponse::error(400, "missing x-safhar-path header");
    // Without a base directory header the base is empty, and path_with_base() then requires an
    // absolute path.
    auto scoped = scoped_path(bridge, *path, request.header("x-safhar-base-dir").value_or(""));
    if (!scoped) return IpcResponse::error(403, scoped.error());
    auto written = write_file_atomically(*scoped, request.body);
    if (!written) return IpcResponse::error(500, written.error());
    return IpcResponse::json(nullptr);
  });
}

}  // namespace safhar
