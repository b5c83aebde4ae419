#pragma once
#include <filesystem>

#include "result.h"

namespace safhar {

// The per-user application-data directory: $XDG_DATA_HOME (else
// ~/.local/share) joined with the application identifier.
Result<std::filesystem::path> resolve_app_data_dir(const std::string& identifier);

// Creates `dir` and every missing parent owner-only (0700), as the
// base-directory rules ask; directories that exist keep their mode.
Result<bool> create_private_directories(const std::filesystem::path& dir);

// The book directory inside it, where saved books live.
inline constexpr const char* kBookDirName = "safhar-books";
// The web view's own data folder inside it; the page may never touch it.
inline constexpr const char* kWebViewDataDirName = "EBWebView";
// The web engine's temporary files, inside the web view's data folder.
inline constexpr const char* kWebViewTempDirName = "tmp";

// Makes `dir` an empty owner-only folder for one run's temporary files:
// created (0700) when missing, and whatever an earlier run left in it
// removed (links themselves, never what they point at). Only the instance
// that holds the instance lock may call it.
Result<bool> prepare_private_temp_dir(const std::filesystem::path& dir);

}  // namespace safhar
