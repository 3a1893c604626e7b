#pragma once
// Thin owners of the SQLite engine's handles. Results are the engine's own result codes
// (SQLITE_OK, SQLITE_ROW, SQLITE_DONE ...) or booleans; nothing throws. SQLITE_MISUSE (21) is
// returned without calling the engine when there is no connection or no prepared statement, so
// every caller sees a closed database as an ordinary failure.

#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace qv {

class SQLiteStatement;

// Owns one connection (null when closed).
class SQLiteDB {
 public:
  SQLiteDB() = default;
  SQLiteDB(const SQLiteDB&) = delete;
  SQLiteDB& operator=(const SQLiteDB&) = delete;
  // Interrupts and closes the connection.
  virtual ~SQLiteDB();

  // Interrupts and closes any current connection, then opens path (UTF-8) with the given
  // sqlite3_open_v2 flags. The file must read as a database: a file that is not one, or that
  // cannot be read, fails the open and is left as it is. On success the journal is switched to
  // WAL with synchronous = NORMAL (a file made with a rollback journal is switched on its first
  // open); a file that can only be read stays in its journal mode and opens for reading.
  // key must be empty: this build has no encryption, and a requested key is refused (false)
  // rather than silently ignored.
  bool Open(const std::string& path, std::string_view key, int flags);
  // True when closed or nothing was open; false (handle kept) when the engine refuses.
  bool Close();
  bool IsOpen() const { return db_ != nullptr; }
  // True when the open connection cannot write (read-only file or folder).
  bool IsReadOnly() const;
  // True while an explicit transaction is open on the connection.
  bool InTransaction() const;

  // Finalizes what statement holds, then prepares sql into it. length < 0: the whole
  // zero-terminated text. 21 when closed or sql is null.
  int Prepare(SQLiteStatement& statement, const char* sql, int length = -1);
  // sqlite3_exec; 21 when closed or sql is null.
  using ExecCallback = int (*)(void* context, int columns, char** values, char** names);
  int Exec(const char* sql, ExecCallback callback = nullptr, void* context = nullptr);
  // Row id of the last insert on this connection; -1 when closed.
  std::int64_t LastInsertRowId() const;
  // Asks a running statement on this connection to stop (safe from any thread).
  void Interrupt();
  // Last error text of the connection (diagnostics and tests); empty when closed.
  std::string LastErrorMessage() const;

 private:
  sqlite3* db_ = nullptr;
};

// Owns one prepared statement (null when none). Lives for one operation.
class SQLiteStatement {
 public:
  SQLiteStatement() = default;
  SQLiteStatement(const SQLiteStatement&) = delete;
  SQLiteStatement& operator=(const SQLiteStatement&) = delete;
  virtual ~SQLiteStatement();

  // Parameters are numbered from 1. 21 when nothing is prepared.
  int BindInt(int index, std::int32_t value);
  // The text is copied by the engine, so temporaries are safe to pass.
  int BindText(int index, std::string_view utf8);
  // 21 when nothing is prepared. SQLITE_DONE marks the statement finished; the wrapper does not
  // reset, so a further Step lets the engine reset and run it again.
  int Step();
  // Columns are numbered from 0. 0 / empty when nothing is prepared or the value is NULL.
  std::int32_t GetInt(int column) const;
  std::int64_t GetInt64(int column) const;
  std::string GetText(int column) const;
  bool IsNull(int column) const;

  // Finalizes the statement; the engine's result of the finalize (SQLITE_OK when none).
  int Finalize();
  bool IsPrepared() const { return statement_ != nullptr; }
  bool finished() const { return finished_ != 0; }

 private:
  friend class SQLiteDB;
  std::int32_t finished_ = 1;
  sqlite3_stmt* statement_ = nullptr;
};

// A scoped transaction that always ends with "END" (there is no rollback).
class SQLiteAutoTransaction {
 public:
  // Runs "BEGIN" when db is open; active whenever db is not null.
  explicit SQLiteAutoTransaction(SQLiteDB* db);
  SQLiteAutoTransaction(const SQLiteAutoTransaction&) = delete;
  SQLiteAutoTransaction& operator=(const SQLiteAutoTransaction&) = delete;
  // "END" when still active and the connection is open.
  virtual ~SQLiteAutoTransaction();

  // False without db or when already active; with a closed connection it becomes active and
  // returns false; otherwise "BEGIN" and whether it succeeded.
  bool Begin();
  // False without db; with a closed connection it becomes inactive and returns false; otherwise
  // "END" and whether it succeeded.
  bool Commit();
  bool active() const { return active_; }

 private:
  SQLiteDB* db_ = nullptr;
  bool active_ = false;
};

}  // namespace qv
