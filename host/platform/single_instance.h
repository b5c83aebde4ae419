// One running instance per user and data folder. The first launch takes an
// flock on a lock file in the application-data directory and listens on a
// Unix socket; a later launch finds the lock taken, hands its command line to
// the socket and ends. Nothing here needs a session bus.
//
// The socket lives under $XDG_RUNTIME_DIR (its name a hash of the data folder,
// so two data folders run side by side), else in a 0700 folder under /tmp
// whose owner is checked. Only processes of the same user are heard
// (SO_PEERCRED); a message is length-bounded and must arrive within a
// deadline, so a stuck or hostile peer cannot hold the listener.
#pragma once
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <thread>
#include <vector>

#include "result.h"

namespace safhar {

// What a second launch hands to the running instance.
struct LaunchRequest {
  std::vector<std::string> argv;   // program path first
  std::string working_directory;
  std::string activation_token;    // XDG_ACTIVATION_TOKEN or DESKTOP_STARTUP_ID, may be empty
};

// The largest message the running instance reads; a longer one is refused.
inline constexpr std::size_t kMaxLaunchMessage = 64 * 1024;
// How long a peer has to deliver its whole message.
inline constexpr std::chrono::milliseconds kLaunchMessageDeadline{2000};

// The message body (JSON); the wire adds a 4-byte big-endian length in front.
std::string encode_launch_request(const LaunchRequest& request);
std::optional<LaunchRequest> decode_launch_request(std::string_view body);

struct InstancePaths {
  std::filesystem::path lock_file;
  std::filesystem::path socket;
};

// The lock file inside `app_data_dir` and the socket for it. `runtime_dir`
// is $XDG_RUNTIME_DIR (empty when unset): used only when it is a directory
// of this user that no one else may enter; otherwise /tmp/safhar-library-<uid>
// is created 0700 and used after the same check.
Result<InstancePaths> instance_paths(const std::filesystem::path& app_data_dir, const std::string& runtime_dir);

// Whether `dir` is a real directory (not a link) owned by `uid` with no
// access for group or others.
bool is_private_directory(const std::filesystem::path& dir, uid_t uid);

// The first instance: holds the lock and the listening socket as long as it lives.
class PrimaryInstance {
 public:
  ~PrimaryInstance();
  PrimaryInstance(const PrimaryInstance&) = delete;
  PrimaryInstance& operator=(const PrimaryInstance&) = delete;

  // Accepts second launches on a thread of its own and calls `on_request`
  // there for each well-formed message from a peer of `allowed_uid`.
  void start_listening(std::function<void(LaunchRequest)> on_request, uid_t allowed_uid);

 private:
  friend struct InstanceClaim;
  PrimaryInstance(int lock_fd, int listen_fd, std::filesystem::path socket);
  void serve(std::function<void(LaunchRequest)> on_request, uid_t allowed_uid);

  int lock_fd_;
  int listen_fd_;
  int stop_pipe_[2] = {-1, -1};
  std::filesystem::path socket_;
  std::thread thread_;
};

struct InstanceClaim {
  // Set when this process is the first instance; null when the request
  // went to the running one.
  std::unique_ptr<PrimaryInstance> primary;

  // Takes the lock, or forwards `request` to the instance that holds it.
  // While the holder is still starting (its socket not yet listening) the
  // forward is retried until `patience` has passed; a holder that dies
  // meanwhile releases the lock, and this process becomes the first.
  static Result<InstanceClaim> claim(const InstancePaths& paths, const LaunchRequest& request,
                                     std::chrono::milliseconds patience);
};

// Sends one request to a listening socket and waits for its acknowledgement.
Result<bool> send_launch_request(const std::filesystem::path& socket, const LaunchRequest& request);

}  // namespace safhar
