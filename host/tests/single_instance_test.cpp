#include "single_instance.h"

#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <condition_variable>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <future>
#include <mutex>

#include "app_data_dir.h"
#include "deep_links.h"
#include "second_launch.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace safhar {
namespace {

// Collects what the listener hands over, on its thread.
class Received {
 public:
  void add(LaunchRequest r) {
    std::lock_guard lock(mutex_);
    requests_.push_back(std::move(r));
    changed_.notify_all();
  }
  bool wait_for(std::size_t count, std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return requests_.size() >= count; });
  }
  std::vector<LaunchRequest> all() {
    std::lock_guard lock(mutex_);
    return requests_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<LaunchRequest> requests_;
};

class SingleInstanceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/safhar-instance-XXXXXX";
    root_ = mkdtemp(pattern);
    data_ = root_ / "data";
    ASSERT_TRUE(create_private_directories(data_));
    auto paths = instance_paths(data_, root_.string());
    ASSERT_TRUE(paths) << paths.error();
    paths_ = *paths;
  }
  void TearDown() override { fs::remove_all(root_); }

  std::unique_ptr<PrimaryInstance> listening_primary(Received& received, uid_t allowed = getuid()) {
    auto claim = InstanceClaim::claim(paths_, launch({"safhar-library"}), 0ms);
    EXPECT_TRUE(claim && claim->primary);
    if (!claim || !claim->primary) return nullptr;
    auto primary = std::move(claim.value().primary);
    primary->start_listening([&received](LaunchRequest r) { received.add(std::move(r)); }, allowed);
    return primary;
  }

  static LaunchRequest launch(std::vector<std::string> argv) {
    LaunchRequest r;
    r.argv = std::move(argv);
    r.working_directory = "/home/reader";
    r.activation_token = "token-1";
    return r;
  }

  // Connects to the socket and sends raw bytes; answers what came back.
  std::string raw_exchange(const std::string& bytes, bool then_wait = true) {
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::strcpy(a.sun_path, paths_.socket.c_str());
    EXPECT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    if (!bytes.empty()) {
      // A listener that refuses the peer may hang up before the bytes are all
      // sent; that is a refusal too, and the answer below stays empty.
      ssize_t sent = send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (sent != ssize_t(bytes.size())) EXPECT_TRUE(errno == EPIPE || errno == ECONNRESET) << std::strerror(errno);
    }
    std::string answer;
    char c;
    if (then_wait)
      while (recv(fd, &c, 1, 0) == 1) answer += c;
    close(fd);
    return answer;
  }

  static std::string frame(uint32_t length, const std::string& body) {
    std::string out{char(length >> 24), char(length >> 16), char(length >> 8), char(length)};
    return out + body;
  }

  fs::path root_, data_;
  InstancePaths paths_;
};

