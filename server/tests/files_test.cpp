/*
 * Tests how files reach the reader: PDFs through the CDN route and the proxy route, and cover
 * images. Much of it concerns the Range header, which must give exact slices of a file, be refused
 * with 416 or be ignored, while JSON answers take no notice of it. The tests fetch a file whole
 * first and compare the partial answers with it, so they need no fixed file contents.
 */
#include <gtest/gtest.h>

#include "http_support.h"
#include "server_process.h"
#include "test_dir.h"

using namespace safhar::testing;

namespace {

// A fresh server for each test; the directory is declared first and so outlives it.
class ServerFiles : public ::testing::Test {
 protected:
  void SetUp() override { server_ = std::make_unique<ServerProcess>(std::vector<std::string>{}, write_small_manifest(dir_.path)); }
  TempDir dir_;
  std::unique_ptr<ServerProcess> server_;
};

TEST_F(ServerFiles, ConfigPointsAtTheCdnRouteThatServesWholeFilesAndRanges) {
  auto c = server_->client();
  auto cdn = body_json(c.Get("/api/config"))["cdnUrl"].get<std::string>();
  EXPECT_EQ(cdn, server_->base_url() + "/cdn");
  auto work = body_json(c.Get("/api/works/sahih-al-bukhari"))["work"];
  // The second volume is chosen for its key, which has a blank, parentheses and Arabic letters and
  // so tests the encoding.
  auto key = work["volumes"][1]["b2_key"].get<std::string>();
  auto path = "/cdn/" + safhar::url_encode_component(key);
  auto whole = c.Get(path);
  ASSERT_TRUE(whole);
  EXPECT_EQ(whole->status, 200);
  EXPECT_EQ(whole->get_header_value("Content-Type"), "application/pdf");
  EXPECT_EQ(std::to_string(whole->body.size()), whole->get_header_value("Content-Length"));
  EXPECT_EQ(whole->body.size(), work["volumes"][1]["file_size_bytes"].get<std::size_t>());
  // Searching backwards from position 0 can only match at the start, so this checks a prefix.
  EXPECT_EQ(whole->body.rfind("%PDF-1.4", 0), 0u);

  auto part = c.Get(path, {{"Range", "bytes=2-9"}});
  ASSERT_TRUE(part);
  EXPECT_EQ(part->status, 206);
  // Both ends of a range are inclusive: 2-9 is eight bytes.
  EXPECT_EQ(part->body, whole->body.substr(2, 8));
  EXPECT_EQ(part->get_header_value("Content-Range"),
            "bytes 2-9/" + std::to_string(whole->body.size()));
  // A range without a start counts from the end: the last six bytes.
  auto tail = c.Get(path, {{"Range", "bytes=-6"}});
  EXPECT_EQ(tail->body, whole->body.substr(whole->body.size() - 6));

  auto beyond = c.Get(path, {{"Range", "bytes=999999-1000000"}});
  EXPECT_EQ(beyond->status, 416);
  EXPECT_EQ(beyond->get_header_value("Content-Range"), "bytes */" + std::to_string(whole->body.size()));

  auto proxied = c.Get("/api/pdf?key=" + safhar::url_encode_component(key));
  EXPECT_EQ(proxied->body, whole->body);
}

// One Range header and what it must give on a file of `size` bytes: the
// status and, for 206, the first and last byte (inclusive).
struct RangeCase {
  std::string header;
  int status;
  // Left at 0 for the 200 and 416 cases, where the test does not read them.
  std::size_t first = 0, last = 0;
};

// Builds the cases from the real size, because the edges depend on it: for 1000 bytes, "bytes=-6"
// means 994 to 999, and "bytes=1000-" starts just past the last byte. The file must have at least
// 6 bytes for the subtraction, and at most 1048576 for the cases that expect its end to be
// reached.
std::vector<RangeCase> range_cases(std::size_t size) {
  auto n = std::to_string(size);
  return {
      {"bytes=2-9", 206, 2, 9},
      {"bytes=5-", 206, 5, size - 1},
      {"bytes=-6", 206, size - 6, size - 1},
      {"BYTES=0-3", 206, 0, 3},  // the unit is case-insensitive
      // An end past the file is the last byte; a longer suffix is the whole file.
      {"bytes=0-1048575", 206, 0, size - 1},
      {"bytes=" + std::to_string(size - 1) + "-99999999999999999999999", 206, size - 1, size - 1},
      {"bytes=-1048576", 206, 0, size - 1},
      // Nothing of the file is in these.
      {"bytes=" + n + "-", 416},
      {"bytes=" + n + "-" + std::to_string(size + 10), 416},
      {"bytes=-0", 416},
      // Unknown units, invalid ranges and multi-ranges are ignored: the whole file.
      {"items=0-5", 200},
      {"bytes=5-2", 200},
      {"bytes=abc", 200},
      {"bytes=", 200},
      {"bytes=0-1,5-", 200},
      {"bytes=0-1, 4-5", 200},
  };
}

TEST_F(ServerFiles, RangesAreClampedToTheFileAndBadOnesIgnored) {
  auto c = server_->client();
  const std::string key = "books/sahih/vol-1.pdf";
  // Two routes for the same PDF and one for a cover image must treat ranges alike.
  for (std::string path : {"/cdn/" + safhar::url_encode_component(key),
                           "/api/pdf?key=" + safhar::url_encode_component(key),
                           std::string("/api/works/1/cover")}) {
    auto whole = c.Get(path);
    ASSERT_TRUE(whole);
    ASSERT_EQ(whole->status, 200);
    const auto size = whole->body.size();
    // Keeps the fixed positions in the cases, up to byte 9, inside the file.
    ASSERT_GT(size, 10u) << path;
    for (auto& rc : range_cases(size)) {
      SCOPED_TRACE(path + " with Range: " + rc.header);
      auto r = c.Get(path, {{"Range", rc.header}});
      ASSERT_TRUE(r) << "no complete answer";
      EXPECT_EQ(r->status, rc.status);
      // The length must be that of the part sent, not of the whole file.
      EXPECT_EQ(r->get_header_value("Content-Length"), std::to_string(r->body.size()));
      if (rc.status == 206) {
        // Comparing inside EXPECT_TRUE keeps binary contents out of the failure message, which
        // gives the size instead.
        EXPECT_TRUE(r->body == whole->body.substr(rc.first, rc.last - rc.first + 1))
            << r->body.size() << " bytes";
        // Counted separately, because reading the value would not reveal a second header of the
        // same name.
        EXPECT_EQ(r->headers.count("Content-Range"), 1u);
        EXPECT_EQ(r->get_header_value("Content-Range"), "bytes " + std::to_string(rc.first) + "-" +
                                                            std::to_string(rc.last) + "/" +
                                                            std::to_string(size));
      } else if (rc.status == 416) {
        EXPECT_EQ(r->headers.count("Content-Range"), 1u);
        EXPECT_EQ(r->get_header_value("Content-Range"), "bytes */" + std::to_string(size));
        EXPECT_EQ(body_json(r)["error"], "Requested range not satisfiable");
      } else {
        EXPECT_TRUE(r->body == whole->body) << r->body.size() << " bytes";
        EXPECT_FALSE(r->has_header("Content-Range"));
      }
    }
  }
}

TEST_F(ServerFiles, JsonAnswersAreNeverCutByARange) {
  auto c = server_->client();
  // Covers errors as well as successes: an unknown route and an unknown work must keep their
  // status and full body, since JSON cut short could not be parsed.
  for (std::string path : {"/api/config", "/api/works?limit=2", "/api/no-such-route", "/api/works/999"}) {
    auto whole = c.Get(path);
    ASSERT_TRUE(whole);
    for (std::string range : {"bytes=0-3", "bytes=0-1,5-", "bytes=-1", "items=0-5"}) {
      auto r = c.Get(path, {{"Range", range}});
      ASSERT_TRUE(r) << path << " " << range;
      EXPECT_EQ(r->status, whole->status) << path << " " << range;
      EXPECT_EQ(r->body, whole->body) << path << " " << range;
      EXPECT_FALSE(r->has_header("Content-Range")) << path << " " << range;
    }
  }
}

TEST_F(ServerFiles, WorkPdfAnswersTheVolumeAddress) {
  auto c = server_->client();
  // Without a volume parameter the answer is the first volume. One address is absolute, the other
  // a path on this server.
  auto first = body_json(c.Get("/api/works/1-sahih-al-bukhari/pdf"));
  EXPECT_EQ(first["url"], server_->base_url() + "/cdn/books%2Fsahih%2Fvol-1.pdf");
  EXPECT_EQ(first["proxy_url"], "/api/pdf?key=books%2Fsahih%2Fvol-1.pdf");
  auto second = body_json(c.Get("/api/works/sahih-al-bukhari/pdf?volume=2"));
  // The client takes a path, so the server's own address is cut off the front.
  EXPECT_EQ(c.Get(second["url"].get<std::string>().substr(server_->base_url().size()))->status, 200);
  // A volume that does not exist is 404, one that is not a number is 400.
  EXPECT_EQ(c.Get("/api/works/sahih-al-bukhari/pdf?volume=9")->status, 404);
  EXPECT_EQ(c.Get("/api/works/sahih-al-bukhari/pdf?volume=x")->status, 400);
  EXPECT_EQ(c.Get("/api/works/fatawa-razawiyya/pdf")->status, 404);  // no file at all
}

TEST_F(ServerFiles, KeysThatLeaveTheStoreAreRefused) {
  auto c = server_->client();
  // Parent steps, an absolute path, an empty segment, a backslash and a "." segment. The last key
  // would lead to a file that exists, yet it is refused for its form.
  for (std::string key : {"../library.db", "books/../../etc/passwd", "/etc/passwd", "books//x.pdf",
                          "books\\x.pdf", "./books/sahih/vol-1.pdf"}) {
    auto r = c.Get("/api/pdf?key=" + safhar::url_encode_component(key));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 400) << key;
    auto cdn = c.Get("/cdn/" + safhar::url_encode_component(key));
    // Either status will do on this route, as long as no file is served.
    EXPECT_TRUE(cdn->status == 400 || cdn->status == 404) << key;
  }
  // A well-formed key without a file is 404, while a request without a key is 400.
  EXPECT_EQ(c.Get("/api/pdf?key=books%2Fmissing.pdf")->status, 404);
  EXPECT_EQ(c.Get("/api/pdf")->status, 400);
}

// A work without a cover gives 404 rather than a substitute image.
TEST_F(ServerFiles, CoversExistForSomeWorksOnly) {
  auto c = server_->client();
  auto cover = c.Get("/api/works/1/cover");
  EXPECT_EQ(cover->status, 200);
  EXPECT_EQ(cover->get_header_value("Content-Type"), "image/png");
  EXPECT_EQ(c.Get("/api/works/2/cover")->status, 404);
}

}  // namespace
