#include <gtest/gtest.h>

#include "server_process.h"
#include "test_dir.h"

using namespace safhar::testing;

namespace {

class ServerLists : public ::testing::Test {
 protected:
  void SetUp() override {
    server_ = std::make_unique<ServerProcess>(std::vector<std::string>{}, write_small_manifest(dir_.path));
    token_ = sign_in(*server_, "reader@example.org")["token"];
  }
  httplib::Result send(const std::string& method, const std::string& path, const json& body = nullptr,
                       const std::string& token = "") {
    auto c = server_->client();
    auto headers = bearer(token.empty() ? token_ : token);
    std::string text = body.is_null() ? "" : body.dump();
    if (method == "GET") return c.Get(path, headers);
    if (method == "POST") return c.Post(path, headers, text, "application/json");
    if (method == "PUT") return c.Put(path, headers, text, "application/json");
    return c.Delete(path, headers);
  }
  TempDir dir_;
  std::unique_ptr<ServerProcess> server_;
  std::string token_;
};

TEST_F(ServerLists, DemoReaderHasTheDefaultListAndCanManageOthers) {
  auto lists = body_json(send("GET", "/api/lists"))["lists"];
  ASSERT_EQ(lists.size(), 1u);
  EXPECT_EQ(lists[0]["is_default"], true);
  EXPECT_EQ(lists[0]["item_count"], 1);  // seeded read-later entry

  auto created = send("POST", "/api/lists", {{"name", "  Hadith study  "}});
  ASSERT_EQ(created->status, 201);
  auto id = body_json(created)["list"]["list_id"].get<int>();
  EXPECT_EQ(body_json(created)["list"]["name"], "Hadith study");
  auto items = "/api/lists/" + std::to_string(id) + "/items";
  EXPECT_EQ(send("POST", items, {{"work_id", 2}})->status, 200);
  EXPECT_EQ(send("POST", items, {{"work_id", "1"}})->status, 200);
  EXPECT_EQ(send("POST", items, {{"work_id", 999}})->status, 404);
  EXPECT_EQ(send("POST", items, {{"work_id", "x"}})->status, 400);
  auto works = body_json(send("GET", items))["works"];
  ASSERT_EQ(works.size(), 2u);
  EXPECT_TRUE(works[0].contains("title_arabic"));
  EXPECT_EQ(send("DELETE", items + "/2")->status, 200);
  EXPECT_EQ(body_json(send("GET", items))["works"].size(), 1u);

  EXPECT_EQ(send("PUT", "/api/lists/" + std::to_string(id), {{"name", "Renamed"}})->status, 200);
  EXPECT_EQ(send("PUT", "/api/lists/" + std::to_string(id), {{"name", "   "}})->status, 400);
  EXPECT_EQ(send("PUT", "/api/lists/" + std::to_string(id), {{"name", std::string(101, 'x')}})->status, 400);
  auto default_id = std::to_string(lists[0]["list_id"].get<int>());
  EXPECT_EQ(send("DELETE", "/api/lists/" + default_id)->status, 400);
  EXPECT_EQ(send("DELETE", "/api/lists/" + std::to_string(id))->status, 200);
  EXPECT_EQ(send("GET", items)->status, 404);
}

TEST_F(ServerLists, ReadLaterToggleAndStatus) {
  auto toggled = body_json(send("POST", "/api/lists/read-later/2/toggle"));
  EXPECT_EQ(toggled["saved"], true);
  auto status = body_json(send("POST", "/api/lists/read-later/status", {{"work_ids", {"1", "2", "3"}}}));
  EXPECT_EQ(status["saved_work_ids"], (json{"1", "2"}));
  EXPECT_EQ(body_json(send("POST", "/api/lists/read-later/1/toggle"))["saved"], false);
  EXPECT_EQ(send("POST", "/api/lists/read-later/999/toggle")->status, 404);
  EXPECT_EQ(send("POST", "/api/lists/read-later/status", {{"work_ids", "1"}})->status, 400);
}

TEST_F(ServerLists, ReadLaterStatusTakesEveryIdTheListHasLoaded) {
  // The all-books list grows 50 at a time and asks about every id it holds.
  send("POST", "/api/lists/read-later/3/toggle");
  json ids = json::array();
  for (int id = 1; id <= 5000; ++id) ids.push_back(id % 2 ? json(std::to_string(id)) : json(id));
  auto r = send("POST", "/api/lists/read-later/status", {{"work_ids", ids}});
  ASSERT_EQ(r->status, 200) << r->body;
  auto status = body_json(r);
  EXPECT_EQ(status["saved_work_ids"], (json{"1", "3"}));
  EXPECT_EQ(status["saved"].size(), 5000u);
  EXPECT_EQ(status["saved"]["3"], true);
  EXPECT_EQ(status["saved"]["4999"], false);
  EXPECT_EQ(send("POST", "/api/lists/read-later/status", {{"work_ids", {1, "x"}}})->status, 400);
}

TEST_F(ServerLists, ListsBelongToTheirOwner) {
  auto other = sign_in(*server_, "other@example.org")["token"].get<std::string>();
  auto mine = body_json(send("GET", "/api/lists"))["lists"][0]["list_id"].get<int>();
  EXPECT_EQ(send("GET", "/api/lists/" + std::to_string(mine) + "/items", nullptr, other)->status, 404);
  EXPECT_EQ(send("POST", "/api/lists/" + std::to_string(mine) + "/items", {{"work_id", 2}}, other)->status, 404);
  auto c = server_->client();
  EXPECT_EQ(c.Get("/api/lists")->status, 401);
}

TEST_F(ServerLists, SessionMirrorStoresTheLatestSnapshot) {
  auto empty = body_json(send("GET", "/api/session"));
  EXPECT_TRUE(empty["payload"].is_null());
  EXPECT_EQ(empty["updated_at"], 0);
  json payload = {{"tabs", {{{"id", "t1"}, {"source", {{"slug", "x"}}}}}}, {"searchQuery", "فقه"}};
  EXPECT_EQ(send("PUT", "/api/session", {{"payload", payload}, {"updated_at", 1700000000123LL}})->status, 200);
  auto back = body_json(send("GET", "/api/session"));
  EXPECT_EQ(back["payload"], payload);
  EXPECT_EQ(back["updated_at"], 1700000000123LL);
  EXPECT_EQ(send("PUT", "/api/session", {{"payload", "text"}, {"updated_at", 1}})->status, 400);
  EXPECT_EQ(send("PUT", "/api/session", {{"payload", payload}, {"updated_at", -1}})->status, 400);
  EXPECT_EQ(send("PUT", "/api/session", {{"payload", payload}, {"updated_at", 1e300}})->status, 400);
}

}  // namespace
