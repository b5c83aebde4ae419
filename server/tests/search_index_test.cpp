// The works' text index: searches answer exactly what a scan of every
// work's text answers, the index is what answers them, and it follows every
// write to the works.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "db.h"
#include "http_support.h"
#include "scale_data.h"
#include "schema.h"
#include "server_process.h"
#include "test_dir.h"
#include "work_search.h"

using namespace safhar::testing;

namespace {

// One-, two- and three-word queries in Arabic, Urdu and English, tokens
// shorter than a trigram, query syntax of the index, and misses; words in
// every synthetic work ("synthetic", "author"), so totals pass the cap, and
// pages past the cap.
const std::vector<std::string> kQueries = {
    "كتاب", "شرح", "الصلاة", "تفسير الصلاة", "حاشية الحج الكبير", "محمد بن علي", "صَحِيح البُخَارِي",
    "الفقه الإسلامي", "في", "ب", "بن", "ابن", "فتاویٰ رضویہ", "حدیث", "کتاب", "اردو", "kitab",
    "sharh", "synthetic author 42", "al", "a", "sahih bukhari", "KITAB 12", "\"", "\"a\" OR \"b\"",
    "NEAR(kit ab)", "kit*", "-kitab", "^kitab", "search_text:kitab", "ab\"cd", "' OR 1=1 --", "%",
    "لا يوجد شيء", "zzzz", "synthetic", "author 4", "synthetic author 4", "author synthetic"};
const std::vector<std::string> kOptions = {"", "&sort=title", "&sort=death-desc&lang=arabic",
                                           "&limit=7&offset=3", "&limit=20&offset=4990",
                                           "&limit=20&offset=9995"};

std::string without(std::string text, const std::string& part) {
  for (auto pos = text.find(part); pos != std::string::npos; pos = text.find(part, pos))
    text.erase(pos, part.size());
  return text;
}

// Asks both servers every query with every option (a query string that
// follows "q=") and expects the same answers; returns how many had hits.
int expect_same_answers(const ServerProcess& indexed, const ServerProcess& scanned,
                        const std::vector<std::string>& queries,
                        const std::vector<std::string>& options) {
  auto ci = indexed.client();
  auto cs = scanned.client();
  int with_hits = 0;
  for (auto& q : queries) {
    for (auto& o : options) {
      auto path = "/api/works?q=" + safhar::url_encode_component(q) + (o.empty() ? "&limit=50" : o);
      auto a = body_json(ci.Get(path));
      auto b = body_json(cs.Get(path));
      EXPECT_TRUE(a.contains("works")) << path << ": " << a.dump();
      // Cover addresses name each server's own origin.
      EXPECT_EQ(without(a.dump(), indexed.base_url()), without(b.dump(), scanned.base_url())) << path;
      with_hits += a.value("total", 0) > 0;
    }
  }
  return with_hits;
}

void expect_index_answers_like_the_scan(const std::string& db) {
  ServerProcess indexed({}, "", db);
  ServerProcess scanned({"--search", "scan"}, "", db);
  // The set is not all misses.
  EXPECT_GT(expect_same_answers(indexed, scanned, kQueries, kOptions),
            static_cast<int>(kQueries.size()));
}

TEST(ServerSearchIndex, AnswersEqualTheScanOnTheDemoLibrary) {
  std::string db = SAFHAR_DEMO_DB;
  struct stat st {};
  if (stat(db.c_str(), &st) != 0) GTEST_SKIP() << "no demo library yet; run bin/demo-library";
  expect_index_answers_like_the_scan(db);
}

// More works than the count's cap, after changes and deletions.
TEST(ServerSearchIndex, AnswersEqualTheScanAtScaleAfterChanges) {
  TempDir dir;
  auto db = dir.path + "/scaled.db";
  auto manifest = write_small_manifest(dir.path);
  run_server_tool({"import", "--db", db, "--manifest", manifest});
  run_server_tool({"scale", "--db", db, "--count", "10500"});
  run_server_tool({"mutate", "--db", db, "--change", "300", "--delete", "200"});
  expect_index_answers_like_the_scan(db);
}

// Texts that set each rank and its ties side by side: the text is the
// phrase, starts with it, has it at a word's start after Arabic or Latin
// (positions count characters, not bytes), inside a word first and at a
// word's start later, the tokens apart; filler that every work holds, so
// common words are swept and rare ones come from the index; pages that
// start before, on and after the last work holding the whole phrase.
TEST(ServerSearchIndex, RanksPagesAndCountsLikeTheScanOnCraftedTexts) {
  TempDir dir;
  auto db_path = dir.path + "/crafted.db";
  {
    safhar::Database db(db_path);
    safhar::migrate(db);
    std::vector<std::string> texts = {
        "kitab sharh", "kitab sharh mukhtasar", "بخاري kitab sharh", "abcdefghij kitab sharh",
        "xkitab sharh", "xkitab sharh kitab sharh", "sharh of the kitab", "kitab", "sharh",
        "kitabsharh", "شرح صحيح بخاري", "صحيح بخاري شرح", "مختصر شرح صحيح", "شرحصحيح",
        "7 kitab 77", "common kitab sharh", "kitab common sharh"};
    for (int i = 0; i < 400; ++i)
      texts.push_back("common filler " + std::to_string(i) + (i % 10 ? "" : " tenth"));
    auto lock = db.lock();
    auto ins = db.prepare("INSERT INTO works (slug, search_text, created_at, updated_at)"
                          " VALUES (?1, ?2, '2025-01-01T00:00:00.000Z', 1)");
    for (std::size_t i = 0; i < texts.size(); ++i) {
      ins.reset();
      ins.bind(1, "crafted-" + std::to_string(i)).bind(2, texts[i]).run();
    }
    // Ids far apart, as an import may leave them.
    db.exec("INSERT INTO works (work_id, slug, search_text, created_at, updated_at) VALUES"
            " (5000000, 'far', 'kitab sharh far', '2025-01-01T00:00:00.000Z', 1)");
  }
  ServerProcess indexed({}, "", db_path);
  ServerProcess scanned({"--search", "scan"}, "", db_path);
  std::vector<std::string> options = {"&limit=500", "&limit=1"};
  for (int offset : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 109, 110, 111, 112, 130, 140, 398,
                     399, 400, 401, 416, 417, 5000})
    options.push_back("&limit=3&offset=" + std::to_string(offset));
  expect_same_answers(indexed, scanned,
                      {"kitab sharh", "kitab", "sharh kitab", "sharh", "شرح صحيح", "بخاري", "common",
                       "common filler", "filler 7", "tenth common", "7", "kitab 7", "ab", "zzz",
                       "common kitab", "kitab common sharh", "filler 39 tenth", "far", "filler 1", "filler 2"},
                      options);
}

