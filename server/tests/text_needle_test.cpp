// Looking for a string by its rarest byte finds what std::string_view::find
// finds: the leftmost place at or after the start, never one that runs past
// the end.
#include "text_needle.h"

#include <gtest/gtest.h>

namespace {

TEST(ServerTextNeedle, FindsTheLeftmostPlaceLikeFind) {
  // Byte counts that make each needle's key its last, first or middle byte.
  safhar::ByteCounts counts{};
  for (auto& c : counts) c = 100;
  counts['z'] = 1;
  counts[0xAF] = 1;  // the second byte of د
  struct Case {
    std::string haystack, needle;
    std::size_t from;
  };
  const std::vector<Case> cases = {
      {"aaaz", "aaz", 0},       {"aaaz", "az", 0},         {"zaz", "z", 1},
      {"abc", "abcd", 0},       {"abcz", "z", 4},          {"xyz", "xyz", 0},
      {"zzz", "zz", 1},         {"zzz", "zz", 2},          {"", "z", 0},
      {"abc", "", 1},           {"ab zab z", "b z", 2},    {"azbz", "zb", 0},
      {"محمد بن محمد", "محمد", 1}, {"محمد بن محمد", "بن", 0}, {"حمدمحمد", "محمد", 0},
  };
  for (auto& c : cases) {
    safhar::TextNeedle needle(c.needle, counts);
    EXPECT_EQ(needle.find_in(c.haystack, c.from), std::string_view(c.haystack).find(c.needle, c.from))
        << '"' << c.haystack << "\" / \"" << c.needle << "\" from " << c.from;
  }
}

}  // namespace
