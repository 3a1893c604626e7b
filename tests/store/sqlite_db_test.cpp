/*
 * Exercises the SQLite connection wrapper, its statement type and the scoped transaction helper,
 * mostly on real files in a temporary folder. One test pins down what each call returns on a
 * closed connection or an unprepared statement. The others follow a statement through bind, step,
 * re-prepare and finalize, and a transaction through construction, commit, re-begin and
 * destruction.
 */
#include "store/sqlite_db.h"

#include "store_fixture.h"

namespace qv::test {
namespace {

constexpr int kCreate = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX;

TEST(SQLiteDBTest, ClosedConnectionAndEmptyStatementReportMisuse) {
  SQLiteDB db;
  SQLiteStatement st;
  EXPECT_FALSE(db.IsOpen());
  EXPECT_TRUE(db.Close());
  EXPECT_EQ(db.Prepare(st, "SELECT 1"), SQLITE_MISUSE);
  EXPECT_EQ(db.Exec("SELECT 1"), SQLITE_MISUSE);
  EXPECT_EQ(db.LastInsertRowId(), -1);
  EXPECT_FALSE(db.InTransaction());
  EXPECT_EQ(st.BindInt(1, 1), SQLITE_MISUSE);
  EXPECT_EQ(st.BindText(1, "x"), SQLITE_MISUSE);
  EXPECT_EQ(st.Step(), SQLITE_MISUSE);
  EXPECT_EQ(st.GetInt(0), 0);
  EXPECT_EQ(st.GetText(0), "");
  EXPECT_TRUE(st.finished());
  db.Interrupt();  // harmless when closed
}

TEST(SQLiteDBTest, OpenRefusesAKeyAndNullSqlIsMisuse) {
  TempFolder folder;
  SQLiteDB db;
  // A nonempty key makes Open fail and leaves no file behind; the empty key on the next open
  // succeeds.
  EXPECT_FALSE(db.Open(folder.path() + "k.db", "secret", kCreate));
  EXPECT_FALSE(std::filesystem::exists(folder.path() + "k.db"));
  ASSERT_TRUE(db.Open(folder.path() + "k.db", "", kCreate));
  SQLiteStatement st;
  EXPECT_EQ(db.Prepare(st, nullptr), SQLITE_MISUSE);
  EXPECT_EQ(db.Exec(nullptr), SQLITE_MISUSE);
  // A syntax error returns SQLITE_ERROR and leaves the statement unprepared, so stepping it
  // afterwards is misuse.
  EXPECT_EQ(db.Prepare(st, "SELEKT nonsense"), SQLITE_ERROR);
  EXPECT_FALSE(st.IsPrepared());
  EXPECT_EQ(st.Step(), SQLITE_MISUSE);
}

TEST(SQLiteDBTest, StepMarksFinishedAndRunsAgainAfterDone) {
  TempFolder folder;
  SQLiteDB db;
  ASSERT_TRUE(db.Open(folder.path() + "s.db", "", kCreate));
  ASSERT_EQ(db.Exec("CREATE TABLE t(a INTEGER, b TEXT)"), SQLITE_OK);
  SQLiteStatement st;
  ASSERT_EQ(db.Prepare(st, "INSERT INTO t(a, b) VALUES (?, ?)"), SQLITE_OK);
  EXPECT_FALSE(st.finished());
  EXPECT_EQ(st.BindInt(1, -5), SQLITE_OK);
  std::string temporary = "temporary text";
  EXPECT_EQ(st.BindText(2, temporary), SQLITE_OK);
  temporary.assign("overwritten!!!");  // the bound text was copied
  EXPECT_EQ(st.Step(), SQLITE_DONE);
  EXPECT_TRUE(st.finished());
  EXPECT_EQ(db.LastInsertRowId(), 1);
  // No reset in between: the engine resets and inserts again.
  EXPECT_EQ(st.Step(), SQLITE_DONE);
  EXPECT_EQ(db.LastInsertRowId(), 2);

  // A length limits the text prepared; Prepare finalizes what the statement held.
  const std::string statement = "SELECT a, b, NULL FROM t ORDER BY rowid";
  const std::string sql = statement + " trailing junk";
  // The length stops preparation at the end of statement, so the trailing words are never parsed.
  ASSERT_EQ(db.Prepare(st, sql.c_str(), static_cast<int>(statement.size())), SQLITE_OK);
  ASSERT_EQ(st.Step(), SQLITE_ROW);
  EXPECT_EQ(st.GetInt(0), -5);
  EXPECT_EQ(st.GetText(1), "temporary text");
  // Column 2 is a literal NULL: IsNull reports it, and GetText yields an empty string for it.
  EXPECT_TRUE(st.IsNull(2));
  EXPECT_EQ(st.GetText(2), "");
  EXPECT_EQ(st.Finalize(), SQLITE_OK);
  EXPECT_TRUE(st.finished());
  EXPECT_FALSE(st.IsPrepared());
}

int CountRows(SQLiteDB& db) {
  SQLiteStatement st;
  // -1 marks a failed prepare or step, a value no real count can take.
  if (db.Prepare(st, "SELECT count(*) FROM t") != SQLITE_OK || st.Step() != SQLITE_ROW) return -1;
  return st.GetInt(0);
}

TEST(SQLiteAutoTransactionTest, BeginsOnConstructionAndEndsOnDestruction) {
  TempFolder folder;
  SQLiteDB db;
  ASSERT_TRUE(db.Open(folder.path() + "t.db", "", kCreate));
  ASSERT_EQ(db.Exec("CREATE TABLE t(a)"), SQLITE_OK);
  {
    // Construction begins the transaction; the count of 1 after the scope shows that destruction
    // committed the insert.
    SQLiteAutoTransaction tx(&db);
    EXPECT_TRUE(tx.active());
    EXPECT_TRUE(db.InTransaction());
    EXPECT_FALSE(tx.Begin());  // already active
    ASSERT_EQ(db.Exec("INSERT INTO t VALUES (1)"), SQLITE_OK);
  }
  EXPECT_FALSE(db.InTransaction());
  EXPECT_EQ(CountRows(db), 1);

  SQLiteAutoTransaction tx(&db);
  ASSERT_EQ(db.Exec("INSERT INTO t VALUES (2)"), SQLITE_OK);
  EXPECT_TRUE(tx.Commit());
  EXPECT_FALSE(tx.active());
  EXPECT_FALSE(db.InTransaction());
  // A committed object can begin again; this second transaction inserts nothing, so the count
  // stays at the two rows already committed.
  EXPECT_TRUE(tx.Begin());
  EXPECT_TRUE(db.InTransaction());
  EXPECT_TRUE(tx.Commit());
  EXPECT_EQ(CountRows(db), 2);
}

TEST(SQLiteAutoTransactionTest, NullOrClosedDatabase) {
  SQLiteAutoTransaction none(nullptr);
  EXPECT_FALSE(none.active());
  EXPECT_FALSE(none.Begin());
  EXPECT_FALSE(none.Commit());

  SQLiteDB closed;
  SQLiteAutoTransaction tx(&closed);
  EXPECT_TRUE(tx.active());  // active although nothing began
  // On a closed connection Commit fails and clears active, while Begin fails yet sets active
  // again.
  EXPECT_FALSE(tx.Commit());
  EXPECT_FALSE(tx.active());
  EXPECT_FALSE(tx.Begin());
  EXPECT_TRUE(tx.active());
}

}  // namespace
}  // namespace qv::test
