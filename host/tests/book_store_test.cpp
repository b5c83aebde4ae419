/*
 * Tests book storage at two levels: BookStore called directly, and the book commands sent through
 * the Bridge. A book is saved in pieces by write_part, which fills "<id>.pdf.part" and answers the
 * length so far, and commit_part then turns that file into "<id>.pdf". The tests follow this path
 * and check that a saved book survives whatever goes wrong before the commit: empty downloads,
 * misplaced pieces, links, a killed process. Both fixtures work below a temporary directory named
 * after the process id, which is emptied before and removed after a test.
 */
#include "book_store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "bridge.h"

namespace fs = std::filesystem;

namespace safhar {
namespace {

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Writes behind the store's back to set up leftovers and foreign files. It does not create the
// directory, so a test that has not used the store yet must do that first.
void put(const fs::path& p, const std::string& data) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << data;
}

class BookStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("safhar-books-" + std::to_string(::getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_);
  }
  void TearDown() override {
    fs::remove_all(root_);
  }

  fs::path dir() const { return root_ / "safhar-books"; }
  // Each call gives a new store, so what one store saved is found by the next through the disk
  // alone. The lambda holds its own copy of the path.
  BookStore store() const {
    return BookStore([root = root_] { return Result<fs::path>::ok(root); });
  }
  // Writes a whole book through the download protocol.
  void save(const std::string& id, const std::string& data) {
    auto s = store();
    ASSERT_TRUE(s.write_part(id, 0, data)) << id;
    ASSERT_TRUE(s.commit_part(id)) << id;
  }

  fs::path root_;
};

TEST_F(BookStoreTest, ValidatesIdsInTheStatedOrder) {
  const std::string len = "book id must be 1..128 characters";
  const std::string chars = "book id may only contain letters, digits, '_', '-' and '.'";
  const std::string dots = "invalid book id";
  // Lengths count bytes, not letters: the last id has 70 + 8 + 60 = 138 bytes and gets the length
  // error although its characters are wrong too. "..." and "a..b" pass because, without a
  // separator, "." and ".." are the names that mean a directory.
  const struct { std::string id; std::string error; } cases[] = {
      {"", len},
      {std::string(129, 'a'), len},
      {std::string(128, 'a'), ""},
      {"1.2-3_x", ""},
      {"...", ""},
      {"a..b", ""},
      {"a/b", chars},
      {"a b", chars},
      {"كتاب", chars},  // 8 bytes: the length passes, the characters do not
      {"a\\b", chars},
      {std::string("a\0b", 3), chars},
      {"../etc/passwd", chars},
      {"%2e%2e", chars},
      {"..", dots},
      {".", dots},
      {std::string(70, 'x') + "كتاب" + std::string(60, 'y'), len},  // too long is reported first
  };
  for (const auto& c : cases) {
    auto error = book_id_error(c.id);
    EXPECT_EQ(error.value_or(""), c.error) << c.id;
    // Every command validates the same way before touching anything.
    auto s = store();
    auto size = s.size(c.id);
    // An accepted id need not exist: size() still succeeds and holds an empty optional.
    if (c.error.empty()) EXPECT_TRUE(size) << c.id << ": " << size.error();
    else EXPECT_EQ(size.error(), c.error) << c.id;
    EXPECT_EQ(s.write_part(c.id, 0, "x").error(), c.error.empty() ? "" : c.error);
  }
  // Nothing but the accepted ids' partial files landed, all inside the directory.
  for (const auto& entry : fs::directory_iterator(dir()))
    EXPECT_EQ(entry.path().parent_path(), dir());
  // "../etc/passwd" joined to the books directory would have landed here.
  EXPECT_FALSE(fs::exists(root_ / "etc"));
}

