/*
 * Runs a table of URLs through the rule that decides what may be opened outside the app, with the
 * configured server origin as the only variable. The first test uses an https origin with no port,
 * the second a loopback http origin with one. Scheme, host, port and path must all fit for a URL
 * to pass.
 */
#include "opener_policy.h"

#include <gtest/gtest.h>

namespace safhar {
namespace {

TEST(OpenerPolicy, OpensOnlySignInAndDownloadPagesOfTheLibraryServer) {
  AppConfig config;
  config.server_origin = "https://library.example";
  const std::pair<const char*, bool> cases[] = {
      {"https://library.example/api/auth/google?client=desktop", true},
      {"https://LIBRARY.example/api/auth/x", true},
      {"https://library.example:443/api/auth/google", true},
      {"https://library.example/download", true},
      {"https://library.example/download/safhar-1.0.3.deb", true},
      {"https://library.example/downloads/latest", true},
      {"https://library.example/download?platform=linux", true},
      // other hosts, including look-alikes
      {"https://library.example.evil.com/api/auth/google", false},
      {"https://evil.com/library.example/api/auth/google", false},
      {"https://library.examplex/api/auth/google", false},
      // user-info tricks
      {"https://library.example@evil.com/api/auth/google", false},
      {"https://user:pw@library.example/api/auth/google", false},
      {"https://@library.example/api/auth/google", false},
      {"https://:@library.example/download/x", false},
      // other schemes and ports
      {"http://library.example/api/auth/google", false},
      {"javascript:alert(1)//library.example/api/auth/", false},
      {"file:///api/auth/x", false},
      {"https://library.example:8443/api/auth/google", false},
      // paths
      {"https://library.example/api/authx", false},
      {"https://library.example/api/auth", false},
      {"https://library.example/downloads-evil", false},
      {"https://library.example/api/auth/..%2f..%2fadmin", false},
      {"https://library.example/api/auth/%2e%2e/admin", false},
      {"https://library.example/api/auth/../../admin", false},
      {"https://library.example/download/..\\admin", false},
      {"https://library.example/api/users/me", false},
      // malformed
      {"", false},
      {"not a url", false},
      {"https://library.example/api/auth/a b", false},
      {"https://library.example/api/auth/\n", false},
  };
  for (const auto& [url, allowed] : cases) EXPECT_EQ(opener_allows(config, url), allowed) << url;
}

// The origin is matched as a whole: a port off by one or https in place of http is refused, though
// the host is the same. The path rules stay those of the release origin.
TEST(OpenerPolicy, DevelopmentBuildFollowsItsLoopbackOrigin) {
  AppConfig config;
  config.server_origin = "http://127.0.0.1:8787";
  EXPECT_TRUE(opener_allows(config, "http://127.0.0.1:8787/api/auth/google?client=desktop"));
  EXPECT_FALSE(opener_allows(config, "http://127.0.0.1:8788/api/auth/google"));
  EXPECT_FALSE(opener_allows(config, "https://127.0.0.1:8787/api/auth/google"));
  EXPECT_FALSE(opener_allows(config, "http://@127.0.0.1:8787/download/x"));
}

}  // namespace
}  // namespace safhar
