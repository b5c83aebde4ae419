#include <gtest/gtest.h>

#include "http_support.h"
#include "server_process.h"
#include "test_dir.h"

using namespace safhar::testing;

namespace {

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
  auto key = work["volumes"][1]["b2_key"].get<std::string>();
  auto path = "/cdn/" + safhar::url_encode_component(key);
  auto whole = c.Get(path);
  ASSERT_TRUE(whole);
  EXPECT_EQ(whole->status, 200);
  EXPECT_EQ(whole->get_header_value("Content-Type"), "application/pdf");
  EXPECT_EQ(std::to_string(whole->body.size()), whole->get_header_value("Content-Length"));
  EXPECT_EQ(whole->body.size(), work["volumes"][1]["file_size_bytes"].get<std::size_t>());
  EXPECT_EQ(whole->body.rfind("%PDF-1.4", 0), 0u);

  auto part = c.Get(path, {{"Range", "bytes=2-9"}});
  ASSERT_TRUE(part);
  EXPECT_EQ(part->status, 206);
  EXPECT_EQ(part->body, whole->body.substr(2, 8));
  EXPECT_EQ(part->get_header_value("Content-Range"),
            "bytes 2-9/" + std::to_string(whole->body.size()));
  auto tail = c.Get(path, {{"Range", "bytes=-6"}});
  EXPECT_EQ(tail->body, whole->body.substr(whole->body.size() - 6));

  auto beyond = c.Get(path, {{"Range", "bytes=999999-1000000"}});
  EXPECT_EQ(beyond->status, 416);
  EXPECT_EQ(beyond->get_header_value("Content-Range"), "bytes */" + std::to_string(whole->body.size()));

  auto proxied = c.Get("/api/pdf?key=" + safhar::url_encode_component(key));
  EXPECT_EQ(proxied->body, whole->body);
}

TEST_F(ServerFiles, WorkPdfAnswersTheVolumeAddress) {
  auto c = server_->client();
  auto first = body_json(c.Get("/api/works/1-sahih-al-bukhari/pdf"));
  EXPECT_EQ(first["url"], server_->base_url() + "/cdn/books%2Fsahih%2Fvol-1.pdf");
  EXPECT_EQ(first["proxy_url"], "/api/pdf?key=books%2Fsahih%2Fvol-1.pdf");
  auto second = body_json(c.Get("/api/works/sahih-al-bukhari/pdf?volume=2"));
  EXPECT_EQ(c.Get(second["url"].get<std::string>().substr(server_->base_url().size()))->status, 200);
  EXPECT_EQ(c.Get("/api/works/sahih-al-bukhari/pdf?volume=9")->status, 404);
  EXPECT_EQ(c.Get("/api/works/sahih-al-bukhari/pdf?volume=x")->status, 400);
  EXPECT_EQ(c.Get("/api/works/fatawa-razawiyya/pdf")->status, 404);  // no file at all
}

TEST_F(ServerFiles, KeysThatLeaveTheStoreAreRefused) {
  auto c = server_->client();
  for (std::string key : {"../library.db", "books/../../etc/passwd", "/etc/passwd", "books//x.pdf",
                          "books\\x.pdf", "./books/sahih/vol-1.pdf"}) {
    auto r = c.Get("/api/pdf?key=" + safhar::url_encode_component(key));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 400) << key;
    auto cdn = c.Get("/cdn/" + safhar::url_encode_component(key));
    EXPECT_TRUE(cdn->status == 400 || cdn->status == 404) << key;
  }
  EXPECT_EQ(c.Get("/api/pdf?key=books%2Fmissing.pdf")->status, 404);
  EXPECT_EQ(c.Get("/api/pdf")->status, 400);
}

TEST_F(ServerFiles, CoversExistForSomeWorksOnly) {
  auto c = server_->client();
  auto cover = c.Get("/api/works/1/cover");
  EXPECT_EQ(cover->status, 200);
  EXPECT_EQ(cover->get_header_value("Content-Type"), "image/png");
  EXPECT_EQ(c.Get("/api/works/2/cover")->status, 404);
}

}  // namespace
