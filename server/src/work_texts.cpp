/*
 * Loads the works' search texts into one string with offsets, and finds a work's position by its
 * id, through a table when ids are dense and a search when they are not. The cache loads a copy
 * under its lock when the version differs and hands out shared pointers, so a search keeps its
 * copy alive after a newer one replaces it.
 */
#include "work_texts.h"

#include <algorithm>

namespace safhar {

namespace {
constexpr std::uint32_t kNoPosition = 0xFFFFFFFF;
}  // namespace

std::shared_ptr<const WorkTexts> WorkTexts::load(Database& db, std::int64_t version) {
  auto texts = std::make_shared<WorkTexts>();
  texts->version_ = version;
  // The cast makes length() count bytes rather than characters; an Arabic letter takes two in
  // UTF-8.
  auto count = db.prepare("SELECT count(*), coalesce(sum(length(CAST(search_text AS BLOB))), 0) FROM works");
  if (count.step()) {
    texts->ids_.reserve(static_cast<std::size_t>(count.int64(0)));
    texts->starts_.reserve(static_cast<std::size_t>(count.int64(0)) + 1);
    texts->chars_.reserve(static_cast<std::size_t>(count.int64(1)));
  }
  auto st = db.prepare("SELECT work_id, search_text FROM works ORDER BY work_id");
  while (st.step()) {
    texts->ids_.push_back(st.int64(0));
    texts->starts_.push_back(texts->chars_.size());
    texts->chars_.append(st.text_view(1));
  }
  // The closing offset ends the last text; with no works it is the sole entry, 0.
  texts->starts_.push_back(texts->chars_.size());
  for (unsigned char c : texts->chars_) ++texts->byte_counts_[c];
  const auto n = texts->size();
  // With 1000 works the last id must be below 5024, which bounds the table's size. Ids are sorted,
  // so a front of at least 0 rules out negative indexes.
  if (n > 0 && n < kNoPosition && texts->ids_.front() >= 0 &&
      static_cast<std::uint64_t>(texts->ids_.back()) < 4 * static_cast<std::uint64_t>(n) + 1024) {
    texts->position_of_id_.assign(static_cast<std::size_t>(texts->ids_.back()) + 1, kNoPosition);
    for (std::size_t i = 0; i < n; ++i)
      texts->position_of_id_[static_cast<std::size_t>(texts->ids_[i])] = static_cast<std::uint32_t>(i);
  }
  return texts;
}

std::size_t WorkTexts::find(std::int64_t work_id, std::size_t from) const {
  if (!position_of_id_.empty()) {
    if (work_id < 0 || static_cast<std::uint64_t>(work_id) >= position_of_id_.size()) return size();
    auto i = position_of_id_[static_cast<std::size_t>(work_id)];
    return i == kNoPosition || i < from ? size() : i;
  }
  // Gallop from `from`: a search's candidates come in ascending order and
  // mostly close together, so this touches few entries far apart.
  std::size_t lo = std::min(from, size()), step = 1, hi = lo;
  // From 0 this probes positions 0, 1, 3, 7. Ids before lo are smaller than work_id, and the one
  // at hi, if there is one, is not.
  while (hi < size() && ids_[hi] < work_id) {
    lo = hi + 1;
    hi = std::min(size(), hi + step);
    step *= 2;
  }
  auto it = std::lower_bound(ids_.begin() + static_cast<std::ptrdiff_t>(lo),
                             ids_.begin() + static_cast<std::ptrdiff_t>(hi), work_id);
  return it != ids_.end() && *it == work_id ? static_cast<std::size_t>(it - ids_.begin()) : size();
}

std::shared_ptr<const WorkTexts> WorkTextsCache::current(Database& db) {
  std::int64_t version = 0;
  {
    auto st = db.prepare("SELECT version FROM search_text_version");
    if (st.step()) version = st.int64(0);
  }
  std::lock_guard guard(mutex_);
  if (!texts_ || texts_->version() != version) texts_ = WorkTexts::load(db, version);
  return texts_;
}

}  // namespace safhar
