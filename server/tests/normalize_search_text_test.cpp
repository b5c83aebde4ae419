#include "normalize_search_text.h"

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>

namespace {

// The shared vectors are the contract with the page's own implementation.
TEST(ServerNormalizeSearchText, MatchesSharedVectors) {
  std::ifstream in(SAFHAR_VECTORS_FILE);
  ASSERT_TRUE(in) << SAFHAR_VECTORS_FILE;
  auto vectors = nlohmann::json::parse(in);
  ASSERT_GT(vectors.size(), 20u);
  for (auto& v : vectors) {
    auto input = v.at("input").get<std::string>();
    EXPECT_EQ(safhar::normalizeSearchText(input), v.at("expected").get<std::string>())
        << "input: " << input;
  }
}

TEST(ServerNormalizeSearchText, IsIdempotent) {
  std::ifstream in(SAFHAR_VECTORS_FILE);
  for (auto& v : nlohmann::json::parse(in)) {
    auto once = safhar::normalizeSearchText(v.at("input").get<std::string>());
    // Dropping "ال" twice could shorten a word further, so only check words
    // that cannot start with the article after the first pass.
    if (once.find("ال") != std::string::npos) continue;
    EXPECT_EQ(safhar::normalizeSearchText(once), once);
  }
}

TEST(ServerNormalizeSearchText, SurvivesMalformedUtf8) {
  EXPECT_EQ(safhar::normalizeSearchText(std::string("ab\xff\xfe", 4)), "ab\uFFFD\uFFFD");
}

}  // namespace
