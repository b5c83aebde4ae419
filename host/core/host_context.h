// Everything the host builds once at start-up and shares between the front
// end and the command handlers.
#pragma once
#include <filesystem>
#include <memory>
#include <string>

#include "app_config.h"
#include "asset_table.h"
#include "deep_links.h"
#include "fs_scope.h"

namespace safhar {

struct HostContext {
  AppConfig config;
  const AssetTable* assets = nullptr;
  FsScope fs_scope;
  std::filesystem::path app_data_dir;  // empty when it could not be resolved
  std::string app_data_error;
  std::unique_ptr<DeepLinks> deep_links;
  std::string ipc_key;                 // per-run secret carried by the injected bridge

  std::filesystem::path book_dir() const { return app_data_dir.empty() ? app_data_dir : app_data_dir / "safhar-books"; }
};

// Builds the context: configuration, asset table, a fresh bridge key.
std::unique_ptr<HostContext> build_host_context(const AssetTable& assets);

// Creates the book directory and grants it to the page's file-system scope;
// failures are written to standard error and never stop start-up.
void run_setup_hook(HostContext& context);

// A random 32-byte key, hex encoded.
std::string random_key();

}  // namespace safhar
