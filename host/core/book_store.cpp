/*
 * Keeps books as files in one directory under the application data, named by a checked id plus a
 * suffix. A new book grows piece by piece in a partial file, and committing renames it over the
 * saved name, so readers see the old copy or the whole new one. Nothing is held between calls: the
 * directory is resolved anew, files are opened and closed within one call, and the length of the
 * partial file is the record of how far a save has come. Pieces must therefore arrive in order,
 * starting at offset 0, before the commit.
 */
#include "book_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>

#include "app_data_dir.h"
#include "file_reading.h"
#include "fs_errors.h"

namespace fs = std::filesystem;

namespace safhar {

namespace {

constexpr const char* kBookSuffix = ".pdf";
// Does not end in ".pdf", so list() leaves unfinished books out.
constexpr const char* kPartSuffix = ".pdf.part";

// Closes a descriptor on every path out of a function.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() { if (fd_ >= 0) ::close(fd_); }
  // A copy would close the same descriptor twice.
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  // Closing can report a delayed write error, so writers check it.
  int close() { int rc = ::close(fd_); fd_ = -1; return rc; }

 private:
  int fd_;
};

// Every open refuses symbolic links: a link planted in the book directory must
// never let a command read or write a file outside it.
FileDescriptor open_no_follow(const fs::path& path, int flags) {
  int fd;
  do {
    // The mode applies only when the flags create the file. After a failure errno is still set,
    // and callers read it before doing anything else.
    fd = ::open(path.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, 0644);
  } while (fd < 0 && errno == EINTR);
  return FileDescriptor(fd);
}

// Asks the open descriptor, not the path, so the length belongs to the file being read or written
// even if the name is replaced meanwhile.
Result<std::uint64_t> file_length(int fd, const fs::path& path) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return Result<std::uint64_t>::fail(fs_error_errno(path, errno));
  return Result<std::uint64_t>::ok(static_cast<std::uint64_t>(st.st_size));
}

std::optional<std::string> write_all(int fd, std::string_view data, const fs::path& path) {
  std::size_t done = 0;
  while (done < data.size()) {
    ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fs_error_errno(path, errno);
    }
    // write may take fewer bytes than asked: if 6 of 10 are taken, the next round sends the 4 from
    // position 6.
    done += static_cast<std::size_t>(n);
  }
  return std::nullopt;
}

// Reads exactly `count` bytes at `offset`; a file that shrank meanwhile fails.
Result<std::string> read_exactly(int fd, std::uint64_t offset, std::uint64_t count, const fs::path& path) {
  std::string out;
  out.resize(static_cast<std::size_t>(count));
  std::size_t done = 0;
  while (done < out.size()) {
    ssize_t n = ::pread(fd, out.data() + done, out.size() - done, static_cast<off_t>(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return Result<std::string>::fail(fs_error_errno(path, errno));
    }
    // End of file before the count is reached is an error, so a caller never gets a short or
    // zero-padded range.
    if (n == 0) return Result<std::string>::fail(path.string() + ": failed to fill whole buffer (unexpected end of file)");
    done += static_cast<std::size_t>(n);
  }
  return Result<std::string>::ok(std::move(out));
}

// unlink(2) answering true / false for a missing file / an error text.
Result<bool> unlink_if_present(const fs::path& path) {
  if (::unlink(path.c_str()) == 0) return Result<bool>::ok(true);
  if (errno == ENOENT) return Result<bool>::ok(false);
  return Result<bool>::fail(fs_error_errno(path, errno));
}

}  // namespace

// The id becomes a file name. With no slash among the allowed characters it cannot name another
// directory, and every path is built through this check in book_path.
std::optional<std::string> book_id_error(std::string_view id) {
  if (id.empty() || id.size() > 128) return std::string("book id must be 1..128 characters");
  for (char c : id) {
    const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                         c == '.' || c == '_';
    if (!allowed) return std::string("book id may only contain letters, digits, '_', '-' and '.'");
  }
  if (id == "." || id == "..") return std::string("invalid book id");
  return std::nullopt;
}

