// Every work's search text held in memory, in work id order, so that a search
// checks and ranks its candidates without reading their rows: a row read costs
// about 1.3 µs, a look at the copy a few dozen nanoseconds.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "db.h"
#include "text_needle.h"

namespace safhar {

class WorkTexts {
 public:
  // Reads every work's text; `version` is the text version it was read at.
  static std::shared_ptr<const WorkTexts> load(Database& db, std::int64_t version);

  std::size_t size() const { return ids_.size(); }
  std::int64_t id(std::size_t i) const { return ids_[i]; }
  std::string_view text(std::size_t i) const {
    return std::string_view(chars_).substr(starts_[i], starts_[i + 1] - starts_[i]);
  }
  // Every text one after the other, with nothing between them; text i
  // starts at start(i) and ends at start(i + 1).
  std::string_view all() const { return chars_; }
  std::size_t start(std::size_t i) const { return starts_[i]; }
  // The position of `work_id`, looked for from `from` onwards (ids come in
  // ascending order); size() when the copy does not hold it.
  std::size_t find(std::int64_t work_id, std::size_t from = 0) const;
  std::int64_t version() const { return version_; }
  // How often each byte occurs in all texts, for choosing what to look for.
  const ByteCounts& byte_counts() const { return byte_counts_; }

 private:
  std::vector<std::int64_t> ids_;
  std::vector<std::size_t> starts_;  // size() + 1 offsets into chars_
  // The position of each id, indexed by id, while ids are dense enough for
  // it (ids are assigned in sequence; deletions leave gaps). A candidate is
  // then found with one memory access rather than a search.
  std::vector<std::uint32_t> position_of_id_;
  std::string chars_;
  ByteCounts byte_counts_{};
  std::int64_t version_ = 0;
};

// Keeps the copy in step with the database: triggers count every change of a
// work's text (search_text_version), whoever writes it, and a copy read at an
// older count is read again. Call inside a read transaction, so the copy and
// the index describe the same state.
class WorkTextsCache {
 public:
  std::shared_ptr<const WorkTexts> current(Database& db);

 private:
  std::mutex mutex_;
  std::shared_ptr<const WorkTexts> texts_;
};

}  // namespace safhar
