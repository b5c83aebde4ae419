// A string looked for in the works' texts by its rarest byte: memchr jumps
// from one place of that byte to the next and only there is the rest
// compared. Looking for the first byte instead (std::string_view::find)
// stops at nearly every Arabic letter: in UTF-8 they all begin with 0xD8 or
// 0xD9.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace safhar {

// How often each byte value occurs in a body of text.
using ByteCounts = std::array<std::uint64_t, 256>;

class TextNeedle {
 public:
  TextNeedle(std::string_view text, const ByteCounts& counts);

  // The leftmost place of the needle in `haystack` at or after `from`, or npos.
  std::size_t find_in(std::string_view haystack, std::size_t from = 0) const;
  bool in(std::string_view haystack) const { return find_in(haystack) != std::string_view::npos; }
  const std::string& text() const { return text_; }

 private:
  std::string text_;
  std::size_t key_ = 0;  // index of the rarest byte
};

}  // namespace safhar