TEST_F(BookStoreTest, ParsesOffsetsAsPlainDecimals) {
  // One leading "+" and leading zeros are allowed, but no other sign, space, prefix or fraction.
  // 18446744073709551615 is the largest 64-bit value; one more must be refused, not wrap round to
  // 0.
  const struct { const char* text; std::optional<std::uint64_t> value; } cases[] = {
      {"0", 0}, {"+0", 0}, {"007", 7}, {"8388608", 8388608}, {"18446744073709551615", UINT64_MAX},
      {"18446744073709551616", std::nullopt}, {"99999999999999999999", std::nullopt},
      {"0x10", std::nullopt}, {"-0", std::nullopt}, {"+", std::nullopt}, {"1.5", std::nullopt},
      {"", std::nullopt}, {" 1", std::nullopt}, {"1 ", std::nullopt}, {"++1", std::nullopt}, {"1e3", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_book_offset(c.text), c.value) << '"' << c.text << '"';
}

TEST_F(BookStoreTest, StreamsPiecesInOrderAndCommitsAtomically) {
  auto s = store();
  // A later piece never creates the partial file.
  auto orphan = s.write_part("7", 5, "hello");
  ASSERT_FALSE(orphan);
  EXPECT_NE(orphan.error().find("7.pdf.part: "), std::string::npos) << orphan.error();
  EXPECT_NE(orphan.error().find("os error 2"), std::string::npos) << orphan.error();
  EXPECT_FALSE(fs::exists(dir() / "7.pdf.part"));

  // The answer is the length written so far, which is also the offset the next piece must carry: 0
  // + 5 = 5, then 5 + 5 = 10.
  EXPECT_EQ(*s.write_part("7", 0, "hello"), 5u);
  EXPECT_EQ(*s.write_part("7", 5, "world"), 10u);
  // The same piece twice: refused, one copy kept.
  auto again = s.write_part("7", 5, "world");
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error(), (dir() / "7.pdf.part").string() + ": piece at 5 but 10 bytes written");
  EXPECT_EQ(slurp(dir() / "7.pdf.part"), "helloworld");

  // A saved book of the same id stays readable until the commit replaces it.
  put(dir() / "7.pdf", "old");
  EXPECT_EQ(*s.read("7"), "old");
  EXPECT_EQ(*s.commit_part("7"), 10u);
  EXPECT_FALSE(fs::exists(dir() / "7.pdf.part"));
  EXPECT_EQ(slurp(dir() / "7.pdf"), "helloworld");
  // The outer star opens the Result, the inner one the optional that is empty for a missing book.
  EXPECT_EQ(**s.size("7"), 10u);

  // Commit without a partial file names the partial file.
  auto none = s.commit_part("7");
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().rfind((dir() / "7.pdf.part").string() + ": ", 0), 0u) << none.error();
  EXPECT_NE(none.error().find("No such file or directory"), std::string::npos);
  EXPECT_EQ(slurp(dir() / "7.pdf"), "helloworld");
}

TEST_F(BookStoreTest, OffsetZeroTruncatesALeftoverPartialFile) {
  auto s = store();
  fs::create_directories(dir());
  put(dir() / "9.pdf.part", "stale bytes from a killed download");
  EXPECT_EQ(*s.write_part("9", 0, "new"), 3u);
  EXPECT_EQ(slurp(dir() / "9.pdf.part"), "new");
}

TEST_F(BookStoreTest, EmptyCommitRemovesThePartialFileAndKeepsTheSavedBook) {
  save("5", "saved");
  auto s = store();
  // Succeeds with a length of 0: a Result tests true for success, whatever value it holds. This
  // leaves an empty partial file for the commit to reject.
  ASSERT_TRUE(s.write_part("5", 0, ""));
  auto empty = s.commit_part("5");
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error(), "download produced an empty file");
  EXPECT_FALSE(fs::exists(dir() / "5.pdf.part"));
  EXPECT_EQ(slurp(dir() / "5.pdf"), "saved");
}

TEST_F(BookStoreTest, ClampsRangeReads) {
  save("r", std::string(100, 'a').replace(90, 10, "0123456789"));
  auto s = store();
  // The digits sit at positions 90 to 99 and the end is exclusive, so 95..97 gives "56". An end
  // past the file is cut to 100; a start past the file or behind the end gives an empty answer,
  // not an error.
  const struct { std::uint64_t start, end; std::string bytes; } cases[] = {
      {90, 200, "0123456789"}, {150, 200, ""}, {20, 10, ""}, {0, 0, ""}, {95, 97, "56"},
      {0, UINT64_MAX, std::string(90, 'a') + "0123456789"}, {UINT64_MAX, UINT64_MAX, ""},
  };
  for (const auto& c : cases) {
    auto got = s.read_range("r", c.start, c.end);
    ASSERT_TRUE(got) << got.error();
    EXPECT_EQ(*got, c.bytes) << c.start << ".." << c.end;
  }
  auto missing = s.read_range("nope", 0, 10);
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.error().find("os error 2"), std::string::npos);
}

