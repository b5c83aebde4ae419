/*
 * Turns a Range header and a file size into one of three answers: send the whole file, send one
 * part, or report that the range cannot be met. Text it cannot use falls back to the whole file,
 * while a well-formed range that misses the file is unsatisfiable.
 */
#include "byte_range.h"

#include <algorithm>
#include <limits>
#include <optional>

namespace safhar {
namespace {

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Decimal digits only; a number too large for 64 bits saturates, since it
// lies past the end of any file either way.
std::optional<std::uint64_t> parse_position(std::string_view s) {
  if (s.empty()) return std::nullopt;
  std::uint64_t v = 0;
  constexpr auto max = std::numeric_limits<std::uint64_t>::max();
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    auto digit = static_cast<std::uint64_t>(c - '0');
    // The test comes before the multiplication, which could wrap. With v at 1844674407370955161 a
    // next digit 5 gives exactly the maximum, while a 6 saturates. A saturated value stays there,
    // and later characters are still checked for being digits.
    v = v > (max - digit) / 10 ? max : v * 10 + digit;
  }
  return v;
}

// Setting bit 0x20 lowers an ASCII capital, so 'B' (0x42) matches 'b' (0x62) and "Bytes" is
// accepted.
bool is_bytes_unit(std::string_view unit) {
  constexpr std::string_view bytes = "bytes";
  if (unit.size() != bytes.size()) return false;
  for (std::size_t i = 0; i < unit.size(); ++i)
    if ((unit[i] | 0x20) != bytes[i]) return false;
  return true;
}

}  // namespace

ByteRange parse_byte_range(std::string_view header, std::uint64_t size) {
  using Kind = ByteRange::Kind;
  const ByteRange whole{};
  auto eq = header.find('=');
  if (eq == std::string_view::npos || !is_bytes_unit(trim(header.substr(0, eq)))) return whole;
  auto spec = trim(header.substr(eq + 1));
  if (spec.find(',') != std::string_view::npos) return whole;  // multi-range: not offered
  auto dash = spec.find('-');
  if (dash == std::string_view::npos) return whole;
  auto first_text = trim(spec.substr(0, dash));
  auto last_text = trim(spec.substr(dash + 1));
  if (first_text.empty()) {
    // "-N": the last N bytes; a suffix longer than the file is the whole file.
    auto suffix = parse_position(last_text);
    if (!suffix) return whole;
    // An empty file has no last byte, and size - 1 below would wrap around. For 1000 bytes, "-200"
    // gives 800 to 999 and "-5000" gives 0 to 999.
    if (*suffix == 0 || size == 0) return {Kind::Unsatisfiable};
    return {Kind::Part, size - std::min(*suffix, size), size - 1};
  }
  auto first = parse_position(first_text);
  if (!first) return whole;
  // An open end such as "500-" keeps this maximum until the clamp below: 500 to 999 in a file of
  // 1000 bytes.
  std::uint64_t last = std::numeric_limits<std::uint64_t>::max();
  if (!last_text.empty()) {
    auto l = parse_position(last_text);
    // A reversed range is invalid whatever the size, so "2000-1500" on 1000 bytes sends the whole
    // file, while "2000-2500" is unsatisfiable.
    if (!l || *l < *first) return whole;
    last = *l;
  }
  // Also catches an empty file, so size - 1 cannot wrap on the next line.
  if (*first >= size) return {Kind::Unsatisfiable};
  return {Kind::Part, *first, std::min(last, size - 1)};
}

}  // namespace safhar
