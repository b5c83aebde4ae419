/*
 * Tests the read side of the catalogue: works, authors, categories and centuries, with their
 * search, filters, sorting and paging. The tests on the fixture share one server with four works
 * from a small manifest, which is possible because they send nothing but GET requests. The test of
 * capped totals starts its own server, since it needs thousands of works.
 */
#include <gtest/gtest.h>

#include "http_support.h"
#include "server_process.h"
#include "test_dir.h"

using namespace safhar::testing;

namespace {

// The server and its directory live for the whole suite. A test added here that changes data would
// disturb the others.
class ServerCatalogue : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new TempDir();
    server_ = new ServerProcess({}, write_small_manifest(dir_->path));
  }
  static void TearDownTestSuite() {
    // The server goes first, as its manifest was written in the directory.
    delete server_;
    delete dir_;
  }
  // Checks the status as well as fetching the body. A request without an answer is recorded as a
  // failure and gives a null value, since the result must not be dereferenced then.
  json get(const std::string& path, int expected_status = 200) {
    auto r = server_->client().Get(path);
    EXPECT_TRUE(r);
    if (!r) return json();
    EXPECT_EQ(r->status, expected_status) << path << ": " << r->body;
    return body_json(r);
  }
  // Keeps the order of the answer, so comparing with a list of ids checks sorting too.
  std::vector<int> ids(const json& works) {
    std::vector<int> out;
    for (auto& w : works) out.push_back(w["work_id"]);
    return out;
  }
  static TempDir* dir_;
  static ServerProcess* server_;
};
TempDir* ServerCatalogue::dir_ = nullptr;
ServerProcess* ServerCatalogue::server_ = nullptr;

TEST_F(ServerCatalogue, WorkRowCarriesTheFieldsThePageReads) {
  auto body = get("/api/works?limit=50&sort=title");
  ASSERT_EQ(body["total"], 4);
  EXPECT_EQ(body["capped"], false);
  json sahih;
  // Picks the row by its id, so the test does not depend on where the title order puts it.
  for (auto& w : body["works"])
    if (w["work_id"] == 1) sahih = w;
  EXPECT_EQ(sahih["slug"], "sahih-al-bukhari");
  EXPECT_EQ(sahih["author_name"], "البخاري");
  // The death year is a string while the century is a number; the year 256 falls in the third
  // century, 201 to 300.
  EXPECT_EQ(sahih["author_death_hijri"], "256");
  EXPECT_EQ(sahih["century_id"], 3);
  EXPECT_EQ(sahih["category_name"], "Hadith (الحديث الشريف)");
  EXPECT_EQ(sahih["total_volume_count"], 2);
  EXPECT_EQ(sahih["is_multi_volume"], true);
  EXPECT_EQ(sahih["primary_b2_key"], "books/sahih/vol-1.pdf");
  EXPECT_EQ(sahih["cover_url"], server_->base_url() + "/api/works/1/cover");
  // Normalising drops the Arabic article from the author's name but leaves the Latin "al-" in
  // place.
  EXPECT_EQ(sahih["search_text"], "صحيح بخاري sahih al-bukhari بخاري al-bukhari");
}

TEST_F(ServerCatalogue, SearchNormalisesTheQueryAndRanks) {
  // Diacritics, hamza forms and the article in the query do not matter.
  EXPECT_EQ(ids(get("/api/works?q=" + safhar::url_encode_component("رياض الصالحين"))["works"]),
            std::vector<int>{2});
  EXPECT_EQ(ids(get("/api/works?q=" + safhar::url_encode_component("فتاوي"))["works"]),
            std::vector<int>{3});
  // The stored text is in lower case, and the query matches inside "al-bukhari".
  EXPECT_EQ(ids(get("/api/works?q=BUKHARI")["works"]), std::vector<int>{1});
  EXPECT_EQ(get("/api/works?q=zzzz")["total"], 0);
}

TEST_F(ServerCatalogue, FiltersSortsAndPages) {
  EXPECT_EQ(ids(get("/api/works?lang=urdu")["works"]), std::vector<int>{3});
  EXPECT_EQ(ids(get("/api/works?cat=1&sort=death")["works"]), (std::vector<int>{3, 4}));
  EXPECT_EQ(ids(get("/api/works?century=7")["works"]), std::vector<int>{2});
  EXPECT_EQ(ids(get("/api/works?author=3")["works"]), std::vector<int>{3});
  // Works whose author has no death year come last in both directions.
  EXPECT_EQ(ids(get("/api/works?sort=death")["works"]), (std::vector<int>{1, 2, 3, 4}));
  EXPECT_EQ(ids(get("/api/works?sort=death-desc")["works"]), (std::vector<int>{3, 2, 1, 4}));
  EXPECT_EQ(ids(get("/api/works?sort=created_at")["works"]), (std::vector<int>{4, 3, 2, 1}));
  // Skips works 1 and 2 of the order checked above. The total counts the matches, not the rows on
  // the page.
  auto page = get("/api/works?sort=death&limit=2&offset=2");
  EXPECT_EQ(ids(page["works"]), (std::vector<int>{3, 4}));
  EXPECT_EQ(page["total"], 4);
  EXPECT_EQ(ids(get("/api/authors/1/works")["works"]), std::vector<int>{1});
  EXPECT_EQ(ids(get("/api/categories/2/works?sort=title-desc")["works"]), (std::vector<int>{1, 2}));
}

