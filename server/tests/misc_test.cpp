#include <gtest/gtest.h>

#include "server_process.h"
#include "test_dir.h"

using namespace safhar::testing;

namespace {

TEST(ServerMisc, CrossOriginAccessOnlyForThePageOrigins) {
  ServerProcess server;
  auto c = server.client();
  for (std::string origin : {"safhar-app://app", "http://127.0.0.1:5173", "http://localhost:8080"}) {
    auto r = c.Options("/api/works", {{"Origin", origin},
                                      {"Access-Control-Request-Method", "GET"},
                                      {"Access-Control-Request-Headers", "x-device-id, authorization"}});
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 204);
    EXPECT_EQ(r->get_header_value("Access-Control-Allow-Origin"), origin);
    EXPECT_NE(r->get_header_value("Access-Control-Allow-Headers").find("x-device-id"), std::string::npos);
    EXPECT_FALSE(r->has_header("Access-Control-Allow-Credentials"));
  }
  for (std::string origin : {"https://evil.example", "http://127.0.0.1.evil.example", "null"}) {
    auto r = c.Get("/api/config", {{"Origin", origin}});
    EXPECT_FALSE(r->has_header("Access-Control-Allow-Origin")) << origin;
  }
  // The reader reads a book's end by a suffix range ("bytes=-N"), which needs a preflight.
  auto ranged = c.Options("/cdn/books%2Fx%2Fbook.pdf", {{"Origin", "safhar-app://app"},
                                                      {"Access-Control-Request-Method", "GET"},
                                                      {"Access-Control-Request-Headers", "range"}});
  EXPECT_NE(ranged->get_header_value("Access-Control-Allow-Headers").find("Range"), std::string::npos);
  EXPECT_NE(ranged->get_header_value("Access-Control-Expose-Headers").find("Content-Range"), std::string::npos);
  // Error answers carry the headers too, so the page can read the message.
  auto missing = c.Get("/api/works/none", {{"Origin", "safhar-app://app"}});
  EXPECT_EQ(missing->status, 404);
  EXPECT_EQ(missing->get_header_value("Access-Control-Allow-Origin"), "safhar-app://app");
}

TEST(ServerMisc, VersionAndSiteContent) {
  TempDir dir;
  ServerProcess server({"--app-version", "1.0.10"}, write_small_manifest(dir.path));
  auto c = server.client();
  auto version = body_json(c.Get("/api/app/version"));
  EXPECT_EQ(version["version"], "1.0.10");
  EXPECT_EQ(version["downloadUrl"], server.base_url() + "/download");
  EXPECT_EQ(c.Get("/download")->status, 200);
  EXPECT_EQ(body_json(c.Get("/api/site-content/support_us"))["value"], "Support the library");
  EXPECT_EQ(c.Get("/api/site-content/other")->status, 404);
}

TEST(ServerMisc, ClientErrorsAreStoredAndRateLimited) {
  ServerProcess server({"--client-errors-per-minute", "3"});
  auto c = server.client();
  json report = {{"message", "window.onerror: boom"}, {"stack", nullptr}, {"path", "/library"},
                 {"platform", "desktop"}, {"app_version", nullptr}};
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(c.Post("/api/client-error", {{"x-device-id", "d1"}}, report.dump(), "application/json")->status, 201);
  EXPECT_EQ(c.Post("/api/client-error", {{"x-device-id", "d1"}}, report.dump(), "application/json")->status, 429);
  EXPECT_EQ(c.Post("/api/client-error", {{"x-device-id", "d2"}}, report.dump(), "application/json")->status, 201);
  EXPECT_EQ(c.Post("/api/client-error", {{"x-device-id", "d3"}}, "{not json", "application/json")->status, 400);
  EXPECT_EQ(c.Post("/api/client-error", {{"x-device-id", "d3"}}, "{}", "application/json")->status, 400);
}

}  // namespace
