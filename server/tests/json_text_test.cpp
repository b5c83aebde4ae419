// JSON written as text says what the nlohmann tree printed for the same
// values: strings with every kind of escape and broken UTF-8, and whole work
// rows with and without their optional fields.
#include "json_text.h"

#include <gtest/gtest.h>

#include "db.h"
#include "work_rows.h"

namespace {

TEST(ServerJsonText, StringsAreEscapedLikeTheTreePrintsThem) {
  const std::vector<std::string> cases = {
      "",
      "plain",
      "صحيح البخاري",
      "موسیٰ و صلوٰۃ",
      "quote \" backslash \\ slash /",
      std::string("controls \x01\x1f\b\f\n\r\t and nul ") + '\0' + "!",
      "\x7f delete stays",
      "emoji \xF0\x9F\x93\x96 and U+10FFFF \xF4\x8F\xBF\xBF",
      "lone continuation \x80 here",
      "cut short \xD8",
      "overlong \xC0\xAF and \xE0\x80\xAF",
      "surrogate \xED\xA0\x80",
      "past the last code point \xF4\x90\x80\x80",
      "\xFF\xFE",
      "three cut short \xE2\x80 and four \xF0\x9F\x93",
      "\xF0\x9F\x93",
  };
  for (const auto& text : cases) {
    std::string written;
    safhar::append_json_string(written, text);
    EXPECT_EQ(written, safhar::json(text).dump(-1, ' ', false, safhar::json::error_handler_t::replace)) << text;
    EXPECT_TRUE(safhar::json::accept(written)) << written;
  }
}

TEST(ServerJsonText, AWorkRowAsTextIsTheRowAsATree) {
  safhar::Database db(":memory:");
  // The columns of the catalogue's work query, in its order.
  const std::vector<std::string> rows = {
      "SELECT 7, 'sahih-7', 'صحيح \"البخاري\"', NULL, 'Sahih\\n', 'arabic', NULL, 'ed. \\', 'verified', 'covers/7.jpg',"
      " 3, 'صحيح البخاري', '2025-01-02T03:04:05.000Z', 1735787045000, 12, 'bukhari', 'البخاري', NULL, 'al-Bukhari',"
      " 256, 3, 2, 'Hadith', NULL, 'books/7.pdf', NULL",
      "SELECT 8, 'x-8', NULL, 'اردو', NULL, 'urdu', 'ناشر', NULL, 'pending', NULL, 1, '', '2025-01-02', 0,"
      " NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL",
      "SELECT 9, 'y-9', NULL, NULL, 'Only Latin', 'english', NULL, NULL, 'verified', NULL, 0, 'only latin',"
      " CAST(X'C3A9E280' AS TEXT), 5, 1, 'a', NULL, NULL, 'Author', NULL, NULL, NULL, NULL, NULL, NULL, NULL",
  };
  for (const auto& sql : rows) {
    auto st = db.prepare(sql);
    ASSERT_TRUE(st.step());
    std::string text;
    safhar::append_work_row_json(text, st, "http://127.0.0.1:8787");
    // What the tree's printer sent for the same row.
    const auto printed = safhar::work_row_json(st, "http://127.0.0.1:8787")
                             .dump(-1, ' ', false, safhar::json::error_handler_t::replace);
    EXPECT_EQ(safhar::json::parse(text), safhar::json::parse(printed)) << text;
  }
}

}  // namespace
