/*
 * Tests signing in and the life of the tokens that come from it. The desktop flow goes from a form
 * to a redirect carrying a one-time code, which is exchanged for an access token and a refresh
 * token. Each test starts its own server, so codes, tokens and the access token lifetime do not
 * carry over from one test to another.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "server_process.h"

using namespace safhar::testing;

namespace {

// Returns the code from a redirect to the app. The prefix is 19 characters long and must start the
// address; another redirect, such as the one for a cancelled sign-in, gives an empty string, which
// then fails the length check in the test.
std::string code_from(const httplib::Result& r) {
  auto location = r->get_header_value("Location");
  auto pos = location.find("safhar://auth?code=");
  return pos == 0 ? location.substr(19) : "";
}

TEST(ServerAuth, DesktopSignInPageEndsInTheAppWithAOneTimeCode) {
  ServerProcess server;
  auto c = server.client();
  auto config = body_json(c.Get("/api/auth/config"));
  EXPECT_EQ(config["googleEnabled"], true);
  auto page = c.Get("/api/auth/google?client=desktop");
  ASSERT_EQ(page->status, 200);
  EXPECT_NE(page->body.find("<form"), std::string::npos);
  // The page needs to be told which client is asking.
  EXPECT_EQ(c.Get("/api/auth/google")->status, 400);

  // A post without the page's form token (another site's form) is refused.
  auto forged = c.Post("/api/auth/google/desktop", httplib::Params{{"email", "amina@example.org"}});
  EXPECT_EQ(forged->status, 400);
  EXPECT_FALSE(forged->has_header("Location"));
  // The form token is fetched with the same client that posts the form.
  auto token = sign_in_form_token(c);
  auto chosen = c.Post("/api/auth/google/desktop",
                       httplib::Params{{"email", "amina@example.org"}, {"display_name", "Amina <b>"},
                                       {"form_token", token}});
  ASSERT_EQ(chosen->status, 302);
  auto code = code_from(chosen);
  ASSERT_EQ(code.size(), 64u);
  // The token was spent by the first choice.
  EXPECT_EQ(c.Post("/api/auth/google/desktop",
                   httplib::Params{{"email", "amina@example.org"}, {"form_token", token}})->status, 400);
  // Cancelling needs a form token as well, and the first one is spent, so a new one is fetched.
  auto cancelled = c.Post("/api/auth/google/desktop",
                          httplib::Params{{"cancel", "1"}, {"form_token", sign_in_form_token(c)}});
  EXPECT_EQ(cancelled->get_header_value("Location"), "safhar://auth?error=access_denied");

  auto exchange = [&](const std::string& body) {
    return c.Post("/api/auth/desktop/exchange", body, "application/json");
  };
  auto first = exchange(json{{"code", code}}.dump());
  ASSERT_EQ(first->status, 200) << first->body;
  auto tokens = body_json(first);
  // The name comes back as it was typed: JSON carries the markup characters unchanged.
  EXPECT_EQ(tokens["user"]["display_name"], "Amina <b>");
  EXPECT_EQ(tokens["expires_in"], 3600);
  EXPECT_FALSE(tokens["refresh_token"].get<std::string>().empty());
  // A code works once. A spent or unknown code is a bad request, not an
  // expired session: 401 would send the page to refresh tokens it lacks.
  for (std::string spent : {code, std::string("nope")}) {
    auto again = exchange(json{{"code", spent}}.dump());
    EXPECT_EQ(again->status, 400) << spent;
    EXPECT_EQ(body_json(again)["error"], "Invalid or already used sign-in code") << spent;
  }
  // Garbage and malformed bodies are refused.
  EXPECT_EQ(exchange("{\"code\":")->status, 400);
  EXPECT_EQ(exchange("[1,2]")->status, 400);
  EXPECT_EQ(exchange(json{{"code", 5}}.dump())->status, 400);

  auto me = c.Get("/api/users/me", bearer(tokens["token"]));
  EXPECT_EQ(body_json(me)["user"]["email"], "amina@example.org");
  EXPECT_EQ(c.Get("/api/users/me")->status, 401);
  EXPECT_EQ(c.Get("/api/users/me", bearer("forged"))->status, 401);
}

// Follows one session through a refresh and a logout. A refresh hands out a new pair, so a client
// must store both tokens each time.
TEST(ServerAuth, RefreshRotatesAndLogoutRevokes) {
  ServerProcess server;
  auto c = server.client();
  auto tokens = sign_in(server, "omar@example.org");
  auto refresh = [&](const std::string& token) {
    return c.Post("/api/auth/refresh", json{{"refresh_token", token}}.dump(), "application/json");
  };
  auto second = refresh(tokens["refresh_token"]);
  ASSERT_EQ(second->status, 200);
  auto rotated = body_json(second);
  EXPECT_NE(rotated["refresh_token"], tokens["refresh_token"]);
  EXPECT_NE(rotated["token"], tokens["token"]);
  // The old refresh token is spent.
  EXPECT_EQ(refresh(tokens["refresh_token"])->status, 401);
  // A missing refresh token is answered like a spent one, with 401 rather than 400.
  EXPECT_EQ(c.Post("/api/auth/refresh", "{}", "application/json")->status, 401);
  EXPECT_EQ(c.Get("/api/users/me", bearer(rotated["token"]))->status, 200);

  // Logout gets the access token in the header and the refresh token in the body, and afterwards
  // neither may work.
  auto out = c.Post("/api/users/logout", bearer(rotated["token"]),
                    json{{"refresh_token", rotated["refresh_token"]}}.dump(), "application/json");
  EXPECT_EQ(out->status, 200);
  EXPECT_EQ(c.Get("/api/users/me", bearer(rotated["token"]))->status, 401);
  EXPECT_EQ(refresh(rotated["refresh_token"])->status, 401);
}

// The lifetime is set to one second, so the first request has to arrive within it. The sleep of
// 1100 ms then passes it with a little to spare.
TEST(ServerAuth, AccessTokensExpire) {
  ServerProcess server({"--access-token-ttl", "1"});
  auto c = server.client();
  auto tokens = sign_in(server, "short@example.org");
  EXPECT_EQ(tokens["expires_in"], 1);
  EXPECT_EQ(c.Get("/api/users/me", bearer(tokens["token"]))->status, 200);
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  EXPECT_EQ(c.Get("/api/users/me", bearer(tokens["token"]))->status, 401);
  // The refresh token outlives the access token and still yields a new one.
  auto renewed = body_json(c.Post("/api/auth/refresh",
                                  json{{"refresh_token", tokens["refresh_token"]}}.dump(),
                                  "application/json"));
  EXPECT_EQ(c.Get("/api/users/me", bearer(renewed["token"]))->status, 200);
}

// Searches the raw bytes of the database for the tokens as the client received them.
TEST(ServerAuth, StoresOnlyDigestsOfTokens) {
  ServerProcess server;
  auto tokens = sign_in(server, "digest@example.org");
  std::ifstream db(server.db_path(), std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(db)), {});
  // In SQLite's write-ahead mode, recent commits can sit in the -wal file before they reach the
  // main one, so both are searched while the server is still running.
  std::ifstream wal(server.db_path() + "-wal", std::ios::binary);
  bytes.append((std::istreambuf_iterator<char>(wal)), {});
  EXPECT_EQ(bytes.find(tokens["token"].get<std::string>()), std::string::npos);
  EXPECT_EQ(bytes.find(tokens["refresh_token"].get<std::string>()), std::string::npos);
}

}  // namespace
