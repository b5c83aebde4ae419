// How the server holds its port and its connections: a browser's idle
// keep-alive connections must not keep other requests waiting, and a second
// server must not share a port a live one holds.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "server_process.h"
#include "test_dir.h"

using namespace safhar::testing;
using Clock = std::chrono::steady_clock;

namespace {

double ms_since(Clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

// A raw keep-alive connection, as a browser keeps one open between requests.
class RawConnection {
 public:
  explicit RawConnection(int port) : fd_(socket(AF_INET, SOCK_STREAM, 0)) {
    timeval timeout{10, 0};
    setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  }
  ~RawConnection() { close(fd_); }
  RawConnection(const RawConnection&) = delete;
  RawConnection& operator=(const RawConnection&) = delete;

  // Sends one GET and reads its whole answer; false on a failure or timeout.
  bool get(const std::string& path) {
    if (!connected_) return false;
    std::string request = "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: keep-alive\r\n\r\n";
    if (send(fd_, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size()))
      return false;
    std::string answer;
    char buf[4096];
    for (;;) {
      auto end = answer.find("\r\n\r\n");
      if (end != std::string::npos) {
        auto cl = answer.find("Content-Length: ");
        if (cl != std::string::npos && cl < end &&
            answer.size() >= end + 4 + std::stoul(answer.substr(cl + 16)))
          return answer.rfind("HTTP/1.1 200", 0) == 0;
      }
      auto n = recv(fd_, buf, sizeof buf, 0);
      if (n <= 0) return false;
      answer.append(buf, static_cast<std::size_t>(n));
    }
  }

 private:
  int fd_;
  bool connected_ = false;
};

TEST(ServerListening, IdleKeepAliveConnectionsDoNotHoldBackOtherRequests) {
  ServerProcess server;
  // More idle connections than a browser opens to one host.
  std::vector<std::unique_ptr<RawConnection>> idle;
  for (int i = 0; i < 12; ++i) {
    idle.push_back(std::make_unique<RawConnection>(server.port()));
    auto t0 = Clock::now();
    ASSERT_TRUE(idle.back()->get("/api/auth/config")) << "connection " << i;
    EXPECT_LT(ms_since(t0), 50.0) << "connection " << i;
  }
  auto c = server.client();
  auto t0 = Clock::now();
  auto r = c.Get("/api/auth/config");
  auto elapsed = ms_since(t0);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);
  EXPECT_LT(elapsed, 50.0);
  // The idle connections are still usable.
  EXPECT_TRUE(idle.front()->get("/api/config"));
}

// Runs the server binary and waits at most `timeout` for it to exit.
struct Exit {
  bool exited = false;
  int status = -1;
  std::string error_output;
};

Exit run_server(const std::vector<std::string>& args, std::chrono::milliseconds timeout) {
  int err[2];
  if (pipe(err) != 0) throw std::runtime_error("pipe failed");
  pid_t pid = fork();
  if (pid == 0) {
    dup2(err[1], STDERR_FILENO);
    int null = open("/dev/null", O_WRONLY);
    if (null >= 0) dup2(null, STDOUT_FILENO);
    close(err[0]);
    close(err[1]);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(err[1]);
  Exit result;
  int status = 0;
  auto deadline = Clock::now() + timeout;
  while (Clock::now() < deadline) {
    if (waitpid(pid, &status, WNOHANG) == pid) {
      result.exited = true;
      result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (!result.exited) {
    kill(pid, SIGTERM);
    waitpid(pid, &status, 0);
  }
  fcntl(err[0], F_SETFL, O_NONBLOCK);
  char buf[1024];
  ssize_t n;
  while ((n = read(err[0], buf, sizeof buf)) > 0) result.error_output.append(buf, static_cast<std::size_t>(n));
  close(err[0]);
  return result;
}

TEST(ServerListening, ASecondServerOnATakenPortFailsClearly) {
  ServerProcess first;
  TempDir dir;
  auto port = std::to_string(first.port());
  auto second = run_server({SAFHAR_SERVER_BINARY, "serve", "--db", dir.path + "/other.db", "--port", port},
                           std::chrono::seconds(5));
  ASSERT_TRUE(second.exited) << "the second server kept running on port " << port;
  EXPECT_EQ(second.status, 1);
  EXPECT_NE(second.error_output.find("cannot listen on 127.0.0.1:" + port), std::string::npos)
      << second.error_output;
  EXPECT_NE(second.error_output.find("in use"), std::string::npos) << second.error_output;
  // The first server still owns the port.
  EXPECT_EQ(first.client().Get("/api/auth/config")->status, 200);
}

}  // namespace
