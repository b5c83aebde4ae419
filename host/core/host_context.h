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
  // When this process started: leftovers of interrupted writes older than
  // this belong to an earlier run and are removed at start.
  std::filesystem::file_time_type started_at = std::filesystem::file_time_type::clock::now();

  std::filesystem::path book_dir() const { return app_data_dir.empty() ? app_data_dir : app_data_dir / "safhar-books"; }
};

// Builds the context: configuration, asset table, a fresh bridge key.
std::unique_ptr<HostContext> build_host_context(const AssetTable& assets);

// Creates the book directory, grants it to the page's file-system scope and
// removes what interrupted writes of earlier runs left in it; failures are
// written to standard error and never stop start-up.
void run_setup_hook(HostContext& context);

// A random 32-byte key, hex encoded.
std::string random_key();

// Compares a presented secret with the expected one in constant time; an
// empty expected secret matches nothing.
bool secrets_equal(const std::string& expected, const std::string& presented);

}  // namespace safhar
