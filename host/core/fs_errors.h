// File-system helpers shared by the file-system facility and the book store.
#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include "result.h"

namespace safhar {

// "{path}: {message} (os error {number})", the form every file failure takes.
std::string fs_error(const std::filesystem::path& path, const std::error_code& ec);
std::string fs_error_errno(const std::filesystem::path& path, int err);

// Writes a whole file through a temporary file in the same directory, flushed
// to disk and renamed over the target, so readers see the old or the new file
// and never a torn one.
Result<bool> write_file_atomically(const std::filesystem::path& target, const std::string& data);

// fsync of a directory, so a rename inside it survives a power cut.
void sync_directory(const std::filesystem::path& dir);

}  // namespace safhar
