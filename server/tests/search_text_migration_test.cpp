#include <gtest/gtest.h>

#include <string>

#include "db.h"
#include "normalize_search_text.h"
#include "schema.h"
#include "test_dir.h"

namespace {

using safhar::testing::TempDir;

struct WorkState {
  std::string search_text;
  std::int64_t updated_at;
};

WorkState work_state(safhar::Database& db, std::int64_t work_id) {
  auto st = db.prepare("SELECT search_text, updated_at FROM works WHERE work_id = ?1");
  st.bind(1, work_id);
  EXPECT_TRUE(st.step());
  return {st.text(0), st.int64(1)};
}

// A library written before the normal form knew Urdu spellings: its stored
// texts keep the superscript alef and ۃ. Opening it re-derives them, and only
// the works whose text changed get a change stamp newer than every other.
TEST(ServerSearchTextMigration, RederivesOldTextsAndStampsOnlyChangedWorks) {
  TempDir dir;
  safhar::Database db(dir.path + "/library.db");
  safhar::migrate(db);
  {
    auto lock = db.lock();
    db.exec("INSERT INTO authors (author_id, slug, name_arabic, name_urdu) VALUES"
            " (1, 'a', 'مؤلف', 'مصنف')");
    db.exec("INSERT INTO works (work_id, slug, title_urdu, author_id, search_text, created_at, updated_at)"
            " VALUES (1, 'zakat', 'کتاب الزکوٰۃ', 1, 'كتاب زكوٰۃ مولف مصنف', 'x', 100),"
            "        (2, 'plain', 'کتاب', 1, 'كتاب مولف مصنف', 'x', 200)");
    db.exec("INSERT INTO work_tombstones (work_id, removed_at) VALUES (9, 300)");
    db.exec("PRAGMA user_version = 3");
  }
  safhar::migrate(db);

  auto zakat = work_state(db, 1);
  EXPECT_EQ(zakat.search_text, safhar::normalizeSearchText("کتاب الزکوٰۃ  مؤلف مصنف "));
  EXPECT_EQ(zakat.search_text, "كتاب زكاه مولف مصنف");
  EXPECT_EQ(zakat.updated_at, 301);
  auto plain = work_state(db, 2);
  EXPECT_EQ(plain.search_text, "كتاب مولف مصنف");
  EXPECT_EQ(plain.updated_at, 200);

  // The text index follows the new text.
  auto st = db.prepare("SELECT rowid FROM works_fts WHERE works_fts MATCH '\"زكاه\"'");
  ASSERT_TRUE(st.step());
  EXPECT_EQ(st.int64(0), 1);
}

// A library migrated before the normal form folded alef wasla and the
// izafat heh: its texts are derived once more, and only those change.
TEST(ServerSearchTextMigration, FoldsAlefWaslaAndIzafatHehInStoredTexts) {
  TempDir dir;
  safhar::Database db(dir.path + "/library.db");
  safhar::migrate(db);
  {
    auto lock = db.lock();
    db.exec("INSERT INTO authors (author_id, slug, name_arabic) VALUES (1, 'a', 'مؤلف')");
    db.exec("INSERT INTO works (work_id, slug, title_arabic, title_urdu, author_id, search_text, created_at, updated_at)"
            " VALUES (1, 'hamd', 'ٱلحمد لله', NULL, 1, 'ٱلحمد لله مولف', 'x', 100),"
            "        (2, 'naghma', NULL, 'نغمۂ دل', 1, 'نغمۂ دل مولف', 'x', 150),"
            "        (3, 'plain', 'كتاب', NULL, 1, 'كتاب مولف', 'x', 200)");
    db.exec("PRAGMA user_version = 4");
  }
  safhar::migrate(db);

  EXPECT_EQ(work_state(db, 1).search_text, "حمد لله مولف");
  EXPECT_EQ(work_state(db, 1).updated_at, 201);
  EXPECT_EQ(work_state(db, 2).search_text, "نغمه دل مولف");
  EXPECT_EQ(work_state(db, 2).updated_at, 201);
  EXPECT_EQ(work_state(db, 3).search_text, "كتاب مولف");
  EXPECT_EQ(work_state(db, 3).updated_at, 200);
}

}  // namespace
