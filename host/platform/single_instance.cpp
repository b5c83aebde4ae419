/*
 * Decides which process owns a data folder and carries command lines to it from the others.
 * InstanceClaim::claim tries the lock: the winner replaces the socket and becomes a
 * PrimaryInstance, while a loser calls send_launch_request and goes round again as long as the
 * failure looks temporary. That judgement rests on errno, so send_launch_request sets it on
 * purpose before it returns a failure. The paths should come from instance_paths, which checks the
 * socket path's length beforehand. Both ends compare the peer's uid before any message byte is
 * exchanged.
 */
#include "single_instance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <iostream>

#include <nlohmann/json.hpp>

namespace safhar {

namespace {

using Clock = std::chrono::steady_clock;
constexpr char kAck = 'A';

// Reads errno, so it must be called before anything else can change it.
std::string os_error(const std::string& what) { return what + ": " + std::strerror(errno); }

// A stable name for a data folder (not a secret: the folder is not either).
std::string fnv1a_hex(const std::string& text) {
  std::uint64_t hash = 1469598103934665603ull;
  for (unsigned char c : text) {
    hash ^= c;
    hash *= 1099511628211ull;
  }
  static const char* hex = "0123456789abcdef";
  std::string out;
  // Takes the highest four bits first and keeps leading zeros, so the result is 16 digits long for
  // any input.
  for (int shift = 60; shift >= 0; shift -= 4) out += hex[(hash >> shift) & 15];
  return out;
}

int remaining_ms(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  // Clamped at zero because poll takes a negative timeout as no limit. With 0 it still reports
  // data that is already there.
  return left > 0 ? static_cast<int>(left) : 0;
}

// Reads exactly `length` bytes before `deadline`; a peer that trickles bytes
// cannot stretch the wait, since the deadline is for the whole message.
bool read_exact(int fd, char* out, std::size_t length, Clock::time_point deadline) {
  std::size_t got = 0;
  while (got < length) {
    pollfd p{fd, POLLIN, 0};
    int ready = poll(&p, 1, remaining_ms(deadline));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return false;
    ssize_t n = recv(fd, out + got, length - got, 0);
    if (n < 0 && errno == EINTR) continue;
    // Zero bytes means the peer closed before the whole message had arrived.
    if (n <= 0) return false;
    got += static_cast<std::size_t>(n);
  }
  return true;
}

bool write_all(int fd, const std::string& data, Clock::time_point deadline) {
  std::size_t sent = 0;
  while (sent < data.size()) {
    pollfd p{fd, POLLOUT, 0};
    int ready = poll(&p, 1, remaining_ms(deadline));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return false;
    // MSG_NOSIGNAL turns a write to a peer that has hung up into an error return; otherwise
    // SIGPIPE would end the process by default.
    ssize_t n = send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    sent += static_cast<std::size_t>(n);
  }
  return true;
}

std::optional<uid_t> peer_uid(int fd) {
  ucred cred{};
  socklen_t size = sizeof cred;
  // The kernel supplies these credentials, so they do not depend on anything the peer writes.
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &size) != 0) return std::nullopt;
  return cred.uid;
}

bool fill_address(const std::filesystem::path& socket, sockaddr_un& address) {
  const std::string text = socket.string();
  // One byte is kept for the terminating zero: with a sun_path of 108 bytes, 107 characters fit
  // and 108 are refused.
  if (text.size() >= sizeof address.sun_path) return false;
  address = {};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
  return true;
}

std::string framed(const std::string& body) {
  const auto n = static_cast<std::uint32_t>(body.size());
  // Highest byte first, as serve reads it back: a body of 300 bytes is 0x12C and gets the prefix
  // 00 00 01 2C.
  std::string out{static_cast<char>(n >> 24), static_cast<char>(n >> 16), static_cast<char>(n >> 8), static_cast<char>(n)};
  return out + body;
}

// Errors a retry can cure: the holder of the lock is not listening yet.
bool holder_still_starting(int error) { return error == ENOENT || error == ECONNREFUSED || error == EAGAIN; }

}  // namespace

