/*
 * Checks how request paths turn into embedded assets and how asset bodies are unpacked. The lookup
 * tests run resolve_asset over a small hand-made table, so their results do not depend on what was
 * built in; the last two tests call asset_body, first on the real embedded table and then on a
 * record with damaged data. The order of the hand-made records matters, because one test takes a
 * slice of them by position.
 */
#include "asset_table.h"

#include <gtest/gtest.h>

#include "content_type.h"

namespace safhar {
namespace {

// A small table with the shapes of real keys; bodies stored raw.
const unsigned char kIndex[] = "<html>index</html>";
const unsigned char kReader[] = "<html>reader</html>";
const unsigned char kFont[] = "font";
const unsigned char kWorker[] = "worker";
// End pointers and sizes leave out the terminating NUL that sizeof counts: "<html>index</html>" is
// 18 characters in a 19-byte array. The font and worker lengths are literals and must change with
// their strings.
const AssetRecord kRecords[] = {
    {"/index.html", kIndex, kIndex + sizeof kIndex - 1, false, sizeof kIndex - 1},
    {"/vlereader/index.html", kReader, kReader + sizeof kReader - 1, false, sizeof kReader - 1},
    {"/fonts/Jameel Noori Nastaleeq Regular.woff2", kFont, kFont + 4, false, 4},
    {"/pdfjs/pdf.worker.min.mjs", kWorker, kWorker + 6, false, 6},
};

struct Case {
  const char* request;
  const char* expected_key;  // nullptr: refused
  // Log lines written before the answer was found: 0 for an exact key, 2 for "/vlereader/", whose
  // index.html is the second fallback, 3 for "/books/...", which ends at the shell document.
  std::size_t fallback_lines;
};

TEST(AssetLookup, ResolvesPathsAndFallsBackToTheShellDocument) {
  AssetTable table(kRecords, std::size(kRecords));
  const Case cases[] = {
      {"/", "/index.html", 1},
      {"", "/index.html", 1},
      {"/index.html", "/index.html", 0},
      {"/books/sahih-al-bukhari-12", "/index.html", 3},
      {"/library/authors?tab=1#x", "/index.html", 3},
      {"/vlereader/", "/vlereader/index.html", 2},
      {"/vlereader/?slug=x&page=3", "/vlereader/index.html", 2},
      {"/fonts/Jameel%20Noori%20Nastaleeq%20Regular.woff2", "/fonts/Jameel Noori Nastaleeq Regular.woff2", 0},
      {"/pdfjs/pdf.worker.min.mjs", "/pdfjs/pdf.worker.min.mjs", 0},
  };
  for (const auto& c : cases) {
    auto r = resolve_asset(table, c.request);
    ASSERT_EQ(r.status, AssetResolution::Status::Found) << c.request;
    EXPECT_EQ(r.asset->key, c.expected_key) << c.request;
    EXPECT_EQ(r.debug_log.size(), c.fallback_lines) << c.request;
  }
}

TEST(AssetLookup, FallbackLinesNameThePath) {
  AssetTable table(kRecords, std::size(kRecords));
  auto r = resolve_asset(table, "/books/x");
  ASSERT_EQ(r.debug_log.size(), 3u);
  EXPECT_EQ(r.debug_log[0], "Asset `/books/x` not found; fallback to /books/x.html");
  EXPECT_EQ(r.debug_log[1], "Asset `/books/x` not found; fallback to /books/x/index.html");
  EXPECT_EQ(r.debug_log[2], "Asset `/books/x` not found; fallback to index.html");
}

TEST(AssetLookup, RefusesTraversalAndMalformedEncodings) {
  AssetTable table(kRecords, std::size(kRecords));
  // "%2e%2e" decodes to ".." and is refused like the plain form; "/vlereader/../index.html" is
  // refused although it would normalise to a key in the table.
  for (const char* bad : {"/../etc/passwd", "/vlereader/../index.html", "/%2e%2e/secret", "/index.html%00.png",
                          "/%00", "/bad%zz", "/trailing%4", "/a\\..\\b"}) {
    auto r = resolve_asset(table, bad);
    EXPECT_EQ(r.status, AssetResolution::Status::BadRequest) << bad;
    EXPECT_EQ(r.asset, nullptr) << bad;
  }
}

TEST(AssetLookup, MissingShellDocumentIsNotFound) {
  // Skips the two HTML records, so the last fallback to index.html misses as well.
  AssetTable table(kRecords + 2, 2);
  EXPECT_EQ(resolve_asset(table, "/nothing").status, AssetResolution::Status::NotFound);
}

TEST(EmbeddedAssets, HoldTheEntryDocumentsAndDecompress) {
  const AssetTable& table = AssetTable::embedded();
  for (const char* key : {"/index.html", "/app.js", "/pdfjs/pdf.min.mjs", "/pdfjs/pdf.worker.min.mjs",
                          "/vendor/lucide.min.js"}) {
    const Asset* a = table.find(key);
    ASSERT_NE(a, nullptr) << key;
    auto body = asset_body(*a);
    ASSERT_TRUE(body.has_value()) << key;
    EXPECT_EQ(body->size(), a->original_size) << key;
  }
  auto index = asset_body(*table.find("/index.html"));
  EXPECT_NE(index->find("<html"), std::string::npos);
  EXPECT_EQ(index->find("__LUCIDE_INTEGRITY__"), std::string::npos) << "the build fills the integrity hash";
}

TEST(EmbeddedAssets, CorruptBrotliDataIsReportedNotServed) {
  const unsigned char junk[] = "not brotli at all";
  AssetRecord record{"/x.js", junk, junk + sizeof junk - 1, true, 100};
  AssetTable table(&record, 1);
  EXPECT_FALSE(asset_body(*table.find("/x.js")).has_value());
}

}  // namespace
}  // namespace safhar
