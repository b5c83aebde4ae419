/*
 * Formats file errors and replaces whole files safely against crashes. The order in
 * write_file_atomically() matters: write, fsync, rename, then fsync of the directory; renaming
 * before the flush could leave a truncated target after a power cut.
 */
#include "fs_errors.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "host_context.h"

namespace safhar {

std::string fs_error(const std::filesystem::path& path, const std::error_code& ec) {
  // A missing file gives, for instance, "/b/a.pdf: No such file or directory (os error 2)".
  return path.string() + ": " + ec.message() + " (os error " + std::to_string(ec.value()) + ")";
}

std::string fs_error_errno(const std::filesystem::path& path, int err) {
  return fs_error(path, std::error_code(err, std::generic_category()));
}

void sync_directory(const std::filesystem::path& dir) {
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // Best effort: the rename has already happened, so a failure here is not reported.
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

Result<bool> write_file_atomically(const std::filesystem::path& target, const std::string& data) {
  std::filesystem::path temp = target;
  temp += ".tmp-" + random_key().substr(0, 12);
  // O_EXCL refuses an existing temporary name, so two writers cannot share one file.
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return Result<bool>::fail(fs_error_errno(temp, errno));
  std::size_t done = 0;
  while (done < data.size()) {
    ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      // Saved first, because close and unlink may overwrite errno.
      int err = errno;
      ::close(fd);
      ::unlink(temp.c_str());
      return Result<bool>::fail(fs_error_errno(target, err));
    }
    done += static_cast<std::size_t>(n);
  }
  if (::fsync(fd) != 0 || ::close(fd) != 0) {
    int err = errno;
    ::unlink(temp.c_str());
    return Result<bool>::fail(fs_error_errno(target, err));
  }
  if (::rename(temp.c_str(), target.c_str()) != 0) {
    int err = errno;
    ::unlink(temp.c_str());
    return Result<bool>::fail(fs_error_errno(target, err));
  }
  sync_directory(target.parent_path());
  return Result<bool>::ok(true);
}

}  // namespace safhar
