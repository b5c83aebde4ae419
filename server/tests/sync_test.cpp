/*
 * Checks the catalogue sync endpoint by acting as a device that pages through changes and
 * deletions. Each test starts its own server, alters the database with data commands while that
 * server runs, and compares what successive passes deliver. A pass hands back its last cursor, and
 * giving that to the next pass asks only for what came later.
 */
#include <gtest/gtest.h>

#include <set>

#include "http_support.h"
#include "server_process.h"

using namespace safhar::testing;

namespace {

// Ids stay in arrival order with repeats kept, so a work delivered twice shows up in the counts.
struct SyncPass {
  std::vector<std::int64_t> changed;
  std::vector<std::int64_t> removed;
  json cursor;
  int pages = 0;
};

// Follows the cursor to the end, as the page does.
SyncPass sync_all(const ServerProcess& server, json cursor, int limit) {
  // A null cursor sends no since parameter, which is a first sync. Otherwise both halves of the
  // cursor go back, the stamp encoded for use in a query.
  SyncPass pass;
  auto c = server.client();
  for (;;) {
    std::string path = "/api/catalog/sync?limit=" + std::to_string(limit);
    if (cursor.is_object())
      path += "&since=" + safhar::url_encode_component(cursor["updated_at"].get<std::string>()) +
              "&since_id=" + std::to_string(cursor["work_id"].get<std::int64_t>());
    auto body = body_json(c.Get(path));
    EXPECT_TRUE(body.is_object()) << path;
    if (!body.is_object()) break;
    ++pass.pages;
    // Changes and removals together share the one limit.
    EXPECT_LE(body["changes"].size() + body["removed"].size(), static_cast<std::size_t>(limit));
    for (auto& w : body["changes"]) pass.changed.push_back(w["work_id"]);
    for (auto& id : body["removed"]) pass.removed.push_back(id);
    // A page without a cursor keeps the previous one, so an empty pass ends where it began.
    if (!body["cursor"].is_null()) cursor = body["cursor"];
    if (!body["has_more"].get<bool>()) break;
    // Stops a pass whose server keeps reporting more, so the test fails instead of looping
    // forever.
    EXPECT_LT(pass.pages, 100);
    if (pass.pages >= 100) break;
  }
  pass.cursor = cursor;
  return pass;
}

TEST(ServerSync, PagesOfAThousandCoverFiveThousandWorksExactlyOnce) {
  ServerProcess server;
  server.run_tool({"scale", "--db", server.db_path(), "--count", "5000"});
  auto pass = sync_all(server, nullptr, 1000);
  // 5000 works at 1000 a page fill exactly five pages, so the fifth, though full, must already say
  // there is no more.
  EXPECT_EQ(pass.pages, 5);
  ASSERT_EQ(pass.changed.size(), 5000u);
  std::set<std::int64_t> unique(pass.changed.begin(), pass.changed.end());
  EXPECT_EQ(unique.size(), 5000u);
  EXPECT_TRUE(pass.removed.empty());

  // Nothing new: one empty page that keeps the cursor and says it is the end.
  auto again = sync_all(server, pass.cursor, 1000);
  EXPECT_TRUE(again.changed.empty());
  EXPECT_EQ(again.cursor, pass.cursor);

  // Changes and deletions after the cursor arrive in the next pass, once.
  server.run_tool({"mutate", "--db", server.db_path(), "--change", "30", "--delete", "20"});
  // 30 changes and 20 deletions are 50 entries, at least eight pages of 7, so the cursor has to
  // resume many times without loss or repeats.
  auto next = sync_all(server, pass.cursor, 7);
  EXPECT_EQ(next.changed.size(), 30u);
  EXPECT_EQ(next.removed.size(), 20u);
  std::set<std::int64_t> changed(next.changed.begin(), next.changed.end());
  for (auto id : next.removed) EXPECT_EQ(changed.count(id), 0u);
  auto body = body_json(server.client().Get("/api/works/" + std::to_string(next.removed[0])));
  EXPECT_EQ(body["error"], "Work not found");
}

TEST(ServerSync, AFirstSyncGetsNoTombstonesOfWorksItNeverHad) {
  ServerProcess server;
  server.run_tool({"scale", "--db", server.db_path(), "--count", "300"});
  auto before = sync_all(server, nullptr, 100);
  server.run_tool({"mutate", "--db", server.db_path(), "--change", "10", "--delete", "40"});

  auto first = sync_all(server, nullptr, 100);
  EXPECT_TRUE(first.removed.empty());
  // 300 works less 40 deleted leave 260, sent as pages of 100, 100 and 60.
  EXPECT_EQ(first.changed.size(), 260u);
  EXPECT_EQ(first.pages, 3);
  // A device whose cursor predates the deletions is told about them.
  auto later = sync_all(server, before.cursor, 100);
  EXPECT_EQ(later.removed.size(), 40u);
  EXPECT_EQ(later.changed.size(), 10u);

  // A work deleted while a first sync runs may already be on the device.
  auto page = body_json(server.client().Get("/api/catalog/sync?limit=100"));
  ASSERT_TRUE(page["removed"].empty());
  server.run_tool({"mutate", "--db", server.db_path(), "--delete", "5", "--seed", "3"});
  auto rest = sync_all(server, page["cursor"], 100);
  // All five deletions are reported, whether or not the work was on the page already fetched.
  EXPECT_EQ(rest.removed.size(), 5u);
  // The device ends with exactly the server's works.
  std::set<std::int64_t> held;
  for (auto& w : page["changes"]) held.insert(w["work_id"].get<std::int64_t>());
  held.insert(rest.changed.begin(), rest.changed.end());
  // Removals are applied last; erasing an id the device never held does nothing. 260 less 5 gives
  // 255.
  for (auto id : rest.removed) held.erase(id);
  EXPECT_EQ(held.size(), 255u);
}

// Covers a stamp that is no date, an id that is no number, an id without a stamp, a limit that is
// no number, and month 13. A limit that is merely huge still gets an ordinary answer, here from an
// empty catalogue.
TEST(ServerSync, RejectsMalformedCursors) {
  ServerProcess server;
  auto c = server.client();
  for (std::string q : {"since=yesterday", "since=2024-01-01T00:00:00.000Z&since_id=x",
                        "since_id=5", "limit=many", "since=2024-13-01T00:00:00Z"}) {
    auto r = c.Get("/api/catalog/sync?" + q);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 400) << q;
    EXPECT_TRUE(body_json(r)["error"].is_string());
  }
  auto empty = body_json(c.Get("/api/catalog/sync?limit=100000"));
  EXPECT_EQ(empty["has_more"], false);
  EXPECT_TRUE(empty["changes"].empty());
}

}  // namespace
