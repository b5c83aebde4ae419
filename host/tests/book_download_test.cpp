/*
 * Runs real downloads against an HTTP server inside the test process and checks what they leave on
 * disk. The fixture starts the server on a free loopback port, then builds a BookStore over a
 * temporary directory and a BookDownloads that may fetch from that server's origin and one example
 * CDN. The tests call download() and look at its result, at the finished file and at the ".part"
 * file beside it. The server thread has to be running before a test body starts and joined before
 * the fixture is destroyed.
 */
#include "book_download.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;

namespace safhar {
namespace {

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// A small library server: a whole book, a missing one, one that breaks off
// and one that trickles so a download can be cancelled midway.
class BookDownloadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("safhar-download-" + std::to_string(::getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_);
    book_.resize(20u << 20);
    // The value advances by 131/128 per byte, so it skips a number now and then (index 42 gives
    // 42, index 43 gives 44). The pattern therefore does not line up with 256-byte blocks, and a
    // lost or shifted byte shows up in the comparison.
    for (size_t i = 0; i < book_.size(); ++i) book_[i] = static_cast<char>((i * 131) >> 7);
    server_.Get("/cdn/book.pdf", [this](const httplib::Request&, httplib::Response& res) {
      res.set_content(book_, "application/pdf");
    });
    server_.Get("/cdn/broken.pdf", [](const httplib::Request&, httplib::Response& res) {
      // Announces 1,000,000 bytes but gives up after five pieces of 100,000, so the client can
      // tell from the announced length that the body is incomplete.
      res.set_content_provider(1'000'000, "application/pdf", [](size_t offset, size_t, httplib::DataSink& sink) {
        if (offset >= 500'000) return false;  // the connection drops halfway
        std::string piece(100'000, 'x');
        return sink.write(piece.data(), piece.size());
      });
    });
    server_.Get("/cdn/slow.pdf", [](const httplib::Request&, httplib::Response& res) {
      // At 64 KiB per 20 ms the whole body would take about 15 seconds, which leaves ample time to
      // cancel it midway.
      res.set_content_provider(50'000'000, "application/pdf", [](size_t, size_t, httplib::DataSink& sink) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        std::string piece(64 * 1024, 'y');
        return sink.write(piece.data(), piece.size());
      });
    });
    // Binding comes before the thread starts, because the port chosen here goes into origin_ and
    // so into the list of allowed origins.
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    origin_ = "http://127.0.0.1:" + std::to_string(port_);
    store_ = std::make_shared<BookStore>([this]() { return Result<fs::path>::ok(root_); });
    downloads_ = std::make_unique<BookDownloads>(store_, std::vector<std::string>{origin_, "https://cdn.example"});
  }
  void TearDown() override {
    server_.stop();
    // stop() makes the listening call return; a std::thread still joinable at destruction would
    // terminate the process.
    thread_.join();
    fs::remove_all(root_);
  }

  fs::path book_path(const std::string& id) const { return root_ / "safhar-books" / (id + ".pdf"); }
  bool has_partial(const std::string& id) const { return fs::exists(root_ / "safhar-books" / (id + ".pdf.part")); }

  fs::path root_;
  std::string book_;
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
  std::string origin_;
  std::shared_ptr<BookStore> store_;
  std::unique_ptr<BookDownloads> downloads_;
};

TEST_F(BookDownloadTest, OnlyTheLibraryServerAndItsCdnAreFetched) {
  const std::string port = std::to_string(port_);
  // The last URL shows that the host is compared without regard to case and that an explicit 443
  // equals the https default.
  for (const std::string& allowed : std::vector<std::string>{origin_ + "/cdn/book.pdf", "https://cdn.example/a/b.pdf", "https://CDN.example:443/x"})
    EXPECT_EQ(downloads_->refusal(allowed), std::nullopt) << allowed;
  // In the "@evil.example" URL the text before the "@" is user information and the real host is
  // evil.example. It begins with the allowed origin, so comparing string prefixes would let it
  // through.
  for (const std::string& hostile : std::vector<std::string>{
           "http://127.0.0.1:1/cdn/book.pdf",              // another port
           "http://localhost:" + port + "/cdn/book.pdf",  // another host name
           "https://127.0.0.1:" + port + "/cdn/book.pdf",  // another scheme
           "http://user@127.0.0.1:" + port + "/cdn/book.pdf",
           "http://127.0.0.1:" + port + "@evil.example/book.pdf",
           "http://cdn.example/b.pdf",                    // the CDN over plain http
           "file:///etc/passwd", "ftp://cdn.example/b.pdf", "javascript:alert(1)", "/cdn/book.pdf", "", "http://"}) {
    auto refused = downloads_->refusal(hostile);
    ASSERT_TRUE(refused.has_value()) << hostile;
    EXPECT_EQ(refused->rfind("download refused", 0), 0u) << *refused;
    EXPECT_FALSE(downloads_->download("x", hostile, nullptr)) << hostile;
  }
  EXPECT_FALSE(downloads_->download("../escape", origin_ + "/cdn/book.pdf", nullptr));
}

TEST_F(BookDownloadTest, StreamsTheBookIntoTheStoreWithProgress) {
  std::vector<std::pair<std::uint64_t, std::uint64_t>> seen;
  auto saved = downloads_->download("42", origin_ + "/cdn/book.pdf",
                                    [&](std::uint64_t received, std::uint64_t total) { seen.emplace_back(received, total); });
  ASSERT_TRUE(saved) << saved.error();
  EXPECT_EQ(*saved, book_.size());
  EXPECT_EQ(slurp(book_path("42")), book_);
  EXPECT_FALSE(has_partial("42"));
  ASSERT_GE(seen.size(), 3u);
  // Progress opens with a report of 0 bytes that already carries the full total, and closes with
  // received equal to the book's size.
  EXPECT_EQ(seen.front().first, 0u);
  EXPECT_EQ(seen.back().first, book_.size());
  for (size_t i = 1; i < seen.size(); ++i) {
    EXPECT_GE(seen[i].first, seen[i - 1].first);
    EXPECT_EQ(seen[i].second, book_.size());
  }
}

TEST_F(BookDownloadTest, AFailedDownloadLeavesNoPartialFileAndKeepsTheEarlierCopy) {
  ASSERT_TRUE(downloads_->download("7", origin_ + "/cdn/book.pdf", nullptr));
  for (const char* path : {"/cdn/missing.pdf", "/cdn/broken.pdf"}) {
    auto failed = downloads_->download("7", origin_ + path, nullptr);
    ASSERT_FALSE(failed) << path;
    EXPECT_FALSE(has_partial("7")) << path;
    EXPECT_EQ(slurp(book_path("7")), book_) << path;
  }
  EXPECT_EQ(downloads_->download("7", origin_ + "/cdn/missing.pdf", nullptr).error(), "HTTP 404");
  // The server gone: nothing listens on that port any more.
  server_.stop();
  EXPECT_FALSE(downloads_->download("7", origin_ + "/cdn/book.pdf", nullptr));
  EXPECT_EQ(slurp(book_path("7")), book_);
}

TEST_F(BookDownloadTest, ACancelledDownloadStopsAndASecondOneOfTheSameBookIsRefused) {
  // A placeholder that differs from "cancelled", so the check below cannot pass unless the thread
  // stored a result.
  Result<std::uint64_t> outcome = Result<std::uint64_t>::fail("not run");
  std::atomic<bool> started{false};
  std::thread running([&] {
    outcome = downloads_->download("9", origin_ + "/cdn/slow.pdf", [&](std::uint64_t received, std::uint64_t) {
      // The opening report of 0 bytes is ignored: the main thread goes on once data has arrived,
      // so the cancel hits a transfer under way.
      if (received > 0) started = true;
    });
  });
  while (!started) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  // Another URL but the same id: the refusal goes by the book, since both downloads would write
  // the same partial file.
  auto second = downloads_->download("9", origin_ + "/cdn/book.pdf", nullptr);
  EXPECT_EQ(second.error(), "this book is already being downloaded");
  EXPECT_TRUE(downloads_->cancel("9"));
  // outcome is a plain variable written by the thread, so it may be read only after the join.
  running.join();
  EXPECT_EQ(outcome.error(), "cancelled");
  EXPECT_FALSE(has_partial("9"));
  EXPECT_FALSE(fs::exists(book_path("9")));
  EXPECT_FALSE(downloads_->cancel("9"));
}

}  // namespace
}  // namespace safhar