// The server's copy of the texts follows works added, changed and deleted
// by another process while it runs.
TEST(ServerSearchIndex, FollowsChangesMadeWhileItRuns) {
  TempDir dir;
  auto db = dir.path + "/library.db";
  run_server_tool({"import", "--db", db, "--manifest", write_small_manifest(dir.path)});
  run_server_tool({"scale", "--db", db, "--count", "3000"});
  ServerProcess indexed({}, "", db);
  ServerProcess scanned({"--search", "scan"}, "", db);
  const std::vector<std::string> queries = {"kitab", "synthetic author 7", "(rev.)", "بن"};
  auto answers = [&](const ServerProcess& server) {
    std::vector<json> out;
    auto c = server.client();
    for (auto& q : queries) {
      auto body = body_json(c.Get("/api/works?limit=20&q=" + safhar::url_encode_component(q)));
      json ids = json::array();
      for (auto& w : body["works"]) ids.push_back(w["work_id"]);
      out.push_back({{"q", q}, {"ids", ids}, {"total", body["total"]}, {"capped", body["capped"]}});
    }
    return out;
  };
  auto before = answers(indexed);
  EXPECT_EQ(before, answers(scanned));
  for (auto* server : {&indexed, &scanned}) {
    server->run_tool({"mutate", "--db", server->db_path(), "--change", "300", "--delete", "200"});
    server->run_tool({"scale", "--db", server->db_path(), "--count", "500", "--seed", "3"});
  }
  auto after = answers(indexed);
  EXPECT_EQ(after, answers(scanned));
  EXPECT_NE(after, before);
}

// The plan of a search: the index drives it and the works are never scanned.
std::string search_plan(safhar::Database& db, const std::string& q) {
  safhar::SqlFilter filter;
  auto match = safhar::works_matching(safhar::parse_work_query(q), safhar::SearchMode::Index, true, filter);
  auto st = db.prepare("EXPLAIN QUERY PLAN SELECT w.work_id" + match.from + filter.where);
  filter.bind(st);
  std::string plan;
  while (st.step()) plan += st.text(3) + "\n";
  return plan;
}

TEST(ServerSearchIndex, TheIndexAnswersAndFollowsEveryWrite) {
  TempDir dir;
  safhar::Database db(dir.path + "/library.db");
  safhar::migrate(db);
  safhar::fill_synthetic_works(db, 3000, 5);
  safhar::mutate_works(db, 100, 50, 9);

  for (std::string q : {"كتاب", "تفسير الصلاة", "synthetic author 42"}) {
    auto plan = search_plan(db, q);
    EXPECT_NE(plan.find("VIRTUAL TABLE INDEX"), std::string::npos) << q << ":\n" << plan;
    EXPECT_EQ(plan.find("SCAN w"), std::string::npos) << q << ":\n" << plan;
  }
  // Tokens shorter than a trigram alone can only be scanned.
  EXPECT_NE(search_plan(db, "في").find("SCAN w"), std::string::npos);

  // The index agrees with the works after inserts, changes and deletions.
  auto lock = db.lock();
  EXPECT_NO_THROW(db.exec("INSERT INTO works_fts (works_fts, rank) VALUES ('integrity-check', 1)"));
  auto count = [&](const char* sql) {
    auto st = db.prepare(sql);
    st.step();
    return st.int64(0);
  };
  EXPECT_EQ(count("SELECT count(*) FROM works_fts WHERE works_fts MATCH '\"(rev.)\"'"),
            count("SELECT count(*) FROM works WHERE instr(search_text, '(rev.)') > 0"));
  EXPECT_EQ(count("SELECT count(*) FROM works WHERE instr(search_text, '(rev.)') > 0"), 100);
}

}  // namespace
