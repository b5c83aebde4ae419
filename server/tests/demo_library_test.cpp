// Checks the generated demo library against what demos and the page's tests
// rely on. Skipped until bin/demo-library has built it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <set>

#include "server_process.h"

using namespace safhar::testing;

namespace {

TEST(ServerDemoLibrary, HoldsWhatTheDemosNeed) {
  std::string db = SAFHAR_DEMO_DB;
  struct stat st {};
  // The library is built separately, so a missing file skips the test instead of failing it.
  if (stat(db.c_str(), &st) != 0) GTEST_SKIP() << "no demo library yet; run bin/demo-library";
  // Starts the server on the existing database with an empty manifest path.
  ServerProcess server({}, "", db);
  auto c = server.client();
  auto works = body_json(c.Get("/api/works?limit=500"))["works"];
  ASSERT_GE(works.size(), 60u);
  std::set<std::string> languages;
  std::set<std::int64_t> centuries;
  int multi = 0, without_cover = 0;
  for (auto& w : works) {
    languages.insert(w["language"].get<std::string>());
    if (w["century_id"].is_number()) centuries.insert(w["century_id"].get<std::int64_t>());
    // Adding a bool counts the works for which it is true.
    multi += w["is_multi_volume"].get<bool>();
    without_cover += w["cover_url"].is_null();
  }
  // The set must match exactly, so a work in a further language fails here, whereas the counts
  // around it are mostly lower bounds.
  EXPECT_EQ(languages, (std::set<std::string>{"arabic", "english", "urdu"}));
  EXPECT_GE(centuries.size(), 8u);
  EXPECT_GE(multi, 5);
  EXPECT_GE(without_cover, 3);
  int main_categories = 0;
  auto categories = body_json(c.Get("/api/categories"))["categories"];
  for (auto& cat : categories) main_categories += cat["is_main"].get<bool>();
  EXPECT_EQ(main_categories, 9);

  auto long_book = body_json(c.Get("/api/works/jami-al-bayan"))["work"]["volumes"][0];
  EXPECT_GE(long_book["page_count"].get<int>(), 500);
  // The slashes in the key are encoded as %2F. Bytes 0 to 4 are the five characters that open a
  // PDF, which shows that the file itself is there.
  auto file = c.Get("/cdn/books%2Friyad-al-salihin%2Fbook.pdf", {{"Range", "bytes=0-4"}});
  EXPECT_EQ(file->status, 206);
  EXPECT_EQ(file->body, "%PDF-");
  EXPECT_GE(body_json(c.Get("/api/articles"))["total"].get<int>(), 4);

  // The reading lists belong to this account, so the address must match the one in the generated
  // library.
  auto tokens = sign_in(server, "reader@safhar.example");
  auto lists = body_json(c.Get("/api/lists", bearer(tokens["token"])))["lists"];
  EXPECT_GE(lists.size(), 3u);
}

}  // namespace
