#include "text_needle.h"

#include <cstring>

namespace safhar {

TextNeedle::TextNeedle(std::string_view text, const ByteCounts& counts) : text_(text) {
  for (std::size_t i = 1; i < text_.size(); ++i)
    if (counts[static_cast<unsigned char>(text_[i])] < counts[static_cast<unsigned char>(text_[key_])])
      key_ = i;
}

std::size_t TextNeedle::find_in(std::string_view haystack, std::size_t from) const {
  const std::size_t m = text_.size();
  if (m == 0) return from <= haystack.size() ? from : std::string_view::npos;
  if (haystack.size() < m || from > haystack.size() - m) return std::string_view::npos;
  const char* base = haystack.data();
  // The key byte of a match that starts at s lies at s + key_, s <= size - m.
  const char* p = base + from + key_;
  const char* end = base + (haystack.size() - m) + key_ + 1;
  const char key = text_[key_];
  while (p < end) {
    p = static_cast<const char*>(std::memchr(p, key, static_cast<std::size_t>(end - p)));
    if (!p) break;
    const char* start = p - key_;
    if (std::memcmp(start, text_.data(), m) == 0) return static_cast<std::size_t>(start - base);
    ++p;
  }
  return std::string_view::npos;
}

}  // namespace safhar
