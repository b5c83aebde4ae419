/*
 * Wraps POSIX file and directory calls so that handles close on every return path and failures
 * come back as Result errors. remove_leftovers() builds on list_directory() and
 * is_leftover_name(), and deletes only old regular files with a matching name. No state is shared
 * between calls.
 */
#include "file_reading.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>

#include "fs_errors.h"

namespace fs = std::filesystem;

namespace safhar {

namespace {

// Sole owner of a file descriptor. Copying is deleted because two owners would close the same
// number twice, possibly hitting a file opened in between.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() { if (fd_ >= 0) ::close(fd_); }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

class DirectoryStream {
 public:
  explicit DirectoryStream(DIR* dir) : dir_(dir) {}
  ~DirectoryStream() { if (dir_) ::closedir(dir_); }
  DirectoryStream(const DirectoryStream&) = delete;
  DirectoryStream& operator=(const DirectoryStream&) = delete;
  DIR* get() const { return dir_; }

 private:
  DIR* dir_;
};

bool ends_with(const std::string& text, const std::string& suffix) {
  return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

}  // namespace

Result<std::string> read_regular_file(const fs::path& path) {
  using R = Result<std::string>;
  // O_NONBLOCK: opening a pipe must not wait for a writer; it is refused below.
  int raw;
  do {
    raw = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  } while (raw < 0 && errno == EINTR);
  if (raw < 0) return R::fail(fs_error_errno(path, errno));
  Descriptor fd(raw);
  struct stat st {};
  // The type is checked on the open descriptor, not the path, so swapping the file after open()
  // cannot change what is read.
  if (::fstat(fd.get(), &st) != 0) return R::fail(fs_error_errno(path, errno));
  if (S_ISDIR(st.st_mode)) return R::fail(fs_error_errno(path, EISDIR));
  if (!S_ISREG(st.st_mode)) return R::fail(path.string() + ": not a regular file");

  std::string data;
  // The length is fixed here: bytes appended later are not read, and an empty file skips the loop
  // and answers an empty string.
  data.resize(static_cast<std::size_t>(st.st_size));
  std::size_t done = 0;
  while (done < data.size()) {
    // pread may return fewer bytes than asked, so each round continues at `done`: after 4096 of
    // 10000 bytes it asks for 5904 at offset 4096.
    ssize_t n = ::pread(fd.get(), data.data() + done, data.size() - done, static_cast<off_t>(done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return R::fail(fs_error_errno(path, errno));
    }
    if (n == 0) return R::fail(path.string() + ": the file shrank while it was read");
    done += static_cast<std::size_t>(n);
  }
  return R::ok(std::move(data));
}

Result<std::vector<DirectoryEntry>> list_directory(const fs::path& dir) {
  using R = Result<std::vector<DirectoryEntry>>;
  DirectoryStream stream(::opendir(dir.c_str()));
  if (!stream.get()) return R::fail(fs_error_errno(dir, errno));
  std::vector<DirectoryEntry> entries;
  for (;;) {
    // Cleared before each readdir, since a stale value from an earlier call would make a normal
    // end look like a failure.
    errno = 0;
    struct dirent* entry = ::readdir(stream.get());
    if (!entry) {
      // readdir answers NULL both at the end and on failure; only errno tells.
      if (errno != 0) return R::fail(fs_error_errno(dir, errno));
      break;
    }
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    DirectoryEntry out{name};
    struct stat st {};
    // Without following links, a symlink is reported as itself rather than as its target. A pipe
    // or device leaves all three flags false.
    if (::fstatat(::dirfd(stream.get()), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    out.is_file = S_ISREG(st.st_mode);
    out.is_directory = S_ISDIR(st.st_mode);
    out.is_symlink = S_ISLNK(st.st_mode);
    entries.push_back(std::move(out));
  }
  return R::ok(std::move(entries));
}

bool is_leftover_name(const std::string& name) {
  // ".pdf.part" has 9 characters, so something must stand before it: "a.pdf.part" (10) matches,
  // the bare suffix does not.
  if (name.size() > 9 && ends_with(name, ".pdf.part")) return true;
  const auto at = name.rfind(".tmp-");
  // Five characters of ".tmp-" plus twelve digits must end the name, with at least one character
  // in front, as in "a.pdf.tmp-0123456789ab".
  if (at == std::string::npos || at == 0 || name.size() - at != 5 + 12) return false;
  for (std::size_t i = at + 5; i < name.size(); ++i)
    if (!std::isxdigit(static_cast<unsigned char>(name[i]))) return false;
  return true;
}

std::vector<std::string> remove_leftovers(const fs::path& dir, fs::file_time_type older_than) {
  std::vector<std::string> removed;
  auto entries = list_directory(dir);
  if (!entries) return removed;
  for (const auto& entry : *entries) {
    if (!entry.is_file || !is_leftover_name(entry.name)) continue;
    std::error_code ec;
    const fs::path path = dir / entry.name;
    const auto changed = fs::last_write_time(path, ec);
    // A file changed exactly at `older_than` stays, as does one whose time cannot be read; this
    // spares a download still being written.
    if (ec || changed >= older_than) continue;
    if (fs::remove(path, ec) && !ec) removed.push_back(entry.name);
  }
  return removed;
}

}  // namespace safhar
