// The page's path facility: lexical operations on POSIX paths, and the
// application-data base directory.
#include <filesystem>

#include "bridge.h"
#include "command_args.h"

namespace fs = std::filesystem;

namespace safhar {

namespace {

// The shared front of the single-path commands: without a path the answer is a 400 and op never
// runs.
IpcResponse with_path(const nlohmann::json& args, const std::function<nlohmann::json(const fs::path&)>& op) {
  auto p = string_arg(args, "path");
  if (!p) return IpcResponse::error(400, "missing argument: path");
  return IpcResponse::json(op(fs::path(*p)));
}

// All or nothing: one element that is not a string voids the whole list. An empty list is
// accepted, so path.join of no parts answers ".".
std::optional<std::vector<std::string>> paths_arg(const nlohmann::json& args) {
  auto it = args.find("paths");
  if (it == args.end() || !it->is_array()) return std::nullopt;
  std::vector<std::string> out;
  for (const auto& v : *it) {
    if (!v.is_string()) return std::nullopt;
    out.push_back(v.get<std::string>());
  }
  return out;
}

// Resolves "." and ".." by text alone, without following links. lexically_normal keeps a trailing
// slash, so it is dropped here except for the root: "/a/../b/" becomes "/b", "/" stays "/", and an
// empty path becomes ".".
std::string normal(const fs::path& p) {
  std::string s = p.lexically_normal().string();
  if (s.size() > 1 && s.back() == '/') s.pop_back();
  return s.empty() ? "." : s;
}

}  // namespace

void register_path_commands(Bridge& bridge) {
  const auto ui = CommandThread::UserInterface;
  bridge.add("path.basename", ui, [](const IpcRequest&, const nlohmann::json& args) {
    const std::string ext = optional_string_arg(args, "ext");
    return with_path(args, [&ext](const fs::path& p) {
      // Normalised first, because the filename of "/a/b/" would otherwise be empty instead of "b".
      std::string name = fs::path(normal(p)).filename().string();
      // The suffix is cut only when something remains before it: with ext ".txt", "a.txt" gives
      // "a", but ".txt" stays whole.
      if (!ext.empty() && name.size() > ext.size() && name.compare(name.size() - ext.size(), ext.size(), ext) == 0)
        name.resize(name.size() - ext.size());
      return nlohmann::json(name);
    });
  });
  bridge.add("path.dirname", ui, [](const IpcRequest&, const nlohmann::json& args) {
    // "/a/b/" answers "/a", while a bare name such as "b" has no parent and answers an empty
    // string.
    return with_path(args, [](const fs::path& p) { return nlohmann::json(fs::path(normal(p)).parent_path().string()); });
  });
  bridge.add("path.extname", ui, [](const IpcRequest&, const nlohmann::json& args) {
    return with_path(args, [](const fs::path& p) {
      std::string ext = p.extension().string();
      // extension() includes the dot, which is cut off here: "a.tar.gz" gives "gz". A name like
      // ".profile" counts as having no extension.
      return nlohmann::json(ext.empty() ? ext : ext.substr(1));
    });
  });
  bridge.add("path.is_absolute", ui, [](const IpcRequest&, const nlohmann::json& args) {
    return with_path(args, [](const fs::path& p) { return nlohmann::json(p.is_absolute()); });
  });
  bridge.add("path.normalize", ui, [](const IpcRequest&, const nlohmann::json& args) {
    return with_path(args, [](const fs::path& p) { return nlohmann::json(normal(p)); });
  });
  bridge.add("path.join", ui, [](const IpcRequest&, const nlohmann::json& args) {
    auto parts = paths_arg(args);
    if (!parts) return IpcResponse::error(400, "missing argument: paths (a list of strings)");
    fs::path out;
    // The "/" operator discards everything before an absolute part, so each later part loses its
    // root first: "/a" and "/b" join to "/a/b", where path.resolve would answer "/b".
    for (const auto& part : *parts) out = out.empty() ? fs::path(part) : out / fs::path(part).relative_path();
    return IpcResponse::json(normal(out));
  });
  bridge.add("path.resolve", ui, [](const IpcRequest&, const nlohmann::json& args) {
    auto parts = paths_arg(args);
    if (!parts) return IpcResponse::error(400, "missing argument: paths (a list of strings)");
    fs::path out = fs::current_path();
    for (const auto& part : *parts) out /= part;  // an absolute part restarts the path
    return IpcResponse::json(normal(out));
  });
  // The handler keeps a reference to the bridge and reads the context at each call, so the bridge
  // must outlive its handlers.
  bridge.add("path.resolve_directory", ui, [&bridge](const IpcRequest&, const nlohmann::json& args) {
    if (optional_string_arg(args, "directory") != "AppData")
      return IpcResponse::error(400, "unknown base directory");
    if (bridge.context().app_data_dir.empty())
      return IpcResponse::error(500, "could not resolve the app data directory: " + bridge.context().app_data_error);
    return IpcResponse::json(bridge.context().app_data_dir.string());
  });
}

}  // namespace safhar