TEST_F(BookStoreTest, MissingBooksAreAnswersNotErrors) {
  auto s = store();
  EXPECT_EQ(*s.size("missing"), std::nullopt);
  EXPECT_FALSE(*s.exists("missing"));
  EXPECT_FALSE(*s.remove("missing"));
  EXPECT_FALSE(*s.discard_part("missing"));
  auto read = s.read("missing");
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error(), (dir() / "missing.pdf").string() + ": No such file or directory (os error 2)");

  save("0", "x");
  // Book and partial file now exist under one id, so the checks below show that remove() and
  // discard_part() each leave the other's file alone.
  ASSERT_TRUE(s.write_part("0", 0, "partial"));
  EXPECT_TRUE(*s.exists("0"));
  EXPECT_TRUE(*s.remove("0"));
  EXPECT_FALSE(fs::exists(dir() / "0.pdf"));
  EXPECT_TRUE(fs::exists(dir() / "0.pdf.part"));  // delete leaves a download in progress alone
  EXPECT_TRUE(*s.discard_part("0"));
  EXPECT_FALSE(fs::exists(dir() / "0.pdf.part"));

  // A directory of a book's name is neither a book nor a size.
  fs::create_directories(dir() / "d.pdf");
  EXPECT_FALSE(*s.exists("d"));
  EXPECT_EQ(*s.size("d"), std::nullopt);
}

TEST_F(BookStoreTest, ListsOnlyExactPdfNames) {
  fs::create_directories(dir());
  for (const char* name : {"1.pdf", "2.pdf.part", "3.PDF", "notes.txt"}) put(dir() / name, "x");
  auto ids = store().list();
  ASSERT_TRUE(ids);
  // "2.pdf.part" has the wrong ending, and "3.PDF" is left out because the suffix is matched by
  // case.
  EXPECT_EQ(*ids, std::vector<std::string>{"1"});
  put(dir() / ".pdf", "x");
  ids = store().list();
  // Directory order is not defined, so the ids are sorted before comparing. The file ".pdf" is
  // listed with an empty id, which the other commands would refuse.
  std::sort(ids.value().begin(), ids.value().end());
  EXPECT_EQ(*ids, (std::vector<std::string>{"", "1"}));
}

TEST_F(BookStoreTest, LinksInsideTheDirectoryNeverLeadOutOfIt) {
  fs::create_directories(dir());
  const fs::path outside = root_ / "outside.txt";
  put(outside, "secret");
  fs::create_symlink(outside, dir() / "evil.pdf");
  fs::create_symlink(outside, dir() / "trap.pdf.part");
  auto s = store();
  EXPECT_FALSE(*s.exists("evil"));
  EXPECT_EQ(*s.size("evil"), std::nullopt);
  EXPECT_FALSE(s.read("evil"));
  EXPECT_FALSE(s.read_range("evil", 0, 6));
  // Offset 0 truncates an ordinary partial file; followed through the link it would wipe the
  // outside file.
  EXPECT_FALSE(s.write_part("trap", 0, "overwrite"));
  // "secret" is 6 bytes long, so offset 6 would fit the length of the target. The refusal
  // therefore has to come from the link, not from the offset check.
  EXPECT_FALSE(s.write_part("trap", 6, "append"));
  EXPECT_FALSE(s.commit_part("trap"));
  EXPECT_TRUE(*s.remove("evil"));  // removes the link, not its target
  EXPECT_EQ(slurp(outside), "secret");
  EXPECT_TRUE(fs::is_symlink(dir() / "trap.pdf.part"));
}

