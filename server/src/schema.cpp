#include "schema.h"

#include <array>
#include <string>

#include "normalize_search_text.h"

namespace safhar {
namespace {

// Every work's search text derived again from its titles and author names,
// after the normal form changed. A changed work gets one new change stamp,
// just after every stamp before, so devices fetch it again in their next
// incremental sync; the stamp does not depend on the clock, so two copies
// migrate alike.
constexpr const char* kRederiveSearchText = R"SQL(
CREATE TEMP TABLE rederived_search_text AS
SELECT w.work_id AS work_id, normalize_search_text(
         coalesce(w.title_arabic, '') || ' ' || coalesce(w.title_urdu, '') || ' ' ||
         coalesce(w.title_latin, '') || ' ' || coalesce(a.name_arabic, '') || ' ' ||
         coalesce(a.name_urdu, '') || ' ' || coalesce(a.name_latin, '')) AS search_text
FROM works w LEFT JOIN authors a ON a.author_id = w.author_id;
DELETE FROM temp.rederived_search_text
WHERE search_text = (SELECT search_text FROM works WHERE works.work_id = rederived_search_text.work_id);
CREATE TEMP TABLE rederived_stamp AS
SELECT max(coalesce((SELECT max(updated_at) FROM works), 0),
           coalesce((SELECT max(removed_at) FROM work_tombstones), 0)) + 1 AS stamp;
UPDATE works SET
  search_text = (SELECT r.search_text FROM temp.rederived_search_text r WHERE r.work_id = works.work_id),
  updated_at = (SELECT stamp FROM temp.rederived_stamp)
WHERE work_id IN (SELECT work_id FROM temp.rederived_search_text);
DROP TABLE temp.rederived_search_text;
DROP TABLE temp.rederived_stamp;
)SQL";

// Each entry moves the schema from version i to i + 1. Append only.
constexpr std::array<const char*, 5> kMigrations = {R"SQL(
CREATE TABLE centuries (
  century_id INTEGER PRIMARY KEY
);
CREATE TABLE categories (
  category_id INTEGER PRIMARY KEY,
  slug TEXT NOT NULL UNIQUE,
  name TEXT NOT NULL,
  name_arabic TEXT NOT NULL,
  name_urdu TEXT,
  dewey_code TEXT,
  is_main INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE authors (
  author_id INTEGER PRIMARY KEY,
  slug TEXT NOT NULL UNIQUE,
  name_arabic TEXT NOT NULL,
  name_urdu TEXT,
  name_latin TEXT,
  death_year_hijri INTEGER,
  century_id INTEGER REFERENCES centuries(century_id)
);
CREATE INDEX authors_century ON authors(century_id, death_year_hijri);
CREATE TABLE files (
  storage_key TEXT PRIMARY KEY,
  content_type TEXT NOT NULL,
  data BLOB NOT NULL
);
CREATE TABLE works (
  work_id INTEGER PRIMARY KEY AUTOINCREMENT,
  slug TEXT NOT NULL UNIQUE,
  title_arabic TEXT,
  title_urdu TEXT,
  title_latin TEXT,
  author_id INTEGER REFERENCES authors(author_id),
  category_id INTEGER REFERENCES categories(category_id),
  language TEXT NOT NULL DEFAULT 'arabic',
  publisher_name TEXT,
  editor_names TEXT,
  description TEXT,
  verification TEXT NOT NULL DEFAULT 'verified',
  cover_key TEXT,
  volume_count INTEGER NOT NULL DEFAULT 0,
  -- storage key of the first volume, kept here so list queries need no subquery
  primary_storage_key TEXT,
  search_text TEXT NOT NULL DEFAULT '',
  created_at TEXT NOT NULL,
  updated_at INTEGER NOT NULL
);
CREATE INDEX works_sync ON works(updated_at, work_id);
CREATE INDEX works_author ON works(author_id);
CREATE INDEX works_category ON works(category_id);
CREATE TABLE volumes (
  volume_id INTEGER PRIMARY KEY,
  work_id INTEGER NOT NULL REFERENCES works(work_id) ON DELETE CASCADE,
  volume_number INTEGER NOT NULL,
  storage_key TEXT,
  volume_content TEXT,
  page_count INTEGER,
  file_size_bytes INTEGER,
  UNIQUE (work_id, volume_number)
);
CREATE TABLE work_tombstones (
  work_id INTEGER PRIMARY KEY,
  removed_at INTEGER NOT NULL
);
CREATE INDEX work_tombstones_sync ON work_tombstones(removed_at, work_id);

CREATE TABLE users (
  user_id INTEGER PRIMARY KEY,
  email TEXT NOT NULL UNIQUE,
  display_name TEXT NOT NULL,
  bio TEXT,
  created_at TEXT NOT NULL
);
CREATE TABLE access_tokens (
  token_hash TEXT PRIMARY KEY,
  user_id INTEGER NOT NULL REFERENCES users(user_id) ON DELETE CASCADE,
  expires_at INTEGER NOT NULL
);
CREATE TABLE refresh_tokens (
  token_hash TEXT PRIMARY KEY,
  user_id INTEGER NOT NULL REFERENCES users(user_id) ON DELETE CASCADE,
  expires_at INTEGER NOT NULL
);
CREATE TABLE sign_in_codes (
  code_hash TEXT PRIMARY KEY,
  user_id INTEGER NOT NULL REFERENCES users(user_id) ON DELETE CASCADE,
  expires_at INTEGER NOT NULL
);
CREATE TABLE reading_lists (
  list_id INTEGER PRIMARY KEY,
  user_id INTEGER NOT NULL REFERENCES users(user_id) ON DELETE CASCADE,
  name TEXT NOT NULL,
  is_default INTEGER NOT NULL DEFAULT 0,
  created_at TEXT NOT NULL
);
CREATE INDEX reading_lists_user ON reading_lists(user_id);
CREATE TABLE reading_list_items (
  list_id INTEGER NOT NULL REFERENCES reading_lists(list_id) ON DELETE CASCADE,
  work_id INTEGER NOT NULL,
  added_at TEXT NOT NULL,
  PRIMARY KEY (list_id, work_id)
);
CREATE TABLE session_snapshots (
  user_id INTEGER PRIMARY KEY REFERENCES users(user_id) ON DELETE CASCADE,
  payload TEXT NOT NULL,
  updated_at INTEGER NOT NULL
);
CREATE TABLE articles (
  article_id INTEGER PRIMARY KEY,
  user_id INTEGER REFERENCES users(user_id) ON DELETE SET NULL,
  author_name TEXT,
  title TEXT NOT NULL,
  body TEXT NOT NULL DEFAULT '',
  language TEXT,
  category_id INTEGER REFERENCES categories(category_id),
  status TEXT NOT NULL DEFAULT 'draft',
  rejection_reason TEXT,
  view_count INTEGER NOT NULL DEFAULT 0,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  published_at TEXT
);
CREATE INDEX articles_status ON articles(status, published_at);
CREATE TABLE article_likes (
  article_id INTEGER NOT NULL REFERENCES articles(article_id) ON DELETE CASCADE,
  user_id INTEGER NOT NULL REFERENCES users(user_id) ON DELETE CASCADE,
  PRIMARY KEY (article_id, user_id)
);
CREATE TABLE article_uploads (
  upload_id INTEGER PRIMARY KEY,
  article_id INTEGER REFERENCES articles(article_id) ON DELETE CASCADE,
  file_name TEXT NOT NULL,
  content_type TEXT,
  data BLOB NOT NULL,
  created_at TEXT NOT NULL
);
CREATE TABLE client_errors (
  error_id INTEGER PRIMARY KEY,
  device_id TEXT,
  message TEXT NOT NULL,
  stack TEXT,
  path TEXT,
  platform TEXT,
  app_version TEXT,
  received_at TEXT NOT NULL
);
CREATE TABLE site_content (
  content_key TEXT PRIMARY KEY,
  value TEXT NOT NULL
);
CREATE TABLE meta (
  meta_key TEXT PRIMARY KEY,
  value TEXT NOT NULL
);
)SQL",
// The text index of the works' search text. The trigram tokenizer indexes
// every run of three characters, so a query finds any substring of three or
// more characters, Arabic included; case_sensitive keeps it byte-exact like
// instr() (the text is already normalised). The index holds no copy of the
// text (content='works') and triggers keep it in step with every write.
R"SQL(
CREATE VIRTUAL TABLE works_fts USING fts5(
  search_text, content='works', content_rowid='work_id', tokenize='trigram case_sensitive 1'
);
CREATE TRIGGER works_fts_insert AFTER INSERT ON works BEGIN
  INSERT INTO works_fts (rowid, search_text) VALUES (new.work_id, new.search_text);
END;
CREATE TRIGGER works_fts_delete AFTER DELETE ON works BEGIN
  INSERT INTO works_fts (works_fts, rowid, search_text) VALUES ('delete', old.work_id, old.search_text);
END;
CREATE TRIGGER works_fts_update AFTER UPDATE OF search_text ON works BEGIN
  INSERT INTO works_fts (works_fts, rowid, search_text) VALUES ('delete', old.work_id, old.search_text);
  INSERT INTO works_fts (rowid, search_text) VALUES (new.work_id, new.search_text);
END;
INSERT INTO works_fts (works_fts) VALUES ('rebuild');
)SQL",
// A count of the changes to the works' search text, whoever makes them: the
// server's in-memory copy of the texts is read again when it moves.
R"SQL(
CREATE TABLE search_text_version (version INTEGER NOT NULL);
INSERT INTO search_text_version (version) VALUES (0);
CREATE TRIGGER search_text_version_insert AFTER INSERT ON works BEGIN
  UPDATE search_text_version SET version = version + 1;
END;
CREATE TRIGGER search_text_version_delete AFTER DELETE ON works BEGIN
  UPDATE search_text_version SET version = version + 1;
END;
CREATE TRIGGER search_text_version_update AFTER UPDATE OF search_text ON works BEGIN
  UPDATE search_text_version SET version = version + 1;
END;
)SQL",
// The normal form learnt Urdu spellings (the superscript alef, waw with it,
// ۃ): every work's search text is derived again from its titles and author
// names.
kRederiveSearchText,
// ... and then alef wasla ٱ and the izafat heh ۂ: derived once more.
kRederiveSearchText};

}  // namespace

void register_sql_functions(Database& db) {
  auto fn = [](sqlite3_context* ctx, int, sqlite3_value** argv) {
    auto p = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
    if (!p) {
      sqlite3_result_text(ctx, "", 0, SQLITE_STATIC);
      return;
    }
    auto out = normalizeSearchText(p);
    sqlite3_result_text64(ctx, out.data(), out.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
  };
  check(sqlite3_create_function_v2(db.handle(), "normalize_search_text", 1,
                                   SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, fn, nullptr,
                                   nullptr, nullptr),
        db.handle(), "create_function");
}

void migrate(Database& db) {
  auto lock = db.lock();
  register_sql_functions(db);
  int version = 0;
  {
    auto st = db.prepare("PRAGMA user_version");
    if (st.step()) version = static_cast<int>(st.int64(0));
  }
  for (auto i = static_cast<std::size_t>(version); i < kMigrations.size(); ++i) {
    Transaction tx(db);
    db.exec(kMigrations[i]);
    db.exec(("PRAGMA user_version = " + std::to_string(i + 1)).c_str());
    tx.commit();
  }
}

}  // namespace safhar