TEST_F(ServerCatalogue, HostileQueriesAreHarmlessOrRefused) {
  // SQL metacharacters are just text.
  for (std::string q : {"' OR 1=1 --", "%", "_", "\"; DROP TABLE works; --", "\\"}) {
    auto body = get("/api/works?q=" + safhar::url_encode_component(q));
    EXPECT_EQ(body["total"], 0) << q;
  }
  EXPECT_EQ(get("/api/works")["total"], 4);
  // A limit out of range is moved to the nearest bound, 1 or 500, even when the number is too
  // large for 64 bits.
  EXPECT_EQ(get("/api/works?limit=99999999999999999999")["limit"], 500);
  EXPECT_EQ(get("/api/works?limit=-5")["limit"], 1);
  // Unlike a numeric limit, these are refused rather than corrected, including a negative offset.
  // So is a limit that is not a number, and the query of 600 characters after the loop.
  for (std::string bad : {"offset=-1", "limit=ten", "cat=abc", "author=-3", "century=1x",
                          "sort=nonsense", "lang=AR%27", "verification=maybe"}) {
    auto body = get("/api/works?" + bad, 400);
    EXPECT_TRUE(body["error"].is_string()) << bad;
  }
  get("/api/works?q=" + std::string(600, 'a'), 400);
}

TEST_F(ServerCatalogue, WorkDetailBySlugIdOrPrefixedSlug) {
  // With a leading number the id decides and the rest is ignored, so "1-anything" still finds work
  // 1.
  for (std::string key : {"sahih-al-bukhari", "1", "1-sahih-al-bukhari", "1-anything"}) {
    auto body = get("/api/works/" + key);
    EXPECT_EQ(body["work"]["work_id"], 1) << key;
  }
  auto work = get("/api/works/sahih-al-bukhari")["work"];
  ASSERT_EQ(work["volumes"].size(), 2u);
  EXPECT_EQ(work["volumes"][1]["volume_number"], 2);
  // This key has a blank, parentheses and Arabic letters, and is given here without URL encoding.
  EXPECT_EQ(work["volumes"][1]["b2_key"], "books/sahih/vol 2 (شرح).pdf");
  EXPECT_GT(work["volumes"][0]["file_size_bytes"].get<int>(), 1000);
  EXPECT_EQ(work["century_label"], "القرن 3 هـ");
  EXPECT_EQ(get("/api/works/no-such-book", 404)["error"], "Work not found");
  get("/api/works/999", 404);
}

TEST_F(ServerCatalogue, AuthorsCategoriesAndCenturies) {
  auto authors = get("/api/authors?limit=500");
  EXPECT_EQ(authors["total"], 4);
  // Without a sort the authors come by death year, earliest first.
  EXPECT_EQ(authors["authors"][0]["slug"], "al-bukhari");
  EXPECT_EQ(authors["authors"][0]["book_count"], 1);
  EXPECT_EQ(authors["authors"].back()["slug"], "unknown");  // no death year: last
  EXPECT_EQ(get("/api/authors?century=none")["authors"][0]["slug"], "unknown");
  // The author without a death year does not move to the front when the order is reversed.
  EXPECT_EQ(get("/api/authors?sort=death-desc")["authors"][0]["slug"], "raza-khan");
  EXPECT_EQ(get("/api/authors?q=" + safhar::url_encode_component("النووي"))["total"], 1);
  get("/api/authors?sort=sideways", 400);
  auto groups = get("/api/authors/by-century");
  EXPECT_EQ(groups["total"], 4);
  // Authors without a century form a group of their own with a null id, after the others.
  EXPECT_TRUE(groups["centuries"].back()["century_id"].is_null());
  auto cats = get("/api/categories?limit=500");
  EXPECT_EQ(cats["total"], 2);
  EXPECT_EQ(cats["categories"][1]["book_count"], 2);
  EXPECT_EQ(get("/api/categories?q=" + safhar::url_encode_component("حديث"))["total"], 1);
  auto centuries = get("/api/centuries")["centuries"];
  ASSERT_GE(centuries.size(), 3u);
  EXPECT_EQ(centuries[0]["century_id"], 3);
}

}  // namespace

namespace {

// The tool adds 10500 works, 500 above the cap. A search that matches more than 10000 reports
// 10000 and sets the flag, so its total means "at least"; the plain list is counted in full.
TEST(ServerCatalogueScale, LargeSearchTotalsAreCappedLowerBounds) {
  ServerProcess server;
  server.run_tool({"scale", "--db", server.db_path(), "--count", "10500"});
  auto c = server.client();
  auto capped = body_json(c.Get("/api/works?limit=5&q=synthetic"));
  EXPECT_EQ(capped["capped"], true);
  EXPECT_EQ(capped["total"], 10000);
  EXPECT_EQ(capped["works"].size(), 5u);
  auto exact = body_json(c.Get("/api/works?limit=5"));
  EXPECT_EQ(exact["capped"], false);
  EXPECT_EQ(exact["total"], 10500);
}

}  // namespace
