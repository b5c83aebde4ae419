/*
 * Checks reading files, listing directories and clearing leftovers against real files in a
 * directory of each test's own. The readdir replacement linked into this executable makes a walk
 * break off partway, which shows that the error travels from list_directory's result and from
 * BookStore::list to the caller. That replacement keeps its counter for the whole process, so
 * tests that set it rely on TearDown to reset it.
 */
#include "file_reading.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>

#include "book_store.h"
#include "failing_readdir.h"

namespace fs = std::filesystem;

namespace safhar {
namespace {

class FileReadingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("safhar-reading-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    // Comes before remove_all, which has to walk the directory itself and could otherwise meet the
    // simulated failure.
    testing::fail_readdir_after(-1, 0);
    fs::remove_all(dir_);
  }
  void put(const std::string& name, const std::string& data) { std::ofstream(dir_ / name, std::ios::binary) << data; }

  fs::path dir_;
};

TEST_F(FileReadingTest, ReadsARegularFileWhole) {
  // The explicit length counts three control bytes and six characters of " bytes". Without it the
  // string would end at the leading NUL and be empty.
  put("a.bin", std::string("\0\1\2 bytes", 9));
  auto data = read_regular_file(dir_ / "a.bin");
  ASSERT_TRUE(data) << data.error();
  EXPECT_EQ(*data, std::string("\0\1\2 bytes", 9));
}

TEST_F(FileReadingTest, RefusesWhatIsNotARegularFile) {
  fs::create_directory(dir_ / "folder");
  // Nothing opens the other end of this pipe, so an ordinary blocking open for reading would hang
  // the test.
  ASSERT_EQ(::mkfifo((dir_ / "pipe").c_str(), 0600), 0);
  const std::pair<const char*, const char*> cases[] = {
      {"folder", "(os error 21)"},         // a directory is not an empty file
      {"pipe", "not a regular file"},     // and a pipe must not block the reader
      {"missing", "(os error 2)"},
  };
  for (const auto& [name, expected] : cases) {
    auto data = read_regular_file(dir_ / name);
    ASSERT_FALSE(data) << name;
    EXPECT_NE(data.error().find(expected), std::string::npos) << data.error();
    // The message has to begin with the full path, whichever way the read failed.
    EXPECT_EQ(data.error().rfind((dir_ / name).string(), 0), 0u) << data.error();
  }
}

TEST_F(FileReadingTest, ListsEntriesWithTheirTypes) {
  put("1.pdf", "x");
  fs::create_directory(dir_ / "sub");
  // The link points to a regular file but is expected as "l" alone: the type describes the entry
  // itself and not its target.
  fs::create_symlink(dir_ / "1.pdf", dir_ / "link.pdf");
  auto entries = list_directory(dir_);
  ASSERT_TRUE(entries) << entries.error();
  std::vector<std::string> seen;
  for (const auto& e : *entries)
    seen.push_back(e.name + ":" + (e.is_file ? "f" : "") + (e.is_directory ? "d" : "") + (e.is_symlink ? "l" : ""));
  // Directory order is not fixed, so the names are sorted before comparing.
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(seen, (std::vector<std::string>{"1.pdf:f", "link.pdf:l", "sub:d"}));
}

TEST_F(FileReadingTest, ADirectoryWalkThatBreaksOffIsAnErrorNotAShortList) {
  for (int i = 0; i < 6; ++i) put(std::to_string(i) + ".pdf", "x");
  // ".", ".." and two books, then the disk fails.
  testing::fail_readdir_after(4, EIO);
  auto entries = list_directory(dir_);
  ASSERT_FALSE(entries);
  EXPECT_NE(entries.error().find("(os error 5)"), std::string::npos) << entries.error();

  // The store asks this function for the data directory and keeps its books in the safhar-books
  // folder beneath it, hence the second set of files.
  BookStore store([this] { return Result<fs::path>::ok(dir_); });
  fs::create_directories(dir_ / "safhar-books");
  for (int i = 0; i < 6; ++i) std::ofstream(dir_ / "safhar-books" / (std::to_string(i) + ".pdf")) << "x";
  // The first walk left the counter at 0, where readdir keeps failing at once. Setting it again
  // lets this walk read two books before it breaks off.
  testing::fail_readdir_after(4, EIO);
  auto ids = store.list();
  ASSERT_FALSE(ids) << "a partial list would make the page drop the books it did not see";
  testing::fail_readdir_after(-1, 0);
  // The same store recovers once reading works, so the failure was not remembered.
  ASSERT_TRUE(store.list());
  EXPECT_EQ(store.list()->size(), 6u);
}

TEST_F(FileReadingTest, RemovesOnlyLeftoversOlderThanTheProcess) {
  // Two names have the form of a leftover and are old enough. "4.pdf.tmp-short" lacks the
  // twelve-character ending of "3.pdf.tmp-0123456789ab", and ".pdf.part" has nothing before the
  // extension.
  for (const char* name : {"1.pdf", "2.pdf.part", "3.pdf.tmp-0123456789ab", "notes.txt", "4.pdf.tmp-short",
                           ".pdf.part", "fresh.pdf.part"})
    put(name, "x");
  const auto now = fs::file_time_type::clock::now();
  // These files are all an hour older than the cut-off, so the ones that stay do so because of
  // their names. The fresh file is the reverse: its name fits, but its time is five seconds past
  // the cut-off.
  for (const char* name : {"1.pdf", "2.pdf.part", "3.pdf.tmp-0123456789ab", "notes.txt", "4.pdf.tmp-short", ".pdf.part"})
    fs::last_write_time(dir_ / name, now - std::chrono::hours(1));
  fs::last_write_time(dir_ / "fresh.pdf.part", now + std::chrono::seconds(5));  // written by this run
  auto removed = remove_leftovers(dir_, now);
  std::sort(removed.begin(), removed.end());
  EXPECT_EQ(removed, (std::vector<std::string>{"2.pdf.part", "3.pdf.tmp-0123456789ab"}));
  for (const char* kept : {"1.pdf", "notes.txt", "4.pdf.tmp-short", ".pdf.part", "fresh.pdf.part"})
    EXPECT_TRUE(fs::exists(dir_ / kept)) << kept;
}

}  // namespace
}  // namespace safhar
