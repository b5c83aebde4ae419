/*
 * Checks the way from a launch address to a browser session: redeem takes the token out of a
 * request target and returns the address to continue at, and holds_session judges the Cookie
 * header of later requests. A fixed token and secret make exact comparison possible, while the
 * last test lets the class choose its own.
 */
#include "browser_access.h"

#include <gtest/gtest.h>

namespace safhar {
namespace {

const std::string kToken(64, 'a');
const std::string kSecret(64, 'b');

TEST(BrowserAccess, PrintsTheLaunchAddressWithItsToken) {
  BrowserAccess access(4321, kToken, kSecret);
  EXPECT_EQ(access.launch_address("http://127.0.0.1:4321"), "http://127.0.0.1:4321/?token=" + kToken);
}

TEST(BrowserAccess, TheRightTokenLeadsToTheSameAddressWithoutIt) {
  BrowserAccess access(4321, kToken, kSecret);
  // An empty optional means the token was not accepted. On success the remaining parameters keep
  // their order and their escapes, so "%2F" is not decoded, and a fragment is dropped.
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {"/?token=" + kToken, "/"},
      {"/?route=%2Fsearch&token=" + kToken, "/?route=%2Fsearch"},
      {"/vlereader/?token=" + kToken + "&slug=x&page=2", "/vlereader/?slug=x&page=2"},
      {"/?token=" + kToken + "#top", "/"},
      // wrong, empty, truncated, repeated with a wrong one
      {"/?token=" + std::string(64, 'c'), std::nullopt},
      {"/?token=", std::nullopt},
      {"/?token", std::nullopt},
      {"/?token=" + kToken.substr(1), std::nullopt},
      {"/?token=" + kToken + "&token=x", std::nullopt},
      {"/?route=x", std::nullopt},
      {"/", std::nullopt},
  };
  for (const auto& [target, expected] : cases) EXPECT_EQ(access.redeem(target), expected) << target;
  // Looks at the parameter name and not its value: "x" is a wrong token but still counts, whereas
  // "tokens" and "mytoken" are other names.
  EXPECT_TRUE(BrowserAccess::carries_token("/?a=1&token=x"));
  EXPECT_FALSE(BrowserAccess::carries_token("/?tokens=x&mytoken=y"));
}

TEST(BrowserAccess, TheSessionCookieIsHttpOnlyStrictAndNamedForThePort) {
  BrowserAccess access(4321, kToken, kSecret);
  EXPECT_EQ(access.session_cookie(), "safhar_session_4321=" + kSecret + "; Path=/; HttpOnly; SameSite=Strict");
  // Browsers share cookies between ports of one host, so the port in the name keeps two running
  // instances apart.
  const std::pair<std::string, bool> cases[] = {
      {"safhar_session_4321=" + kSecret, true},
      {"theme=dark; safhar_session_4321=" + kSecret + "; other=1", true},
      {"safhar_session_4322=" + kSecret, false},  // another instance on another port
      {"safhar_session_4321=" + std::string(64, 'c'), false},
      {"safhar_session_4321=", false},
      {"safhar_session_4321=" + kToken, false},  // the token is not the session
      {"", false},
  };
  for (const auto& [header, held] : cases) EXPECT_EQ(access.holds_session(header), held) << header;
}

TEST(BrowserAccess, FreshSecretsDifferPerRun) {
  // Both use the same port, so a difference in the cookie has to come from the secret.
  BrowserAccess a(1), b(1);
  EXPECT_NE(a.launch_address("o"), b.launch_address("o"));
  EXPECT_NE(a.session_cookie(), b.session_cookie());
}

}  // namespace
}  // namespace safhar
