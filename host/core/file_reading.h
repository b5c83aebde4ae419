// Reading files and directories for the page's file-system facility and the
// book store, with every failure reported: a directory read as a file, a read
// that ends early or a directory walk that breaks off is an error, never a
// short answer that looks complete.
#pragma once
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "result.h"

namespace safhar {

// The whole of a regular file, read once into the answer. Directories, pipes
// and devices are refused (a pipe would block the reader forever), and a file
// that shrinks while being read fails.
Result<std::string> read_regular_file(const std::filesystem::path& path);

struct DirectoryEntry {
  std::string name;
  bool is_file = false;
  bool is_directory = false;
  bool is_symlink = false;
};

// The entries of a directory in its own order ("." and ".." left out). An
// entry whose type cannot be read (it vanished meanwhile) is skipped; a
// failure to read the directory itself fails the whole listing.
Result<std::vector<DirectoryEntry>> list_directory(const std::filesystem::path& dir);

// Removes what interrupted writes leave in the book directory: partial
// downloads (".pdf.part") and the temporary files of whole-file writes
// (".tmp-" and twelve hex digits), when last changed before `older_than`.
// Answers the names removed; failures are skipped.
std::vector<std::string> remove_leftovers(const std::filesystem::path& dir,
                                          std::filesystem::file_time_type older_than);

// Whether a name is one of those leftovers.
bool is_leftover_name(const std::string& name);

}  // namespace safhar
