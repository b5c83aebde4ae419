/*
 * Wraps one SQLite connection, its prepared statements and its transactions so that failures
 * surface as exceptions and handles are released by destructors. A statement is prepared, bound,
 * then stepped, and its columns are read between steps. Destructors call SQLite directly instead
 * of going through the throwing helpers.
 */
#include "db.h"

namespace safhar {

// Must follow the failing call at once, as the connection's message describes its most recent
// error.
void check(int rc, sqlite3* db, const char* what) {
  if (rc == SQLITE_OK || rc == SQLITE_ROW || rc == SQLITE_DONE) return;
  std::string msg = std::string(what) + ": " + sqlite3_errstr(rc);
  if (db) msg += std::string(" (") + sqlite3_errmsg(db) + ")";
  throw DbError(msg);
}

// The length is passed, so the SQL need not end in a NUL. Only the first statement in the text is
// compiled. On failure SQLite leaves the handle null, so nothing is left to finalize.
Statement::Statement(sqlite3* db, std::string_view sql) : db_(db) {
  check(sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &stmt_, nullptr), db,
        "prepare");
}

Statement::~Statement() { sqlite3_finalize(stmt_); }

Statement& Statement::bind(int i, std::int64_t v) {
  check(sqlite3_bind_int64(stmt_, i, v), db_, "bind");
  return *this;
}
Statement& Statement::bind(int i, double v) {
  check(sqlite3_bind_double(stmt_, i, v), db_, "bind");
  return *this;
}
// SQLITE_TRANSIENT makes SQLite take its own copy, so the caller's text may vanish after this
// call. A view whose data pointer is null binds NULL, not an empty string.
Statement& Statement::bind(int i, std::string_view v) {
  check(sqlite3_bind_text64(stmt_, i, v.data(), v.size(), SQLITE_TRANSIENT, SQLITE_UTF8), db_,
        ("bind text " + std::to_string(i) + " size " + std::to_string(v.size())).c_str());
  return *this;
}
Statement& Statement::bind_blob(int i, const void* data, std::size_t size) {
  check(sqlite3_bind_blob64(stmt_, i, data, size, SQLITE_TRANSIENT), db_, "bind");
  return *this;
}
Statement& Statement::bind_null(int i) {
  check(sqlite3_bind_null(stmt_, i), db_, "bind");
  return *this;
}

bool Statement::step() {
  int rc = sqlite3_step(stmt_);
  check(rc, db_, "step");
  return rc == SQLITE_ROW;
}

// Steps to the end because the work is complete only then; rows that do turn up are dropped.
void Statement::run() {
  while (step()) {
  }
}

// A plain reset would keep the old values, so the bindings are cleared too and a parameter not
// bound again is NULL. The reset's return code only repeats an error that step() has already
// thrown.
void Statement::reset() {
  sqlite3_reset(stmt_);
  sqlite3_clear_bindings(stmt_);
}

bool Statement::is_null(int col) const { return sqlite3_column_type(stmt_, col) == SQLITE_NULL; }
// NULL reads as 0 here, as it does in real(); opt_int64 keeps the two apart.
std::int64_t Statement::int64(int col) const { return sqlite3_column_int64(stmt_, col); }
double Statement::real(int col) const { return sqlite3_column_double(stmt_, col); }
// The text is fetched before its size, since fetching may convert the value and change its length.
// The explicit size keeps embedded NULs. NULL becomes an empty string, so use opt_text where that
// matters.
std::string Statement::text(int col) const {
  auto p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, col));
  return p ? std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, col)))
           : std::string();
}
std::string_view Statement::text_view(int col) const {
  auto p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, col));
  return p ? std::string_view(p, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, col)))
           : std::string_view();
}
std::optional<std::string> Statement::opt_text(int col) const {
  if (is_null(col)) return std::nullopt;
  return text(col);
}
std::optional<std::int64_t> Statement::opt_int64(int col) const {
  if (is_null(col)) return std::nullopt;
  return int64(col);
}
int Statement::column_count() const { return sqlite3_column_count(stmt_); }
const char* Statement::column_name(int col) const { return sqlite3_column_name(stmt_, col); }
int Statement::column_type(int col) const { return sqlite3_column_type(stmt_, col); }

Database::Database(const std::string& path) {
  int rc = sqlite3_open_v2(path.c_str(), &db_,
                           SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                           nullptr);
  // A failed open usually still yields a handle, which has to be closed. The message is copied
  // first because it belongs to that handle.
  if (rc != SQLITE_OK) {
    std::string msg = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
    sqlite3_close(db_);
    db_ = nullptr;
    throw DbError("cannot open database " + path + ": " + msg);
  }
  sqlite3_busy_timeout(db_, 5000);
  exec("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA foreign_keys=ON;");
  // Reads map the file instead of copying pages through a 2,000-page cache:
  // a catalogue of 200,000 works is some 100 MB, and a page of search
  // results touches pages all over it.
  exec("PRAGMA mmap_size=1073741824;");
}

// With statements still open, the v2 close puts off the release until the last of them is
// finalized.
Database::~Database() { sqlite3_close_v2(db_); }

void Database::exec(const char* sql) {
  char* err = nullptr;
  int rc = sqlite3_exec(db_, sql, nullptr, nullptr, &err);
  if (rc != SQLITE_OK) {
    // Copied before the buffer is freed; SQLite allocated it, so it must go back through
    // sqlite3_free.
    std::string msg = err ? err : sqlite3_errstr(rc);
    sqlite3_free(err);
    throw DbError("exec: " + msg);
  }
}

ReadTransaction::ReadTransaction(Database& db) : db_(db) { db_.exec("BEGIN"); }

ReadTransaction::~ReadTransaction() { sqlite3_exec(db_.handle(), "COMMIT", nullptr, nullptr, nullptr); }

// IMMEDIATE takes the write lock at the start, so waiting for another writer happens here and not
// at the first write, halfway through. SQLite refuses a BEGIN inside an open transaction, so these
// guards do not nest.
Transaction::Transaction(Database& db) : db_(db) { db_.exec("BEGIN IMMEDIATE"); }

Transaction::~Transaction() {
  if (!done_) sqlite3_exec(db_.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
}

void Transaction::commit() {
  db_.exec("COMMIT");
  // Reached only when COMMIT succeeded; if it throws, the destructor still rolls back.
  done_ = true;
}

}  // namespace safhar