TEST_F(SingleInstanceTest, ASecondLaunchHandsItsCommandLineToTheFirst) {
  Received received;
  auto primary = listening_primary(received);
  ASSERT_TRUE(primary);
  auto second = InstanceClaim::claim(paths_, launch({"safhar-library", "safhar://auth?code=abc"}), 1000ms);
  ASSERT_TRUE(second) << second.error();
  EXPECT_FALSE(second->primary) << "the lock is held: this launch only forwards";
  ASSERT_TRUE(received.wait_for(1, 2s));
  auto got = received.all()[0];
  EXPECT_EQ(got.argv, (std::vector<std::string>{"safhar-library", "safhar://auth?code=abc"}));
  EXPECT_EQ(got.working_directory, "/home/reader");
  EXPECT_EQ(got.activation_token, "token-1");

  struct stat st{};
  ASSERT_EQ(stat(paths_.socket.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(SingleInstanceTest, AStaleSocketIsReplacedOnlyByTheHolderOfTheLock) {
  // A crashed first instance leaves its socket file behind, nobody listening.
  int dead = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  std::strcpy(a.sun_path, paths_.socket.c_str());
  ASSERT_EQ(bind(dead, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  close(dead);
  ASSERT_TRUE(fs::exists(paths_.socket));

  // While someone holds the lock (an instance still starting), a launch
  // waits, gives up after its patience and leaves the socket alone.
  int holder = open(paths_.lock_file.c_str(), O_RDWR | O_CREAT, 0600);
  ASSERT_EQ(flock(holder, LOCK_EX), 0);
  auto waited = InstanceClaim::claim(paths_, launch({"safhar-library"}), 200ms);
  EXPECT_FALSE(waited);
  EXPECT_TRUE(fs::exists(paths_.socket));

  // The holder dies while a launch waits: that launch becomes the first.
  auto pending = std::async(std::launch::async, [&] { return InstanceClaim::claim(paths_, launch({"safhar-library"}), 3000ms); });
  std::this_thread::sleep_for(150ms);
  close(holder);
  auto claimed = pending.get();
  ASSERT_TRUE(claimed) << claimed.error();
  ASSERT_TRUE(claimed->primary);

  Received received;
  claimed.value().primary->start_listening([&received](LaunchRequest r) { received.add(std::move(r)); }, getuid());
  ASSERT_TRUE(send_launch_request(paths_.socket, launch({"safhar-library"})));
  EXPECT_TRUE(received.wait_for(1, 2s));

  claimed.value().primary.reset();
  EXPECT_FALSE(fs::exists(paths_.socket)) << "the first instance removes its socket on the way out";
}

TEST_F(SingleInstanceTest, MalformedOversizedAndSilentPeersAreDroppedAndTheListenerGoesOn) {
  Received received;
  auto primary = listening_primary(received);
  ASSERT_TRUE(primary);
  const std::string good = encode_launch_request(launch({"safhar-library"}));
  struct Case { const char* what; std::string bytes; };
  const Case cases[] = {
      {"length beyond the bound", frame(kMaxLaunchMessage + 1, std::string(16, 'x'))},
      {"a length of 4 GiB", frame(0xFFFFFFFFu, "")},
      {"not JSON", frame(5, "hello")},
      {"argv not a list", frame(12, R"({"argv":"x"})")},
      {"argv holding a number", frame(14, R"({"argv":["a",1]})")},
      {"a body shorter than announced", frame(100, good)},
  };
  for (const auto& c : cases) EXPECT_EQ(raw_exchange(c.bytes), "") << c.what << ": no acknowledgement";

  // A peer that says nothing is cut off at the deadline, and the next is heard.
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(raw_exchange(""), "");
  EXPECT_LT(std::chrono::steady_clock::now() - start, kLaunchMessageDeadline + 1s);
  EXPECT_TRUE(send_launch_request(paths_.socket, launch({"safhar-library", "after"})));
  ASSERT_TRUE(received.wait_for(1, 2s));
  EXPECT_EQ(received.all().size(), 1u) << "only the well-formed message was handed over";

  LaunchRequest huge = launch({"safhar-library", std::string(kMaxLaunchMessage, 'a')});
  EXPECT_FALSE(send_launch_request(paths_.socket, huge)) << "the sender refuses what the listener would drop";
}

TEST_F(SingleInstanceTest, PeersOfAnotherUserAreNotHeard) {
  Received received;
  // The listener hears only uid + 1 here, so this process counts as a stranger.
  auto primary = listening_primary(received, getuid() + 1);
  ASSERT_TRUE(primary);
  EXPECT_EQ(raw_exchange(frame(uint32_t(encode_launch_request(launch({"x"})).size()), encode_launch_request(launch({"x"})))), "");
  EXPECT_FALSE(received.wait_for(1, 300ms));
}

TEST_F(SingleInstanceTest, AProcessOfAnotherUserCannotInjectALink) {
  if (getuid() != 0) GTEST_SKIP() << "needs root to run a child as another user";
  Received received;
  auto primary = listening_primary(received);
  ASSERT_TRUE(primary);
  // Even with the socket and its folder opened to everyone, the peer check holds.
  chmod(root_.c_str(), 0777);
  chmod(paths_.socket.c_str(), 0666);
  pid_t child = fork();
  if (child == 0) {
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
    _exit(send_launch_request(paths_.socket, launch({"safhar-library", "safhar://auth?code=evil"})) ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_NE(WEXITSTATUS(status), 2) << "the child could not change its user";
  EXPECT_EQ(WEXITSTATUS(status), 1) << "the stranger got no acknowledgement";
  EXPECT_FALSE(received.wait_for(1, 300ms));
}

TEST(InstancePaths, PrivateRuntimeFolderElseAnOwnerOnlyFallback) {
  char pattern[] = "/tmp/safhar-runtime-XXXXXX";
  fs::path runtime = mkdtemp(pattern);
  auto a = instance_paths("/data/one/app.safhar.desktop", runtime.string());
  auto b = instance_paths("/data/two/app.safhar.desktop", runtime.string());
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->socket.parent_path(), runtime);
  EXPECT_NE(a->socket, b->socket) << "each data folder has its own socket";
  EXPECT_EQ(a->lock_file, fs::path("/data/one/app.safhar.desktop/instance.lock"));

  for (const char* bad : {"", "relative/dir"}) {
    auto fallback = instance_paths("/data/one", bad);
    ASSERT_TRUE(fallback) << fallback.error();
    EXPECT_EQ(fallback->socket.parent_path(), fs::path("/tmp/safhar-library-" + std::to_string(getuid())));
  }
  chmod(runtime.c_str(), 0755);  // others may enter: not used
  EXPECT_NE(instance_paths("/data/one", runtime.string())->socket.parent_path(), runtime);

  fs::path link = runtime.string() + "-link";
  chmod(runtime.c_str(), 0700);
  fs::create_directory_symlink(runtime, link);
  EXPECT_FALSE(is_private_directory(link, getuid())) << "a link is not the folder itself";
  EXPECT_TRUE(is_private_directory(runtime, getuid()));
  EXPECT_FALSE(is_private_directory(runtime, getuid() + 1));
  fs::remove(link);
  fs::remove_all(runtime);
}

TEST(PrivateDirectories, MissingFoldersAreCreatedOwnerOnly) {
  char pattern[] = "/tmp/safhar-private-XXXXXX";
  fs::path root = mkdtemp(pattern);
  chmod(root.c_str(), 0755);
  ASSERT_TRUE(create_private_directories(root / "a" / "b"));
  for (const auto& dir : {root / "a", root / "a" / "b"}) {
    struct stat st{};
    ASSERT_EQ(stat(dir.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u) << dir;
  }
  struct stat st{};
  stat(root.c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0755u) << "an existing folder keeps its mode";
  std::ofstream(root / "file") << "x";
  EXPECT_FALSE(create_private_directories(root / "file"));
  fs::remove_all(root);
}

TEST(PrivateDirectories, ATemporaryFolderStartsEmptyAndLeavesWhatItsLinksNameAlone) {
  char pattern[] = "/tmp/safhar-private-XXXXXX";
  fs::path root = mkdtemp(pattern);
  const fs::path temp = root / "EBWebView" / "tmp";
  ASSERT_TRUE(prepare_private_temp_dir(temp));
  // What a run before left behind: files, a folder, links to things outside.
  std::ofstream(temp / "FileSystemWritableStream-abc") << "index copy";
  fs::create_directories(temp / "nested" / "deeper");
  std::ofstream(temp / "nested" / "deeper" / "f") << "x";
  std::ofstream(root / "keep") << "outside";
  fs::create_directories(root / "keep-dir");
  std::ofstream(root / "keep-dir" / "g") << "outside";
  fs::create_symlink(root / "keep", temp / "link-to-file");
  fs::create_directory_symlink(root / "keep-dir", temp / "link-to-dir");
  ASSERT_TRUE(prepare_private_temp_dir(temp));
  EXPECT_TRUE(fs::is_empty(temp));
  EXPECT_TRUE(fs::exists(root / "keep"));
  EXPECT_TRUE(fs::exists(root / "keep-dir" / "g"));
  struct stat st{};
  ASSERT_EQ(stat(temp.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // A link in the folder's own place is refused, and what it names is kept.
  fs::remove_all(temp);
  fs::create_directory_symlink(root / "keep-dir", temp);
  EXPECT_FALSE(prepare_private_temp_dir(temp));
  EXPECT_TRUE(fs::exists(root / "keep-dir" / "g"));
  fs::remove_all(root);
}

class RecordingServices : public HostServices {
 public:
  Result<bool> open_external(const std::string&) override { return Result<bool>::ok(true); }
  void emit_event(const std::string& event, const nlohmann::json& payload) override { events.push_back({event, payload}); }
  Result<nlohmann::json> window_query(const std::string& op) override { return Result<nlohmann::json>::fail(op); }
  std::vector<std::pair<std::string, nlohmann::json>> events;
};

TEST(SecondLaunch, OnlyARecognisedLinkReachesThePage) {
  DeepLinks links({"safhar"});
  RecordingServices services;
  const std::vector<std::vector<std::string>> hostile = {
      {"safhar-library"},
      {"safhar-library", "https://evil.example/auth?code=a"},
      {"safhar-library", "safhar://auth?code=a", "--extra"},
      {"safhar-library", std::string(5000, 'a'), std::string(5000, 'b')},
      {"safhar-library", "safhar://auth?code=%zz%"},
      {"safhar-library", "safhar://auth?code=<img src=x onerror=alert(1)>"},
      {"safhar-library", "javascript:alert(1)"},
  };
  for (const auto& argv : hostile) EXPECT_FALSE(deliver_launch_link(links, services, argv)) << argv.back().substr(0, 60);
  EXPECT_TRUE(services.events.empty());
  EXPECT_TRUE(links.current().empty());

  auto link = deliver_launch_link(links, services, {"safhar-library", "safhar://auth?code=abc"});
  ASSERT_TRUE(link);
  ASSERT_EQ(services.events.size(), 1u);
  EXPECT_EQ(services.events[0].first, kNewLinkEvent);
  EXPECT_EQ(services.events[0].second, nlohmann::json::array({*link}));
  EXPECT_EQ(links.current(), std::vector<std::string>{*link});
}

}  // namespace
}  // namespace safhar