TEST_F(BookStoreTest, DirectoryFailuresCarryTheirOwnMessages) {
  // The resolver's own message must come through behind the store's prefix, and no directory is
  // involved yet.
  BookStore unresolved([] { return Result<fs::path>::fail("HOME is not set"); });
  EXPECT_EQ(unresolved.size("1").error(), "could not resolve the app data directory: HOME is not set");
  EXPECT_EQ(unresolved.list().error(), "could not resolve the app data directory: HOME is not set");
  // A plain file where the directory should be: creating it fails.
  put(dir(), "not a directory");
  auto blocked = store().list();
  ASSERT_FALSE(blocked);
  EXPECT_EQ(blocked.error().rfind("could not create " + dir().string() + ": ", 0), 0u) << blocked.error();
  EXPECT_NE(blocked.error().find("(os error "), std::string::npos) << blocked.error();
}

TEST_F(BookStoreTest, AKilledDownloadNeverDamagesTheSavedBook) {
  save("42", "the old saved book");
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // The child streams pieces forever until it is killed mid-download.
    auto s = store();
    const std::string piece(1 << 20, 'n');
    std::uint64_t offset = 0;
    for (;;) {
      auto next = s.write_part("42", offset, piece);
      // _exit ends the child at once, without returning into the test framework, whose TearDown
      // would delete the directory the parent is still using.
      if (!next) ::_exit(1);
      offset = *next;
    }
  }
  // Wait until the download is under way, then kill it without warning.
  for (int i = 0; i < 2000 && !(fs::exists(dir() / "42.pdf.part") && fs::file_size(dir() / "42.pdf.part") > (4u << 20)); ++i)
    ::usleep(1000);
  ::kill(pid, SIGKILL);
  int status = 0;
  ::waitpid(pid, &status, 0);
  // Proves that the signal ended the child while it was still writing; a failed write would have
  // shown up as an ordinary exit with code 1.
  ASSERT_TRUE(WIFSIGNALED(status));

  auto s = store();
  EXPECT_EQ(*s.read("42"), "the old saved book");
  // The leftover "42.pdf.part" must not be listed as a book.
  EXPECT_EQ(*s.list(), std::vector<std::string>{"42"});
  // The next save starts afresh over the leftover partial file and replaces the book.
  EXPECT_EQ(*s.write_part("42", 0, "the new book"), 12u);
  EXPECT_EQ(*s.commit_part("42"), 12u);
  EXPECT_EQ(*s.read("42"), "the new book");
  EXPECT_FALSE(fs::exists(dir() / "42.pdf.part"));
}

// The command adapter: headers, raw bodies and JSON answers over the bridge.
class NullServices : public HostServices {
 public:
  Result<bool> open_external(const std::string&) override { return Result<bool>::ok(true); }
  void emit_event(const std::string&, const nlohmann::json&) override {}
  Result<nlohmann::json> window_query(const std::string& op) override { return Result<nlohmann::json>::fail(op); }
};

// Builds a real context and bridge over the temporary directory, with all commands registered.
// bridge_ is declared last and so destroyed first, before the context and services it was
// constructed with.
class BookCommandsTest : public BookStoreTest {
 protected:
  void SetUp() override {
    BookStoreTest::SetUp();
    // Set before the context is built and any command runs, so that the app data directory
    // resolves below root_ and not in the user's own data.
    setenv("XDG_DATA_HOME", root_.c_str(), 1);
    context_ = build_host_context(AssetTable::embedded());
    bridge_ = std::make_unique<Bridge>(*context_, services_);
    register_all_commands(*bridge_);
  }
  // Hides the base version, which is not virtual: the inherited store() and save() still use
  // root_/safhar-books, so tests of this class have to write their books through piece().
  fs::path dir() const { return root_ / "app.safhar.desktop" / "safhar-books"; }
  IpcResponse call(const std::string& cmd, const nlohmann::json& args) {
    IpcRequest r;
    r.name = "cmd." + cmd;
    r.body = args.dump();
    r.headers["x-safhar-ipc-key"] = context_->ipc_key;
    return bridge_->dispatch(r);
  }
  // Sends one raw piece. The caller sets the binary flag directly, where the window's scheme
  // handler derives it from the content type. The key is added last, so a refusal comes from the
  // command's own checks, not from a missing key.
  IpcResponse piece(const std::map<std::string, std::string>& headers, const std::string& body, bool binary = true) {
    IpcRequest r;
    r.name = "cmd.book_write_part";
    r.binary = binary;
    r.body = body;
    r.headers = headers;
    r.headers["x-safhar-ipc-key"] = context_->ipc_key;
    return bridge_->dispatch(r);
  }

