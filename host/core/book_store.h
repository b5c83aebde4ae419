// The native book store: saved books as ⟨id⟩.pdf in the book directory, and
// a download in progress as ⟨id⟩.pdf.part beside it. A saved book only ever
// changes by one atomic rename of a fully written, flushed partial file, so a
// crash or kill at any moment leaves either the old book or the new one.
//
// The store keeps no state between calls: every call resolves the directory
// and touches the disk, so calls may run on any thread.
#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "result.h"

namespace safhar {

// The error text for an id the store refuses, or nullopt for a valid id.
std::optional<std::string> book_id_error(std::string_view id);

// An unsigned 64-bit decimal with an optional leading "+"; nothing else.
std::optional<std::uint64_t> parse_book_offset(std::string_view text);

class BookStore {
 public:
  // Answers the per-user application-data directory (or why it is unknown);
  // the book directory "safhar-books" is created inside it on every call.
  using AppDataResolver = std::function<Result<std::filesystem::path>()>;

  explicit BookStore(AppDataResolver app_data_dir);

  // Ids of saved books in the directory's own order; partial files never.
  Result<std::vector<std::string>> list() const;
  // true when a saved book was removed, false when there was none.
  Result<bool> remove(std::string_view id) const;
  // Whether a saved book exists as a regular file (a link never counts).
  Result<bool> exists(std::string_view id) const;
  Result<std::string> read(std::string_view id) const;
  // Bytes [start, end) clamped to the book's length.
  Result<std::string> read_range(std::string_view id, std::uint64_t start, std::uint64_t end) const;
  // The saved book's length; nullopt when there is none (or it is not a file).
  Result<std::optional<std::uint64_t>> size(std::string_view id) const;

  // Appends one piece at `offset`, which must equal the partial file's
  // length (0 starts afresh). Answers the new length.
  Result<std::uint64_t> write_part(std::string_view id, std::uint64_t offset, std::string_view piece) const;
  // Flushes the partial file and renames it over the saved book.
  Result<std::uint64_t> commit_part(std::string_view id) const;
  // true when a partial file was removed, false when there was none.
  Result<bool> discard_part(std::string_view id) const;

 private:
  Result<std::filesystem::path> book_dir() const;
  Result<std::filesystem::path> book_path(std::string_view id, const char* suffix) const;

  AppDataResolver app_data_dir_;
};

}  // namespace safhar