// Accepts decimal digits after at most one '+': "+5" gives 5, while "", "+" and "5 " give nullopt.
std::optional<std::uint64_t> parse_book_offset(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
    // Tests before multiplying, so the value cannot wrap. With value 1844674407370955161 a next
    // digit of 5 gives exactly the 64-bit maximum and passes; a 6 lowers the limit to
    // 1844674407370955160 and is refused.
    if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

BookStore::BookStore(AppDataResolver app_data_dir) : app_data_dir_(std::move(app_data_dir)) {}

Result<fs::path> BookStore::book_dir() const {
  using R = Result<fs::path>;
  auto base = app_data_dir_ ? app_data_dir_() : R::fail("no resolver");
  if (!base) return R::fail("could not resolve the app data directory: " + base.error());
  fs::path dir = *base / kBookDirName;
  std::error_code ec;
  // Runs for each operation, so a directory removed while the program runs is made again; one that
  // already exists is no error.
  fs::create_directories(dir, ec);
  if (ec) return R::fail("could not create " + fs_error(dir, ec));
  return R::ok(dir);
}

Result<fs::path> BookStore::book_path(std::string_view id, const char* suffix) const {
  if (auto error = book_id_error(id)) return Result<fs::path>::fail(*error);
  auto dir = book_dir();
  if (!dir) return dir;
  return Result<fs::path>::ok(*dir / (std::string(id) + suffix));
}

Result<std::vector<std::string>> BookStore::list() const {
  using R = Result<std::vector<std::string>>;
  auto dir = book_dir();
  if (!dir) return R::fail(dir.error());
  // A directory that cannot be read to its end fails: a short list would
  // tell the page that the missing books are gone.
  auto entries = list_directory(*dir);
  if (!entries) return R::fail(entries.error());
  std::vector<std::string> ids;
  const std::string_view suffix = kBookSuffix;
  for (const auto& entry : *entries) {
    const std::string& name = entry.name;
    // The length test keeps the subtraction from going below zero for names shorter than the
    // suffix. "abc.pdf" is listed as "abc".
    if (name.size() > 3 && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
      ids.push_back(name.substr(0, name.size() - suffix.size()));
  }
  return R::ok(std::move(ids));
}

// Removes the saved book only; a partial file of the same id stays. A missing book answers false,
// not an error.
Result<bool> BookStore::remove(std::string_view id) const {
  auto path = book_path(id, kBookSuffix);
  if (!path) return Result<bool>::fail(path.error());
  return unlink_if_present(*path);
}

Result<bool> BookStore::exists(std::string_view id) const {
  auto path = book_path(id, kBookSuffix);
  if (!path) return Result<bool>::fail(path.error());
  struct stat st {};
  // lstat does not follow links, so a link counts as absent, in line with the opens that refuse
  // it. A failed lookup also answers false.
  return Result<bool>::ok(::lstat(path->c_str(), &st) == 0 && S_ISREG(st.st_mode));
}

Result<std::string> BookStore::read(std::string_view id) const {
  // The whole book is the range that the end clamps to its length.
  return read_range(id, 0, std::numeric_limits<std::uint64_t>::max());
}

Result<std::string> BookStore::read_range(std::string_view id, std::uint64_t start, std::uint64_t end) const {
  using R = Result<std::string>;
  auto path = book_path(id, kBookSuffix);
  if (!path) return R::fail(path.error());
  auto fd = open_no_follow(*path, O_RDONLY);
  if (!fd.valid()) return R::fail(fs_error_errno(*path, errno));
  auto length = file_length(fd.get(), *path);
  if (!length) return R::fail(length.error());
  // Clamping the end first and then the start keeps s <= e <= length, so e - s cannot wrap. For a
  // book of 1000 bytes, 900 to 2000 gives the last 100, and 1500 to 2000 gives an empty string.
  const std::uint64_t e = std::min(end, *length);
  const std::uint64_t s = std::min(start, e);
  return read_exactly(fd.get(), s, e - s, *path);
}

Result<std::optional<std::uint64_t>> BookStore::size(std::string_view id) const {
  using R = Result<std::optional<std::uint64_t>>;
  auto path = book_path(id, kBookSuffix);
  if (!path) return R::fail(path.error());
  struct stat st {};
  if (::lstat(path->c_str(), &st) != 0) {
    if (errno == ENOENT) return R::ok(std::nullopt);
    return R::fail(fs_error_errno(*path, errno));
  }
  // Something other than a regular file is answered like a missing book.
  if (!S_ISREG(st.st_mode)) return R::ok(std::nullopt);
  return R::ok(static_cast<std::uint64_t>(st.st_size));
}

// Returns the new length, which is the offset the next piece must carry: 5 bytes at 0 give 5, and
// the next piece goes at 5. Sending offset 0 again empties the file and starts over.
Result<std::uint64_t> BookStore::write_part(std::string_view id, std::uint64_t offset, std::string_view piece) const {
  using R = Result<std::uint64_t>;
  auto path = book_path(id, kPartSuffix);
  if (!path) return R::fail(path.error());
  // Offset 0 starts a download afresh; any later piece only extends an
  // existing partial file and never creates one.
  const int flags = offset == 0 ? (O_WRONLY | O_CREAT | O_TRUNC) : (O_WRONLY | O_APPEND);
  auto fd = open_no_follow(*path, flags);
  if (!fd.valid()) return R::fail(fs_error_errno(*path, errno));
  auto length = file_length(fd.get(), *path);
  if (!length) return length;
  // The only guard against a piece sent twice or out of order.
  if (*length != offset)
    return R::fail(path->string() + ": piece at " + std::to_string(offset) + " but " + std::to_string(*length) +
                   " bytes written");
  // A write that fails midway leaves the file longer than the offset, so repeating that piece is
  // refused and the save has to restart from 0.
  if (auto error = write_all(fd.get(), piece, *path)) return R::fail(*error);
  if (fd.close() != 0) return R::fail(fs_error_errno(*path, errno));
  return R::ok(offset + piece.size());
}

Result<std::uint64_t> BookStore::commit_part(std::string_view id) const {
  using R = Result<std::uint64_t>;
  auto partial = book_path(id, kPartSuffix);
  if (!partial) return R::fail(partial.error());
  // Lies in the same directory as the partial file, so the rename stays within one file system and
  // replaces an earlier copy in one step.
  const fs::path saved = partial->parent_path() / (std::string(id) + kBookSuffix);
  auto fd = open_no_follow(*partial, O_RDONLY);
  if (!fd.valid()) return R::fail(fs_error_errno(*partial, errno));
  auto length = file_length(fd.get(), *partial);
  if (!length) return length;
  // An empty partial is deleted and reported as a failure, leaving an earlier saved book
  // untouched.
  if (*length == 0) {
    fd.close();
    ::unlink(partial->c_str());
    return R::fail("download produced an empty file");
  }
  // The bytes reach the disk before the rename publishes them, so a power
  // cut cannot leave a committed book empty or short.
  if (::fsync(fd.get()) != 0) return R::fail(fs_error_errno(*partial, errno));
  fd.close();
  if (::rename(partial->c_str(), saved.c_str()) != 0) return R::fail(fs_error_errno(saved, errno));
  sync_directory(saved.parent_path());
  return R::ok(*length);
}

// A missing partial file answers false, so a download can call this before its first piece.
Result<bool> BookStore::discard_part(std::string_view id) const {
  auto path = book_path(id, kPartSuffix);
  if (!path) return Result<bool>::fail(path.error());
  return unlink_if_present(*path);
}

}  // namespace safhar