  NullServices services_;
  std::unique_ptr<HostContext> context_;
  std::unique_ptr<Bridge> bridge_;
};

TEST_F(BookCommandsTest, RefusesMalformedPiecesInTheStatedOrder) {
  // Each row spoils one thing and leaves the rest valid. A control character in the id header
  // counts as a missing header, not as a bad id, while an empty offset header counts as present
  // but not a number.
  const struct { std::map<std::string, std::string> headers; bool binary; std::string error; } cases[] = {
      {{{"x-book-offset", "0"}}, true, "missing x-book-id header"},
      {{{"x-book-id", "a\x01"}, {"x-book-offset", "0"}}, true, "missing x-book-id header"},
      {{{"x-book-id", "1"}}, true, "missing x-book-offset header"},
      {{{"x-book-id", "1"}, {"x-book-offset", "0x10"}}, true, "x-book-offset is not a number"},
      {{{"x-book-id", "1"}, {"x-book-offset", ""}}, true, "x-book-offset is not a number"},
      {{{"x-book-id", "1"}, {"x-book-offset", "0"}}, false, "expected raw bytes"},
      {{{"x-book-id", "a b"}, {"x-book-offset", "0"}}, true, "book id may only contain letters, digits, '_', '-' and '.'"},
      {{{"x-book-id", ".."}, {"x-book-offset", "+0"}}, true, "invalid book id"},
  };
  for (const auto& c : cases) {
    auto r = piece(c.headers, c.binary ? "data" : "{\"id\":\"1\"}", c.binary);
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(r.body, c.error);
  }
  EXPECT_FALSE(fs::exists(dir() / "1.pdf.part"));
}

TEST_F(BookCommandsTest, DownloadRoundTripThroughTheBridge) {
  // Offsets go through the same lenient parsing as above: "+0" is 0 and "005" is 5. Answers arrive
  // as JSON text, hence "5" in quotes.
  EXPECT_EQ(piece({{"x-book-id", "12_v1"}, {"x-book-offset", "+0"}}, "01234").body, "5");
  EXPECT_EQ(piece({{"x-book-id", "12_v1"}, {"x-book-offset", "005"}}, "56789").body, "10");
  EXPECT_EQ(call("book_commit_part", {{"id", "12_v1"}}).body, "10");
  EXPECT_EQ(call("book_size", {{"id", "12_v1"}}).body, "10");
  EXPECT_EQ(call("book_size", {{"id", "13"}}).body, "null");
  EXPECT_EQ(call("book_exists", {{"id", "12_v1"}}).body, "true");
  EXPECT_EQ(call("book_list", nlohmann::json::object()).body, "[\"12_v1\"]");

  // JSON may carry the end as a floating-point number; 1.0e2 is whole, so it is taken as 100 and
  // cut to the book's 10 bytes, which leaves positions 3 to 9. Negative and fractional values are
  // refused below.
  auto range = call("book_read_range", {{"id", "12_v1"}, {"start", 3}, {"end", 1.0e2}});
  EXPECT_EQ(range.content_type, "application/octet-stream");
  EXPECT_EQ(range.body, "3456789");
  EXPECT_FALSE(call("book_read_range", {{"id", "12_v1"}, {"start", -1}, {"end", 5}}).ok());
  EXPECT_FALSE(call("book_read_range", {{"id", "12_v1"}, {"start", 1.5}, {"end", 5}}).ok());
  EXPECT_EQ(call("book_read", {{"id", "12_v1"}}).body, "0123456789");
  EXPECT_EQ(call("book_delete", {{"id", "12_v1"}}).body, "true");
  EXPECT_EQ(call("book_delete", {{"id", "12_v1"}}).body, "false");
  // The commit already turned the partial file into the book, so nothing is left to discard.
  EXPECT_EQ(call("book_discard_part", {{"id", "12_v1"}}).body, "false");
  // An id given as a JSON number is rejected as a bad argument, not converted to "12".
  EXPECT_EQ(call("book_exists", {{"id", 12}}).status, 400);
}

}  // namespace
}  // namespace safhar
