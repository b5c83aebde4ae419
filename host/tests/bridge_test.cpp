/*
 * Drives the command bridge with whole requests and judges the status, content type and body that
 * come back. The fixture points XDG_DATA_HOME at a temporary directory, then builds the host
 * context, runs the setup hook and registers the commands, in that order, before a test body
 * starts. Of its two helpers, call sends JSON arguments in the body, while write sends raw file
 * data there and moves the path into headers. The last test stands outside the fixture because it
 * needs an environment in which no data directory can be found.
 */
#include "bridge.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace fs = std::filesystem;

namespace safhar {
namespace {

// Takes the place of the front end and records what reaches it, so a test can tell a request that
// was merely answered from one that was passed on.
class RecordingServices : public HostServices {
 public:
  Result<bool> open_external(const std::string& url) override {
    opened.push_back(url);
    return Result<bool>::ok(true);
  }
  void emit_event(const std::string& event, const nlohmann::json&) override { events.push_back(event); }
  Result<nlohmann::json> window_query(const std::string& op) override { return Result<nlohmann::json>::fail(op); }
  std::vector<std::string> opened, events;
};

class BridgeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes running side by side apart. Tests within one process
    // share the path, so it is emptied first in case an earlier run ended before TearDown.
    root_ = fs::temp_directory_path() / ("safhar-bridge-" + std::to_string(::getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_);
    // Has to be set before build_host_context, since the application data directory is expected
    // beneath it. The final 1 overwrites a value from the surrounding environment.
    setenv("XDG_DATA_HOME", root_.c_str(), 1);
    context_ = build_host_context(AssetTable::embedded());
    run_setup_hook(*context_);
    bridge_ = std::make_unique<Bridge>(*context_, services_);
    register_all_commands(*bridge_);
  }
  void TearDown() override { fs::remove_all(root_); }

  IpcResponse call(const std::string& name, const nlohmann::json& args, bool with_key = true) {
    IpcRequest r;
    r.name = name;
    // Dumping a null value would send "null", which is refused with 400 because arguments must be
    // an object, so calls without arguments send an empty object instead.
    r.body = args.is_null() ? "{}" : args.dump();  // a braced {} converts to null
    // Without the key the header is left out entirely, which is a different case from a wrong key.
    if (with_key) r.headers["x-safhar-ipc-key"] = context_->ipc_key;
    return bridge_->dispatch(r);
  }
  IpcResponse write(const std::string& path, const std::string& data) {
    IpcRequest r;
    r.name = "fs.write_file";
    r.binary = true;
    r.body = data;
    // The body is taken up by the file data, so the path and base directory travel as headers.
    // Their values go to dispatch as given; a test that wants percent decoding has to call
    // decode_header_value itself.
    r.headers = {{"x-safhar-ipc-key", context_->ipc_key}, {"x-safhar-path", path}, {"x-safhar-base-dir", "AppData"}};
    return bridge_->dispatch(r);
  }