std::string encode_launch_request(const LaunchRequest& request) {
  nlohmann::json body{{"argv", request.argv}, {"cwd", request.working_directory}, {"activation_token", request.activation_token}};
  // Arguments and paths may hold bytes that are not UTF-8. With the replace handler they become
  // replacement characters, where the default handler would throw.
  return body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::optional<LaunchRequest> decode_launch_request(std::string_view body) {
  // With exceptions turned off, bad JSON yields a discarded value, which is not an object and so
  // is refused by the next check.
  auto json = nlohmann::json::parse(body, nullptr, false);
  if (!json.is_object()) return std::nullopt;
  auto argv = json.find("argv");
  if (argv == json.end() || !argv->is_array() || argv->empty()) return std::nullopt;
  LaunchRequest request;
  for (const auto& arg : *argv) {
    if (!arg.is_string()) return std::nullopt;
    request.argv.push_back(arg.get<std::string>());
  }
  // A missing or non-string field becomes empty text, so argv alone is required.
  auto text = [&json](const char* key) {
    auto it = json.find(key);
    return it != json.end() && it->is_string() ? it->get<std::string>() : std::string();
  };
  request.working_directory = text("cwd");
  request.activation_token = text("activation_token");
  return request;
}

bool is_private_directory(const std::filesystem::path& dir, uid_t uid) {
  struct stat st{};
  // lstat looks at a link itself, so a link to a private folder fails the directory test. Of the
  // modes, 0700 passes, while 0750 leaves 050 under the mask and fails.
  if (lstat(dir.c_str(), &st) != 0) return false;
  return S_ISDIR(st.st_mode) && st.st_uid == uid && (st.st_mode & 077) == 0;
}

Result<InstancePaths> instance_paths(const std::filesystem::path& app_data_dir, const std::string& runtime_dir) {
  using R = Result<InstancePaths>;
  const uid_t uid = getuid();
  std::filesystem::path dir;
  if (!runtime_dir.empty() && runtime_dir[0] == '/' && is_private_directory(runtime_dir, uid)) {
    dir = runtime_dir;
  } else {
    dir = "/tmp/safhar-library-" + std::to_string(uid);
    // An existing entry is accepted for now, whatever it is; the check that follows decides
    // whether it can be used.
    if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return R::fail(os_error("cannot create " + dir.string()));
    // Someone else may have made it first, or linked it elsewhere: then it is not ours to use.
    if (!is_private_directory(dir, uid)) return R::fail(dir.string() + " is not a private directory of this user");
  }
  InstancePaths paths;
  paths.lock_file = app_data_dir / "instance.lock";
  // Normalizing makes /data/./lib and /data/lib share one socket name. It works on the text alone,
  // so links are not resolved.
  paths.socket = dir / ("safhar-library-" + fnv1a_hex(app_data_dir.lexically_normal().string()) + ".sock");
  sockaddr_un probe{};
  // Tested here so that claim can fill the same address later without looking at the result.
  if (!fill_address(paths.socket, probe)) return R::fail("the socket path is too long: " + paths.socket.string());
  return R::ok(paths);
}

Result<bool> send_launch_request(const std::filesystem::path& socket, const LaunchRequest& request) {
  using R = Result<bool>;
  const std::string body = encode_launch_request(request);
  if (body.size() > kMaxLaunchMessage) {
    // Set by hand because claim reads errno after a failure; this value is not one that it
    // retries.
    errno = EMSGSIZE;
    return R::fail("the command line is too long to hand to the running instance");
  }
  sockaddr_un address{};
  if (!fill_address(socket, address)) {
    errno = ENAMETOOLONG;
    return R::fail("the socket path is too long");
  }
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return R::fail(os_error("socket"));
  auto fail = [fd](std::string message) {
    // close may change errno, and the caller still needs the original reason.
    int saved = errno;
    close(fd);
    errno = saved;
    return R::fail(std::move(message));
  };
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return fail(os_error("connect"));
  // The listener must be this user's too: a link is not handed to a stranger.
  auto uid = peer_uid(fd);
  if (!uid || *uid != getuid()) {
    errno = EPERM;
    return fail("the socket belongs to another user");
  }
  // One deadline covers both sending the message and waiting for the answer.
  const auto deadline = Clock::now() + kLaunchMessageDeadline;
  if (!write_all(fd, framed(body), deadline)) return fail(os_error("could not send the command line"));
  char ack = 0;
  if (!read_exact(fd, &ack, 1, deadline) || ack != kAck) {
    // Makes a missing acknowledgement look like a refused connection, so claim tries again, and
    // may win the lock if the holder has died.
    errno = ECONNREFUSED;
    return fail("the running instance did not acknowledge");
  }
  close(fd);
  return R::ok(true);
}

// Takes over both descriptors; the destructor closes them.
PrimaryInstance::PrimaryInstance(int lock_fd, int listen_fd, std::filesystem::path socket)
    : lock_fd_(lock_fd), listen_fd_(listen_fd), socket_(std::move(socket)) {}

PrimaryInstance::~PrimaryInstance() {
  if (thread_.joinable()) {
    // serve polls without a timeout, so a byte in the pipe is what wakes it. It must have returned
    // before the descriptors it polls are closed.
    char stop = 1;
    (void)!write(stop_pipe_[1], &stop, 1);
    thread_.join();
  }
  for (int fd : stop_pipe_)
    if (fd >= 0) close(fd);
  close(listen_fd_);
  unlink(socket_.c_str());  // still under the lock, so no newer instance's socket
  close(lock_fd_);
}

void PrimaryInstance::start_listening(std::function<void(LaunchRequest)> on_request, uid_t allowed_uid) {
  // A second call while the thread runs does nothing, which keeps it from overwriting the pipe
  // that the thread polls.
  if (thread_.joinable() || pipe2(stop_pipe_, O_CLOEXEC) != 0) return;
  thread_ = std::thread([this, on_request = std::move(on_request), allowed_uid]() mutable {
    serve(std::move(on_request), allowed_uid);
  });
}

void PrimaryInstance::serve(std::function<void(LaunchRequest)> on_request, uid_t allowed_uid) {
  for (;;) {
    pollfd fds[2] = {{listen_fd_, POLLIN, 0}, {stop_pipe_[0], POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    // Looked at before the listening socket, so a stop wins over connections still waiting. A
    // message already being handled is finished first, and the destructor waits for it.
    if (fds[1].revents) return;
    if (!(fds[0].revents & POLLIN)) continue;
    int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    auto uid = peer_uid(fd);
    if (!uid || *uid != allowed_uid) {
      std::cerr << "single instance: refused a message from another user (uid "
                << (uid ? std::to_string(*uid) : "unknown") << ")\n";
      close(fd);
      continue;
    }
    const auto deadline = Clock::now() + kLaunchMessageDeadline;
    unsigned char header[4];
    std::optional<LaunchRequest> request;
    if (read_exact(fd, reinterpret_cast<char*>(header), 4, deadline)) {
      const std::uint32_t length = (std::uint32_t{header[0]} << 24) | (std::uint32_t{header[1]} << 16) |
                                   (std::uint32_t{header[2]} << 8) | header[3];
      // The announced length is checked before memory is reserved for it. An oversized one
      // allocates nothing and skips the read, leaving the request empty.
      std::string body(length <= kMaxLaunchMessage ? length : 0, '\0');
      if (length <= kMaxLaunchMessage && read_exact(fd, body.data(), length, deadline))
        request = decode_launch_request(body);
    }
    if (!request) {
      std::cerr << "single instance: dropped a malformed, oversized or late message\n";
      close(fd);
      continue;
    }
    (void)!write_all(fd, std::string(1, kAck), deadline);
    close(fd);
    // The acknowledgement has gone out by now, so a slow handler does not keep the sender waiting.
    // No other connection is accepted until it returns.
    on_request(std::move(*request));
  }
}

Result<InstanceClaim> InstanceClaim::claim(const InstancePaths& paths, const LaunchRequest& request,
                                           std::chrono::milliseconds patience) {
  using R = Result<InstanceClaim>;
  const auto deadline = Clock::now() + patience;
  for (;;) {
    // O_CLOEXEC matters for the lock: a program started from here would otherwise inherit the
    // descriptor and could keep the lock held after this process ends. O_NOFOLLOW refuses a lock
    // file that is a link.
    int lock_fd = open(paths.lock_file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (lock_fd < 0) return R::fail(os_error("cannot open " + paths.lock_file.string()));
    if (flock(lock_fd, LOCK_EX | LOCK_NB) == 0) {
      // Ours: whatever socket is there was left by an instance that died.
      if (unlink(paths.socket.c_str()) != 0 && errno != ENOENT) {
        close(lock_fd);
        return R::fail(os_error("cannot remove the stale socket " + paths.socket.string()));
      }
      int listen_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_un address{};
      fill_address(paths.socket, address);
      // listen comes last, so nobody can connect before the socket's mode is 0600. A launch that
      // arrives between bind and listen is refused and tries again.
      if (listen_fd < 0 || bind(listen_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
          chmod(paths.socket.c_str(), 0600) != 0 || listen(listen_fd, 16) != 0) {
        std::string error = os_error("cannot listen on " + paths.socket.string());
        if (listen_fd >= 0) close(listen_fd);
        close(lock_fd);
        return R::fail(error);
      }
      InstanceClaim claim;
      // The constructor is private and open to this struct as a friend, which make_unique could
      // not use. From here on the object owns both descriptors.
      claim.primary.reset(new PrimaryInstance(lock_fd, listen_fd, paths.socket));
      return R::ok(std::move(claim));
    }
    // Saved first because close may overwrite it.
    const int lock_error = errno;
    close(lock_fd);
    if (lock_error != EWOULDBLOCK) return R::fail("cannot lock " + paths.lock_file.string() + ": " + std::strerror(lock_error));
    auto sent = send_launch_request(paths.socket, request);
    // An empty claim tells the caller that the request was delivered.
    if (sent) return R::ok(InstanceClaim{});
    // errno still holds the reason left by send_launch_request, so no other call may come between.
    // The time is tested after an attempt, so even a patience of zero gets one try.
    if (!holder_still_starting(errno) || Clock::now() >= deadline)
      return R::fail("the running instance could not be reached: " + sent.error());
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
  }
}

}  // namespace safhar
