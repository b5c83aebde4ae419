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
// shorter than a trigram, query syntax of the index, and misses.
const std::vector<std::string> kQueries = {
    "كتاب", "شرح", "الصلاة", "تفسير الصلاة", "حاشية الحج الكبير", "محمد بن علي", "صَحِيح البُخَارِي",
    "الفقه الإسلامي", "في", "ب", "بن", "ابن", "فتاویٰ رضویہ", "حدیث", "کتاب", "اردو", "kitab",
    "sharh", "synthetic author 42", "al", "a", "sahih bukhari", "KITAB 12", "\"", "\"a\" OR \"b\"",
    "NEAR(kit ab)", "kit*", "-kitab", "^kitab", "search_text:kitab", "ab\"cd", "' OR 1=1 --", "%",
    "لا يوجد شيء", "zzzz"};
const std::vector<std::string> kOptions = {"", "&sort=title", "&sort=death-desc&lang=arabic",
                                           "&limit=7&offset=3"};

std::string without(std::string text, const std::string& part) {
  for (auto pos = text.find(part); pos != std::string::npos; pos = text.find(part, pos))
    text.erase(pos, part.size());
  return text;
}

void expect_index_answers_like_the_scan(const std::string& db) {
  ServerProcess indexed({}, "", db);
  ServerProcess scanned({"--search", "scan"}, "", db);
  auto ci = indexed.client();
  auto cs = scanned.client();
  int with_hits = 0;
  for (auto& q : kQueries) {
    for (auto& options : kOptions) {
      auto path = "/api/works?limit=50&q=" + safhar::url_encode_component(q) + options;
      auto a = body_json(ci.Get(path));
      auto b = body_json(cs.Get(path));
      ASSERT_TRUE(a.contains("works")) << path << ": " << a.dump();
      // Cover addresses name each server's own origin.
      EXPECT_EQ(without(a.dump(), indexed.base_url()), without(b.dump(), scanned.base_url())) << path;
      with_hits += a["total"].get<int>() > 0;
    }
  }
  EXPECT_GT(with_hits, static_cast<int>(kQueries.size()));  // the set is not all misses
}

TEST(ServerSearchIndex, AnswersEqualTheScanOnTheDemoLibrary) {
  std::string db = SAFHAR_DEMO_DB;
  struct stat st {};
  if (stat(db.c_str(), &st) != 0) GTEST_SKIP() << "no demo library yet; run bin/demo-library";
  expect_index_answers_like_the_scan(db);
}

TEST(ServerSearchIndex, AnswersEqualTheScanAtScaleAfterChanges) {
  TempDir dir;
  auto db = dir.path + "/scaled.db";
  auto manifest = write_small_manifest(dir.path);
  run_server_tool({"import", "--db", db, "--manifest", manifest});
  run_server_tool({"scale", "--db", db, "--count", "6000"});
  run_server_tool({"mutate", "--db", db, "--change", "300", "--delete", "200"});
  expect_index_answers_like_the_scan(db);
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