  fs::path root_;
  RecordingServices services_;
  std::unique_ptr<HostContext> context_;
  // Members are destroyed in reverse order, so the bridge goes before the context and services it
  // was built from. Keep it last.
  std::unique_ptr<Bridge> bridge_;
};

TEST_F(BridgeTest, SetupHookCreatesTheBookDirectory) {
  EXPECT_TRUE(fs::is_directory(root_ / "app.safhar.desktop" / "safhar-books"));
}

TEST_F(BridgeTest, RefusesCallersWithoutTheKeyAndOperationsOutsideTheTable) {
  EXPECT_EQ(call("app.version", {}, false).status, 403);
  IpcRequest wrong;
  wrong.name = "app.version";
  // Has the length of the real key, so a comparison of lengths alone would not be enough to refuse
  // it.
  wrong.headers["x-safhar-ipc-key"] = std::string(context_->ipc_key.size(), '0');
  EXPECT_EQ(bridge_->dispatch(wrong).status, 403);
  // The last name needs its explicit length: 11 characters of "app.version", a NUL and an "x" make
  // 13. Without it the string would end at the NUL and become the permitted name.
  for (const std::string& name : {std::string("shell.execute"), std::string("fs.copy_file"), std::string("window.close"),
                                  std::string("deep_link.register"), std::string("window.set_size"), std::string(""),
                                  std::string("cmd.book_format_disk"), std::string("../app.version"),
                                  std::string("app.version\0x", 13)}) {
    auto r = call(name, {});
    EXPECT_EQ(r.status, 403) << name;
    EXPECT_NE(r.body.find("not allowed"), std::string::npos) << r.body;
  }
  // The same key with a listed name succeeds, so the refusals above are due to the names. The body
  // is JSON, hence the quotes within the string.
  EXPECT_EQ(call("app.version", {}).body, "\"1.0.2\"");
}

TEST_F(BridgeTest, MalformedArgumentsGetAClearError) {
  IpcRequest r;
  r.name = "fs.exists";
  r.headers["x-safhar-ipc-key"] = context_->ipc_key;
  // The first body does not parse; the other three are valid JSON but not objects.
  for (const char* body : {"{", "[1,2]", "\"text\"", "null"}) {
    r.body = body;
    auto answer = bridge_->dispatch(r);
    EXPECT_EQ(answer.status, 400) << body;
  }
  EXPECT_EQ(call("fs.exists", {{"path", 5}}).status, 400);
}

TEST_F(BridgeTest, FileSystemStaysInsideTheBookDirectory) {
  ASSERT_TRUE(write("safhar-books/index.json", "{\"a\":1}").ok());
  EXPECT_EQ(call("fs.exists", {{"path", "safhar-books/index.json"}, {"baseDir", "AppData"}}).body, "true");
  auto read = call("fs.read_file", {{"path", "safhar-books/index.json"}, {"baseDir", "AppData"}});
  // File contents come back as raw bytes rather than as a JSON string, so the body can be compared
  // directly with what was written.
  EXPECT_EQ(read.content_type, "application/octet-stream");
  EXPECT_EQ(read.body, "{\"a\":1}");

  // This file lies two levels above the book directory, which is
  // root_/app.safhar.desktop/safhar-books. From the data directory,
  // "safhar-books/../../secret.txt" therefore resolves to exactly this file, and "." names the
  // parent of the granted directory.
  std::ofstream(root_ / "secret.txt") << "secret";
  const char* hostile[] = {"safhar-books/../../secret.txt", "../secret.txt", "EBWebView/Cookies", "/etc/passwd",
                           "safhar-books/../EBWebView/x", "."};
  for (const char* p : hostile) {
    EXPECT_EQ(call("fs.read_file", {{"path", p}, {"baseDir", "AppData"}}).status, 403) << p;
    EXPECT_EQ(write(p, "x").status, 403) << p;
    EXPECT_EQ(call("fs.remove", {{"path", p}, {"baseDir", "AppData"}, {"recursive", true}}).status, 403) << p;
  }
  // An absolute path without a base directory has to pass the same scope check.
  EXPECT_EQ(call("fs.read_file", {{"path", (root_ / "secret.txt").string()}}).status, 403);
  EXPECT_EQ(write(decode_header_value("safhar-books%2F..%2F..%2Fsecret.txt"), "x").status, 403)
      << "encoded separators are decoded by the front end before the scope sees them";
  EXPECT_EQ(call("fs.remove", {{"path", "safhar-books"}, {"baseDir", "AppData"}, {"recursive", true}}).status, 403)
      << "the granted directory itself stays";
  // Looks at the disk as well as the status: the recursive removals above must have had no effect.
  EXPECT_TRUE(fs::exists(root_ / "secret.txt"));
}

TEST_F(BridgeTest, HeaderValuesAreDecodedOnceAndOnlyOnce) {
  // The front ends decode each header value once; the core never again.
  EXPECT_EQ(decode_header_value("rate%20100%25.txt"), "rate 100%.txt");
  // "%25" becomes "%", and the "41" after it is left alone. A second pass would read "%41" and
  // give "aA.txt", the name the last line of this test looks for.
  EXPECT_EQ(decode_header_value("a%2541.txt"), "a%41.txt");
  // An incomplete or non-hexadecimal escape is kept as it stands rather than dropped or refused.
  EXPECT_EQ(decode_header_value("100%"), "100%");
  EXPECT_EQ(decode_header_value("%zz%4"), "%zz%4");
  // "%u" takes four hexadecimal digits as one character, so 0041 gives "A"; with two digits, as in
  // the next case, the text stays unchanged.
  EXPECT_EQ(decode_header_value("a%u0041%u0643"), "aA\u0643");
  EXPECT_EQ(decode_header_value("%u00"), "%u00");
  for (const std::string name : {"rate 100%.txt", "a%41.txt"}) {
    ASSERT_EQ(write("safhar-books/" + name, "x").status, 200) << name;
    EXPECT_TRUE(fs::exists(context_->book_dir() / name)) << name;
  }
  EXPECT_FALSE(fs::exists(context_->book_dir() / "aA.txt"));
}

TEST_F(BridgeTest, ACallerWithoutTheKeyIsRefusedBeforeItsBodyIsLookedAt) {
  IpcRequest r;
  r.name = "cmd.book_write_part";
  r.binary = true;
  r.headers = {{"x-book-id", "1"}, {"x-book-offset", "0"}};
  // refuse gives a response when the request must stop and an empty optional when it may go on. It
  // decides here from the name and headers, as no body is ever set.
  ASSERT_TRUE(bridge_->refuse(r));
  EXPECT_EQ(bridge_->refuse(r)->status, 403);
  r.headers["x-safhar-ipc-key"] = context_->ipc_key;
  EXPECT_FALSE(bridge_->refuse(r));
  // The key is now right, so this refusal comes from the name.
  r.name = "cmd.book_format_disk";
  EXPECT_EQ(bridge_->refuse(r)->status, 403);
}

TEST_F(BridgeTest, ReadingADirectoryOrAPipeIsAnErrorNotAnEmptyFile) {
  fs::create_directories(context_->book_dir() / "folder");
  // Both paths are within the scope, so the answer is 500 from the failed read and not 403. Error
  // 21 is EISDIR on Linux.
  for (const char* p : {"safhar-books/folder", "safhar-books"}) {
    auto r = call("fs.read_file", {{"path", p}, {"baseDir", "AppData"}});
    EXPECT_EQ(r.status, 500) << p;
    EXPECT_NE(r.body.find("(os error 21)"), std::string::npos) << r.body;
  }
}

TEST_F(BridgeTest, ReadingAMissingFileNamesThePathAndTheSystemError) {
  auto r = call("fs.read_file", {{"path", "safhar-books/none.json"}, {"baseDir", "AppData"}});
  EXPECT_EQ(r.status, 500);
  EXPECT_NE(r.body.find("none.json: No such file or directory (os error 2)"), std::string::npos) << r.body;
}

TEST_F(BridgeTest, OpenerAsksTheFrontEndOnlyForAllowedAddresses) {
  const std::string origin = context_->config.server_origin;
  EXPECT_EQ(call("opener.open_url", {{"url", origin + "/api/auth/google?client=desktop"}}).status, 200);
  EXPECT_EQ(call("opener.open_url", {{"url", "https://evil.example/api/auth/google"}}).status, 403);
  // A path that merely begins with "/downloads" is not enough to be let through.
  EXPECT_EQ(call("opener.open_url", {{"url", origin + "/downloads-evil"}}).status, 403);
  EXPECT_EQ(call("opener.open_url", {}).status, 400);
  // One entry shows that the three refused calls never reached the front end.
  EXPECT_EQ(services_.opened, std::vector<std::string>{origin + "/api/auth/google?client=desktop"});
}

TEST_F(BridgeTest, DeepLinksAnswerNullUntilALinkArrives) {
  EXPECT_EQ(call("deep_link.get_current", {}).body, "null");
  // The list is shaped like a command line, with the program name first and the link second.
  context_->deep_links->recognise({"safhar-library", "safhar://auth?code=xyz"});
  EXPECT_EQ(call("deep_link.get_current", {}).body, "[\"safhar://auth?code=xyz\"]");
}

TEST_F(BridgeTest, PathsResolveTheApplicationDataDirectory) {
  EXPECT_EQ(nlohmann::json::parse(call("path.resolve_directory", {{"directory", "AppData"}}).body),
            (root_ / "app.safhar.desktop").string());
  // Joining also resolves the dots: /a/b/c/../d becomes /a/b/d.
  EXPECT_EQ(call("path.join", {{"paths", {"/a/b", "c", "../d"}}}).body, "\"/a/b/d\"");
  EXPECT_EQ(call("path.basename", {{"path", "/a/b/c.pdf"}, {"ext", ".pdf"}}).body, "\"c\"");
  // A single string is not accepted in place of a list of paths.
  EXPECT_EQ(call("path.join", {{"paths", "x"}}).status, 400);
}

}  // namespace
}  // namespace safhar

namespace safhar {
namespace {

TEST(SetupHook, WithoutAnApplicationDataDirectoryItReportsAndCarriesOn) {
  const std::string saved_home = std::getenv("HOME") ? std::getenv("HOME") : "";
  // An empty XDG_DATA_HOME counts as unset, which leaves HOME, and a relative HOME gives no usable
  // directory either.
  setenv("XDG_DATA_HOME", "", 1);
  setenv("HOME", "relative/home", 1);
  auto context = build_host_context(AssetTable::embedded());
  ::testing::internal::CaptureStderr();
  // Capturing starts after the context is built, so the text compared below comes from the hook
  // alone.
  run_setup_hook(*context);
  const std::string err = ::testing::internal::GetCapturedStderr();
  setenv("HOME", saved_home.c_str(), 1);
  EXPECT_TRUE(context->app_data_dir.empty());
  // rfind with position 0 tests for a prefix, leaving the reason after the colon open.
  EXPECT_EQ(err.rfind("fs scope: could not resolve the app data dir: ", 0), 0u) << err;
  EXPECT_EQ(err.back(), '\n');
  EXPECT_FALSE(context->fs_scope.check("/tmp/x")) << "nothing was granted";
}

}  // namespace
}  // namespace safhar
