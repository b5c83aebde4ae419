// The one Range header this server honours: a single byte range, clamped to
// the file as HTTP asks. Anything else (other units, multi-ranges, invalid
// ranges) is ignored and the whole file is sent.
#pragma once

#include <cstdint>
#include <string_view>

namespace safhar {

struct ByteRange {
  enum class Kind { Whole, Part, Unsatisfiable } kind = Kind::Whole;
  // For Part: the first and last byte, inclusive, both inside the file.
  std::uint64_t first = 0;
  std::uint64_t last = 0;
};

ByteRange parse_byte_range(std::string_view header, std::uint64_t size);

}  // namespace safhar
