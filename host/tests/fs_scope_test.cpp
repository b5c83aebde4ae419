/*
 * Builds a throwaway folder tree on disk and asks the scope object which paths it lets through.
 * The fixture grants the book folder and denies the web view folder beside it, then each test
 * probes with plain paths, dot-dot climbs, symbolic links or a wider grant. Real files and links
 * are used, so a refusal cannot be put down to a missing target. The last test needs no disk: it
 * covers the step that joins a relative path to a named base folder.
 */
#include "fs_scope.h"

#include <gtest/gtest.h>

#include <fstream>

namespace fs = std::filesystem;

namespace safhar {
namespace {

class FsScopeTest : public ::testing::Test {
 protected:
  // The process id and the test name keep parallel runs apart, and the first removal clears what a
  // killed run with the same id left behind. The folders are created before the scope is told of
  // them.
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("safhar-scope-" + std::to_string(::getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    app_data_ = root_ / "app.safhar.desktop";
    books_ = app_data_ / "safhar-books";
    webview_ = app_data_ / "EBWebView";
    fs::create_directories(books_);
    fs::create_directories(webview_);
    fs::create_directories(root_ / "outside");
    std::ofstream(root_ / "outside" / "secret.txt") << "secret";
    std::ofstream(webview_ / "Cookies") << "cookies";
    scope_.deny_directory(webview_);
    ASSERT_TRUE(scope_.allow_directory(books_));
  }
  void TearDown() override { fs::remove_all(root_); }

  fs::path root_, app_data_, books_, webview_;
  FsScope scope_;
};

// None of the files named here exist, nor does the index folder, so a path must be judged without
// its target being present.
TEST_F(FsScopeTest, AllowsPathsInsideTheBookDirectory) {
  EXPECT_TRUE(scope_.check(books_ / "1.pdf"));
  EXPECT_TRUE(scope_.check(books_ / "index" / "meta.json"));
  EXPECT_TRUE(scope_.check(books_));
  EXPECT_TRUE(scope_.check(books_ / "كتاب مع مسافة.pdf"));
}

// The "-evil" sibling shares the book folder's leading characters but not its path component, so a
// plain string prefix test would let it in. The parent of the grant is refused as well.
TEST_F(FsScopeTest, RefusesEscapes) {
  for (const fs::path& p : {books_ / ".." / "EBWebView" / "Cookies", books_ / ".." / ".." / "outside" / "secret.txt",
                            fs::path("/etc/passwd"), fs::path("relative/1.pdf"), app_data_, webview_ / "Cookies",
                            root_ / "outside", fs::path(books_.string() + "-evil") / "x"}) {
    auto r = scope_.check(p);
    EXPECT_FALSE(r) << p;
    EXPECT_NE(r.error().find("forbidden path"), std::string::npos) << r.error();
  }
}

// Each link sits inside the granted folder, so its written path looks fine and only resolving the
// link shows where it leads.
TEST_F(FsScopeTest, RefusesSymlinksThatLeaveTheBookDirectory) {
  fs::create_directory_symlink(root_ / "outside", books_ / "out");
  fs::create_symlink(root_ / "outside" / "secret.txt", books_ / "secret.pdf");
  fs::create_directory_symlink(webview_, books_ / "view");
  EXPECT_FALSE(scope_.check(books_ / "out" / "secret.txt"));
  EXPECT_FALSE(scope_.check(books_ / "secret.pdf"));
  EXPECT_FALSE(scope_.check(books_ / "view" / "Cookies"));
  EXPECT_FALSE(scope_.check(books_ / "out" / "new-file.pdf")) << "a file not yet created behind a link";
}

// Grants, denials and checked paths must come down to the same real folder, whichever spelling
// each one used.
TEST_F(FsScopeTest, ADataFolderBehindALinkMatchesItsGrant) {
  // XDG_DATA_HOME (or the home folder) reached through a symbolic link.
  const fs::path linked = root_ / "linked-data";
  fs::create_directory_symlink(app_data_, linked);
  FsScope scope;
  scope.deny_directory(linked / "EBWebView");
  ASSERT_TRUE(scope.allow_directory(linked / "safhar-books"));
  EXPECT_TRUE(scope.check(linked / "safhar-books"));
  EXPECT_TRUE(scope.check(linked / "safhar-books" / "1.pdf"));
  EXPECT_TRUE(scope.check(books_ / "1.pdf")) << "the same folder by its real name";
  EXPECT_FALSE(scope.check(linked / "EBWebView" / "Cookies"));
  EXPECT_FALSE(scope.check(webview_ / "Cookies"));
  EXPECT_FALSE(scope.check(linked / "safhar-books" / ".." / "EBWebView"));
  EXPECT_FALSE(scope.check(linked / "other.json"));
}

// The denial made in SetUp outranks the wider grant that comes after it.
TEST_F(FsScopeTest, TheWebViewFolderStaysRefusedEvenWhenAParentIsGranted) {
  ASSERT_TRUE(scope_.allow_directory(app_data_));
  EXPECT_TRUE(scope_.check(app_data_ / "other.json"));
  EXPECT_FALSE(scope_.check(webview_ / "Cookies"));
  EXPECT_FALSE(scope_.check(webview_));
}

TEST(FsScopePathWithBase, JoinsOnlyRelativePathsWithTheBase) {
  const fs::path base = "/data/app";
  EXPECT_EQ(path_with_base("safhar-books/1.pdf", "AppData", base).value(), fs::path("/data/app/safhar-books/1.pdf"));
  // Joining an absolute path with the / operator of std::filesystem drops the base, so it has to
  // be refused before the join.
  EXPECT_FALSE(path_with_base("/etc/passwd", "AppData", base));
  EXPECT_FALSE(path_with_base("x", "Home", base));
  EXPECT_FALSE(path_with_base("x", "", base));
  EXPECT_FALSE(path_with_base("x", "AppData", fs::path()));
  // The explicit length 3 keeps the NUL inside the string; without it the constructor would stop
  // after "a".
  EXPECT_FALSE(path_with_base(std::string("a\0b", 3), "AppData", base));
}

}  // namespace
}  // namespace safhar
