#include "store/sqlite_db.h"

#include <climits>

namespace qv {

namespace {

// Reads the first column of a one-row pragma or query; the engine's result of the first step.
int QueryText(sqlite3* db, const char* sql, std::string* out) {
  sqlite3_stmt* statement = nullptr;
  int rc = sqlite3_prepare_v2(db, sql, -1, &statement, nullptr);
  if (rc != SQLITE_OK) {
    sqlite3_finalize(statement);
    return rc;
  }
  rc = sqlite3_step(statement);
  if (rc == SQLITE_ROW && out != nullptr) {
    const unsigned char* text = sqlite3_column_text(statement, 0);
    *out = text != nullptr ? reinterpret_cast<const char*>(text) : "";
  }
  sqlite3_finalize(statement);
  return rc;
}

}  // namespace

SQLiteDB::~SQLiteDB() {
  if (db_ != nullptr) {
    sqlite3_interrupt(db_);
    // close_v2 so that a handle is never leaked, even if the engine still has work pending.
    sqlite3_close_v2(db_);
    db_ = nullptr;
  }
}

bool SQLiteDB::Open(const std::string& path, std::string_view key, int flags) {
  if (db_ != nullptr) {
    sqlite3_interrupt(db_);
    if (!Close()) return false;
  }
  if (!key.empty()) return false;

  sqlite3* handle = nullptr;
  if (sqlite3_open_v2(path.c_str(), &handle, flags, nullptr) != SQLITE_OK) {
    sqlite3_close(handle);
    return false;
  }
  // Another process (quorvexctl beside the window) may hold the file for a moment.
  sqlite3_busy_timeout(handle, 2000);

  // The engine opens lazily; reading the schema now makes a file that is not a database, or
  // that cannot be read, fail here instead of on some later write. The file is left alone.
  if (QueryText(handle, "SELECT count(*) FROM sqlite_master", nullptr) != SQLITE_ROW) {
    sqlite3_close(handle);
    return false;
  }
  if (sqlite3_db_readonly(handle, "main") == 0) {
    // WAL with synchronous = NORMAL: a commit needs no disk wait, yet neither a killed process
    // nor a power loss can corrupt the file (at worst the last commits before a power loss are
    // gone). Switching is persistent, so an older rollback-journal file moves to WAL here. When
    // the folder does not allow the WAL files, the file keeps its rollback journal.
    std::string mode;
    QueryText(handle, "PRAGMA journal_mode = WAL", &mode);
    if (mode == "wal") {
      sqlite3_exec(handle, "PRAGMA synchronous = NORMAL", nullptr, nullptr, nullptr);
    } else {
      sqlite3_exec(handle, "PRAGMA synchronous = FULL", nullptr, nullptr, nullptr);
    }
  }
  db_ = handle;
  return true;
}

bool SQLiteDB::Close() {
  if (db_ == nullptr) return true;
  if (sqlite3_close(db_) != SQLITE_OK) return false;
  db_ = nullptr;
  return true;
}

bool SQLiteDB::IsReadOnly() const { return db_ != nullptr && sqlite3_db_readonly(db_, "main") == 1; }

bool SQLiteDB::InTransaction() const { return db_ != nullptr && sqlite3_get_autocommit(db_) == 0; }

int SQLiteDB::Prepare(SQLiteStatement& statement, const char* sql, int length) {
  statement.Finalize();
  if (db_ == nullptr || sql == nullptr) return SQLITE_MISUSE;
  sqlite3_stmt* prepared = nullptr;
  const int rc = sqlite3_prepare_v2(db_, sql, length, &prepared, nullptr);
  if (rc != SQLITE_OK) {
    sqlite3_finalize(prepared);
    return rc;
  }
  statement.statement_ = prepared;
  statement.finished_ = 0;
  return rc;
}

int SQLiteDB::Exec(const char* sql, ExecCallback callback, void* context) {
  if (db_ == nullptr || sql == nullptr) return SQLITE_MISUSE;
  return sqlite3_exec(db_, sql, callback, context, nullptr);
}

std::int64_t SQLiteDB::LastInsertRowId() const {
  if (db_ == nullptr) return -1;
  return sqlite3_last_insert_rowid(db_);
}

void SQLiteDB::Interrupt() {
  if (db_ != nullptr) sqlite3_interrupt(db_);
}

std::string SQLiteDB::LastErrorMessage() const {
  if (db_ == nullptr) return {};
  const char* message = sqlite3_errmsg(db_);
  return message != nullptr ? message : "";
}

// --- SQLiteStatement ---

SQLiteStatement::~SQLiteStatement() { Finalize(); }

int SQLiteStatement::Finalize() {
  if (statement_ == nullptr) return SQLITE_OK;
  const int rc = sqlite3_finalize(statement_);
  // finalize always frees the statement, whatever it reports about the last step.
  statement_ = nullptr;
  finished_ = 1;
  return rc;
}

int SQLiteStatement::BindInt(int index, std::int32_t value) {
  if (statement_ == nullptr) return SQLITE_MISUSE;
  return sqlite3_bind_int(statement_, index, value);
}

int SQLiteStatement::BindText(int index, std::string_view utf8) {
  if (statement_ == nullptr) return SQLITE_MISUSE;
  if (utf8.size() > static_cast<std::size_t>(INT_MAX)) return SQLITE_TOOBIG;
  // An empty view may have no data pointer; bind "" so the column holds text, not NULL.
  const char* data = utf8.data() != nullptr ? utf8.data() : "";
  return sqlite3_bind_text(statement_, index, data, static_cast<int>(utf8.size()),
                           SQLITE_TRANSIENT);
}

int SQLiteStatement::Step() {
  if (statement_ == nullptr) return SQLITE_MISUSE;
  const int rc = sqlite3_step(statement_);
  if (rc == SQLITE_DONE) finished_ = 1;
  return rc;
}

std::int32_t SQLiteStatement::GetInt(int column) const {
  if (statement_ == nullptr) return 0;
  return sqlite3_column_int(statement_, column);
}

std::int64_t SQLiteStatement::GetInt64(int column) const {
  if (statement_ == nullptr) return 0;
  return sqlite3_column_int64(statement_, column);
}

std::string SQLiteStatement::GetText(int column) const {
  if (statement_ == nullptr) return {};
  const unsigned char* text = sqlite3_column_text(statement_, column);
  if (text == nullptr) return {};
  const int bytes = sqlite3_column_bytes(statement_, column);
  return std::string(reinterpret_cast<const char*>(text), static_cast<std::size_t>(bytes));
}

bool SQLiteStatement::IsNull(int column) const {
  return statement_ == nullptr || sqlite3_column_type(statement_, column) == SQLITE_NULL;
}

// --- SQLiteAutoTransaction ---

SQLiteAutoTransaction::SQLiteAutoTransaction(SQLiteDB* db) : db_(db) {
  if (db_ == nullptr) return;
  if (db_->IsOpen()) db_->Exec("BEGIN");
  active_ = true;
}

SQLiteAutoTransaction::~SQLiteAutoTransaction() {
  if (active_ && db_ != nullptr) {
    if (db_->IsOpen()) db_->Exec("END");
    active_ = false;
  }
}

bool SQLiteAutoTransaction::Begin() {
  if (db_ == nullptr || active_) return false;
  if (!db_->IsOpen()) {
    active_ = true;
    return false;
  }
  const int rc = db_->Exec("BEGIN");
  active_ = true;
  return rc == SQLITE_OK;
}

bool SQLiteAutoTransaction::Commit() {
  if (db_ == nullptr) return false;
  if (!db_->IsOpen()) {
    active_ = false;
    return false;
  }
  const int rc = db_->Exec("END");
  active_ = false;
  return rc == SQLITE_OK;
}

}  // namespace qv
