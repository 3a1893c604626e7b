/*
 * Tests ConfigStore, which keeps one SQLite file per model holding profiles, configuration rows,
 * macros and lighting. The tests cover schema creation, opening and switching files by model name,
 * and behaviour on closed, corrupt, partial and read-only files. They also check the default
 * configuration rows, the text-to-number conversion and profile handling. StoreTest tests use the
 * fixture's store_, already open on File() inside folder_. The ConfigStoreOpen and
 * ConfigStoreBadFile tests build their own TempFolder and store so they can shape the file before
 * the first open. RawQuery and RawExec reach the file by its path rather than through the store.
 */
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "store/config_store.h"
#include "store_fixture.h"

namespace qv::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// --- open and create ---

TEST_F(StoreTest, FirstOpenCreatesEveryTableAndIndexWithNoRows) {
  EXPECT_TRUE(store_.IsOpen());
  EXPECT_EQ(store_.database_path(), File());
  // Listing by rowid follows creation order, so both the set and the order of tables and indexes
  // are pinned; internal sqlite_ entries are excluded.
  EXPECT_THAT(RawQuery(File(), "SELECT type, name FROM sqlite_master WHERE name NOT LIKE "
                               "'sqlite_%' ORDER BY rowid"),
              ElementsAre("table|t_configdata", "table|t_profile_data", "index|profileindex",
                          "table|t_key_macro_data", "index|keyindex", "table|t_key_otherdata",
                          "index|otheridindex", "table|t_macro_data", "index|macroidindex",
                          "table|t_macrorecord", "index|macrorecordindex", "table|t_light_data",
                          "index|lightindex", "table|t_key_light_data", "index|keylightindex"));
  for (const char* table : {"t_configdata", "t_profile_data", "t_key_macro_data",
                            "t_key_otherdata", "t_macro_data", "t_macrorecord", "t_light_data",
                            "t_key_light_data"}) {
    // Each table is checked on its own so that a failure names the table.
    EXPECT_THAT(RawQuery(File(), std::string("SELECT count(*) FROM ") + table), ElementsAre("0"))
        << table;
  }
}

// Column order matters: "SELECT *" rows are read by position.
TEST_F(StoreTest, TablesHaveTheirColumnsInOrder) {
  struct Case {
    const char* table;
    const char* columns;
  };
  const Case cases[] = {
      {"t_configdata", "config_id,profile,key,value"},
      {"t_profile_data", "profile,name,status,app,type"},
      {"t_key_macro_data",
       "key_id,profile,fn_layer,key_code,layout_value,layout_desc,macro_type,macro_value,"
       "macro_value2,macro_value3,macro_desc"},
      {"t_key_otherdata", "macro_value,macro_desc,param,type"},
      {"t_macro_data", "macro_id,name,play_type,play_times,delay_type,delay_time"},
      {"t_macrorecord", "record_id,macro_id,type,record_index,desc,value,delay_time"},
      {"t_light_data",
       "light_id,profile,name,mode,brightness,speed,direction,colorful,colorindex,color_value1,"
       "color_value2,color_value3,color_value4,color_value5,color_value6,color_value7,"
       "config_func,reserved,status"},
      {"t_key_light_data", "keylight_id,profile,light_id,key_code,key_rgb"},
  };
  for (const Case& c : cases) {
    auto rows = RawQuery(File(), std::string("SELECT group_concat(name) FROM pragma_table_info('") +
                                     c.table + "')");
    EXPECT_THAT(rows, ElementsAre(c.columns)) << c.table;
  }
}

TEST_F(StoreTest, NewFileUsesWalWithNormalSync) {
  // The lock is held while the test prepares its own statements on the store's connection.
  auto lock = store_.Lock();
  SQLiteStatement st;
  ASSERT_EQ(store_.connection().Prepare(st, "PRAGMA journal_mode"), SQLITE_OK);
  ASSERT_EQ(st.Step(), SQLITE_ROW);
  EXPECT_EQ(st.GetText(0), "wal");
  ASSERT_EQ(store_.connection().Prepare(st, "PRAGMA synchronous"), SQLITE_OK);
  ASSERT_EQ(st.Step(), SQLITE_ROW);
  EXPECT_EQ(st.GetInt(0), 1);  // NORMAL, never OFF
}

// A file written by earlier versions (rollback journal) opens with its data and moves to WAL.
TEST(ConfigStoreOpen, RollbackJournalFileOpensAndSwitchesToWal) {
  TempFolder folder;
  // The file name is the model name followed by _data1.db, the same pattern the beta path shows
  // further down.
  const std::string file = folder.path() + "old_data1.db";
  {
    ConfigStore store;
    ASSERT_TRUE(store.OpenForModel(folder.path(), "old"));
    ASSERT_EQ(store.AddProfile({0, "Old", "", 0, 0}), 1);
    ASSERT_TRUE(store.SetConfigValue(1, "dpi_index", "4"));
  }
  ASSERT_TRUE(RawExec(file, "PRAGMA journal_mode = DELETE"));
  ASSERT_THAT(RawQuery(file, "PRAGMA journal_mode"), ElementsAre("delete"));

  ConfigStore store;
  ASSERT_TRUE(store.OpenForModel(folder.path(), "old"));
  EXPECT_EQ(store.GetConfigInt(1, "dpi_index"), 4);
  // Opening kept the stored "4" and moved the file to WAL.
  EXPECT_THAT(RawQuery(file, "PRAGMA journal_mode"), ElementsAre("wal"));
  EXPECT_TRUE(store.SetConfigValue(1, "dpi_index", "5"));
  EXPECT_EQ(store.GetConfigInt(1, "dpi_index"), 5);
}

TEST(ConfigStoreOpen, EachModelHasItsOwnFileAndSwitchingClosesThePrevious) {
  TempFolder folder;
  ConfigStore store;
  ASSERT_TRUE(store.OpenForModel(folder.path(), "alpha"));
  ASSERT_EQ(store.AddProfile({0, "A", "", 0, 0}), 1);

  // No trailing slash on the folder is fine too.
  std::string no_slash = folder.path();
  // pop_back drops the trailing slash that folder.path() carries, and the expected path shows the
  // store puts it back.
  no_slash.pop_back();
  ASSERT_TRUE(store.OpenForModel(no_slash, "beta"));
  EXPECT_EQ(store.database_path(), folder.path() + "beta_data1.db");
  std::vector<ProfileRecord> profiles;
  // The beta file is new, so it has no profiles yet.
  EXPECT_EQ(store.LoadProfiles(profiles), 0);

  // Switching back reopens alpha with its profile 1 still stored.
  ASSERT_TRUE(store.OpenForModel(folder.path(), "alpha"));
  std::string name;
  EXPECT_TRUE(store.GetProfileName(1, name));
  EXPECT_EQ(name, "A");
  // Opening the file that is already open keeps it.
  EXPECT_TRUE(store.OpenForModel(folder.path(), "alpha"));
  EXPECT_EQ(store.LoadProfiles(profiles), 1);
}

TEST(ConfigStoreOpen, UnsafeModelNamesAndMissingFoldersFail) {
  TempFolder folder;
  ConfigStore store;
  // Empty names, dot entries and names containing a slash are all refused, so the file name cannot
  // point outside the folder.
  for (const char* model : {"", ".", "..", "../escape", "a/b"}) {
    EXPECT_FALSE(store.OpenForModel(folder.path(), model)) << model;
  }
  // A missing folder makes the open fail, and after all of these failures the store is still
  // closed.
  EXPECT_FALSE(store.OpenForModel(folder.path() + "no/such/folder/", "m"));
  EXPECT_FALSE(store.IsOpen());
  EXPECT_FALSE(std::filesystem::exists(folder.path() + "no"));  // folders are never made here
}

TEST(ConfigStoreOpen, CloseClearsTheFlagAndOperationsFailQuietly) {
  TempFolder folder;
  ConfigStore store;
  ASSERT_TRUE(store.OpenForModel(folder.path(), "m"));
  ASSERT_EQ(store.AddProfile({0, "P", "", 0, 0}), 1);
  ASSERT_TRUE(store.Close());
  EXPECT_FALSE(store.IsOpen());
  EXPECT_TRUE(store.Close());  // nothing open is fine

  // Outputs are filled with stale data first, showing that failed reads clear their string and
  // vector outputs.
  std::string value = "stale";
  EXPECT_FALSE(store.GetConfigValue(1, "dpi_index", value));
  EXPECT_EQ(value, "");
  EXPECT_FALSE(store.SetConfigValue(1, "dpi_index", "3"));
  // On a closed store, number reads give 0 and inserts return id 0.
  EXPECT_EQ(store.GetConfigInt(1, "dpi_index"), 0);
  EXPECT_EQ(store.AddProfile({0, "Q", "", 0, 0}), 0);
  std::string name = "stale";
  EXPECT_FALSE(store.GetProfileName(1, name));
  EXPECT_EQ(name, "");
  std::vector<ProfileRecord> profiles(3);
  EXPECT_EQ(store.LoadProfiles(profiles), 0);
  EXPECT_THAT(profiles, IsEmpty());
  EXPECT_EQ(store.GetActiveProfile(), 0);
  EXPECT_FALSE(store.SetActiveProfile(1));
  EXPECT_FALSE(store.RenameProfile(1, "x"));
  EXPECT_EQ(store.InsertDefaultConfig(1), 0);
}

// --- files that are not usable ---

void WriteFile(const std::string& path, const std::string& bytes) {
  // Writes the bytes exactly as given, in binary mode, so the file can later be compared byte for
  // byte.
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // Reads the whole file back as raw bytes for that comparison.
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(ConfigStoreBadFile, FileThatIsNotADatabaseFailsAndIsLeftUntouched) {
  // Three non-databases are tried: plain text, a valid SQLite header followed by garbage, and a
  // page of zero bytes.
  const std::string contents[] = {
      "this is a text file, not a database\n",
      std::string("SQLite format 3\0", 16) + std::string(200, '\x5a'),  // header, garbage page
      std::string(4096, '\0'),
  };
  for (const std::string& bytes : contents) {
    TempFolder folder;
    const std::string file = folder.path() + "bad_data1.db";
    WriteFile(file, bytes);
    ConfigStore store;
    EXPECT_FALSE(store.OpenForModel(folder.path(), "bad"));
    EXPECT_FALSE(store.IsOpen());
    // The file is compared both right after the failed open and again after the write attempts,
    // showing it was neither repaired nor written.
    EXPECT_EQ(ReadFile(file), bytes);
    EXPECT_EQ(store.AddProfile({0, "P", "", 0, 0}), 0);
    EXPECT_FALSE(store.SetConfigValue(1, "dpi_index", "2"));
    std::vector<ProfileRecord> profiles;
    EXPECT_EQ(store.LoadProfiles(profiles), 0);
    EXPECT_EQ(ReadFile(file), bytes);
  }
}

// An empty file is what a first start interrupted before its schema leaves behind.
TEST(ConfigStoreBadFile, EmptyFileReceivesTheSchema) {
  TempFolder folder;
  // A zero-byte file, unlike the bad contents above, is accepted and given the schema.
  WriteFile(folder.path() + "e_data1.db", "");
  ConfigStore store;
  ASSERT_TRUE(store.OpenForModel(folder.path(), "e"));
  EXPECT_EQ(store.AddProfile({0, "P", "", 0, 0}), 1);
}

TEST(ConfigStoreBadFile, FileWithoutSomeTablesOpensUnchangedAndThoseOperationsFail) {
  TempFolder folder;
  const std::string file = folder.path() + "part_data1.db";
  // Only t_profile_data exists, holding one row with status 1. GetActiveProfile therefore finds
  // profile 1, while the config, macro and light operations fail on their missing tables.
  ASSERT_TRUE(RawExec(file, "CREATE TABLE t_profile_data(profile INTEGER PRIMARY KEY "
                            "AUTOINCREMENT, name TEXT, status INTEGER, app TEXT, type INTEGER);"
                            "INSERT INTO t_profile_data(name, status, app, type) VALUES ('Kept', 1, '', 0);"));
  ConfigStore store;
  ASSERT_TRUE(store.OpenForModel(folder.path(), "part"));
  EXPECT_EQ(store.GetActiveProfile(), 1);
  std::string value;
  EXPECT_FALSE(store.GetConfigValue(1, "dpi_index", value));
  EXPECT_FALSE(store.SetConfigValue(1, "dpi_index", "2"));
  EXPECT_EQ(store.CreateMacro("m"), 0);
  std::vector<LightSetting> lights;
  EXPECT_EQ(store.ReadLightSettings(1, lights), 0);
  EXPECT_EQ(store.CountLightSettings(1), 0);
  // Nothing was added to the file.
  EXPECT_THAT(RawQuery(file, "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT "
                             "LIKE 'sqlite_%'"),
              ElementsAre("t_profile_data"));
}

// Makes a file read-only for this process; root ignores permissions, so it gets the immutable
// flag instead. Undone on destruction so the folder can be removed.
class ReadOnlyFile {
 public:
  // Without root, chmod to 0444 is enough. Root bypasses mode bits, so the immutable attribute is
  // set instead. ok_ reports whether the chosen step worked.
  explicit ReadOnlyFile(std::string path) : path_(std::move(path)) {
    if (geteuid() != 0) {
      ok_ = chmod(path_.c_str(), 0444) == 0;
      return;
    }
    immutable_ = SetImmutable(true);
    ok_ = immutable_;
  }
  // Only the immutable flag is cleared here; a 0444 mode alone does not stop the file being
  // removed from its folder.
  ~ReadOnlyFile() {
    if (immutable_) SetImmutable(false);
  }
  ReadOnlyFile(const ReadOnlyFile&) = delete;
  ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;
  bool ok() const { return ok_; }

 private:
  // Reads the inode flags, sets or clears FS_IMMUTABLE_FL, and writes them back. Returns false if
  // the file cannot be opened or either ioctl fails, as on a filesystem without the attribute.
  bool SetImmutable(bool on) {
    const int fd = open(path_.c_str(), O_RDONLY);
    if (fd < 0) return false;
    int flags = 0;
    bool done = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (done) {
      flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
      done = ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    close(fd);
    return done;
  }

  std::string path_;
  bool ok_ = false;
  bool immutable_ = false;
};

TEST(ConfigStoreBadFile, ReadOnlyFileReadsButEveryWriteReportsFailure) {
  TempFolder folder;
  const std::string file = folder.path() + "ro_data1.db";
  {
    ConfigStore store;
    ASSERT_TRUE(store.OpenForModel(folder.path(), "ro"));
    ASSERT_EQ(store.AddProfile({0, "Mine", "", 0, 0}), 1);
    ASSERT_TRUE(store.SetConfigValue(1, "dpi_index", "3"));
  }
  ReadOnlyFile read_only(file);
  // Where neither method works, the test is skipped rather than failed.
  if (!read_only.ok()) GTEST_SKIP() << "cannot make the file read-only here";

  ConfigStore store;
  ASSERT_TRUE(store.OpenForModel(folder.path(), "ro"));
  // The store opens the file read-only instead of failing, so reads work and every write reports
  // failure.
  EXPECT_TRUE(store.connection().IsReadOnly());
  EXPECT_EQ(store.GetConfigInt(1, "dpi_index"), 3);
  EXPECT_FALSE(store.SetConfigValue(1, "dpi_index", "5"));
  EXPECT_EQ(store.AddProfile({0, "New", "", 0, 0}), 0);
  EXPECT_FALSE(store.RenameProfile(1, "Renamed"));
  EXPECT_EQ(store.CreateMacro("m"), 0);
  // The value is still 3 after the refused write.
  EXPECT_EQ(store.GetConfigInt(1, "dpi_index"), 3);
  std::string name;
  EXPECT_TRUE(store.GetProfileName(1, name));
  EXPECT_EQ(name, "Mine");
}

// --- configuration values ---

TEST_F(StoreTest, NewProfileHasTheDefaultRowsInOrder) {
  ASSERT_EQ(store_.AddProfile({0, "P", "", 0, 0}), 1);
  auto rows = RawQuery(File(), "SELECT key, value FROM t_configdata WHERE profile = 1 ORDER BY config_id");
  // Each new profile gets 39 rows, stored in the order of DefaultConfigRows, which config_id
  // preserves.
  ASSERT_EQ(rows.size(), 39u);
  const auto defaults = DefaultConfigRows();
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i], std::string(defaults[i].key) + "|" + std::string(defaults[i].value));
  }
  // A few that other parts of the program rely on.
  struct Case {
    const char* key;
    const char* value;
  };
  // Spot checks of single defaults, read through the store's own getter.
  for (const Case& c : {Case{"version", "1.0.1"}, Case{"dpi_group6_value", "26000"},
                        Case{"dpi_group7_value", "0"}, Case{"dpi_group0_rgb", "255"},
                        Case{"dpi_group8_rgb", "2139135"}, Case{"doubleclick_time", "550"}}) {
    std::string value;
    EXPECT_TRUE(store_.GetConfigValue(1, c.key, value)) << c.key;
    EXPECT_EQ(value, c.value) << c.key;
  }
  EXPECT_EQ(rows.front(), "version|1.0.1");
  EXPECT_EQ(rows.back(), "doubleclick_time|550");
}

TEST_F(StoreTest, SetConfigValueOnlyUpdatesAndNeverInserts) {
  ASSERT_EQ(store_.AddProfile({0, "P", "", 0, 0}), 1);
  struct Case {
    std::int32_t profile;
    const char* key;
  };
  // Unknown key, profile without rows: true, nothing stored, later read fails.
  for (const Case& c : {Case{1, "no_such_key"}, Case{7, "dpi_index"}, Case{0, "dpi_index"}}) {
    EXPECT_TRUE(store_.SetConfigValue(c.profile, c.key, "9")) << c.key;
    std::string value = "stale";
    EXPECT_FALSE(store_.GetConfigValue(c.profile, c.key, value)) << c.key;
    EXPECT_EQ(value, "");
    EXPECT_EQ(store_.GetConfigInt(c.profile, c.key), 0);
  }
  // The total is still the 39 rows of profile 1, so nothing was inserted.
  EXPECT_THAT(RawQuery(File(), "SELECT count(*) FROM t_configdata"), ElementsAre("39"));
}

TEST_F(StoreTest, ValuesAreTextAndConvertLikeStrtol) {
  ASSERT_EQ(store_.AddProfile({0, "P", "", 0, 0}), 1);
  struct Case {
    const char* stored;
    std::int32_t number;
  };
  // Conversion follows strtol with clamping: a leading zero does not mean octal ("0800" gives
  // 800), non-numeric text gives 0, parsing stops at the first non-digit ("12ab" gives 12), and a
  // value beyond int32 clamps to INT32_MAX. The text itself is stored unchanged.
  const Case cases[] = {{"0800", 800}, {"", 0}, {"abc", 0}, {"-12", -12}, {"12ab", 12},
                        {"99999999999", INT32_MAX}};
  for (const Case& c : cases) {
    ASSERT_TRUE(store_.SetConfigValue(1, "dpi_group0_value", c.stored));
    std::string value;
    EXPECT_TRUE(store_.GetConfigValue(1, "dpi_group0_value", value));
    EXPECT_EQ(value, c.stored);
    EXPECT_EQ(store_.GetConfigInt(1, "dpi_group0_value"), c.number) << c.stored;
  }
  // Integer overloads store numbers. DpiValueKey(3) yields "dpi_group3_value", as the read that
  // follows shows.
  ASSERT_TRUE(store_.SetConfigValue(1, "dpi_group0_rgb", 16711680));
  EXPECT_EQ(store_.GetConfigInt(1, "dpi_group0_rgb"), 16711680);
  ASSERT_TRUE(store_.SetConfigValue(1, DpiValueKey(3), -1));
  EXPECT_EQ(store_.GetConfigInt(1, "dpi_group3_value"), -1);
}

TEST_F(StoreTest, WritesToOneProfileLeaveTheOthersAlone) {
  ASSERT_EQ(store_.AddProfile({0, "A", "", 0, 0}), 1);
  ASSERT_EQ(store_.AddProfile({0, "B", "", 0, 0}), 2);
  ASSERT_TRUE(store_.SetConfigValue(2, "report_rate", "4"));
  // Profile 1 keeps its default of 2.
  EXPECT_EQ(store_.GetConfigInt(1, "report_rate"), 2);
  EXPECT_EQ(store_.GetConfigInt(2, "report_rate"), 4);
}

// --- profiles ---

TEST_F(StoreTest, ProfilesAddRenameListAndActivate) {
  EXPECT_EQ(store_.GetActiveProfile(), 0);
  for (int k = 1; k <= 4; ++k) {
    // Ids run 1 to 4 in insertion order. The record's status 5 and type 1 are passed on purpose.
    EXPECT_EQ(store_.AddProfile({0, "Profile " + std::to_string(k), "", 5, 1}), k);
  }
  std::vector<ProfileRecord> profiles;
  ASSERT_EQ(store_.LoadProfiles(profiles), 4);
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(profiles[static_cast<std::size_t>(k)].profile, k + 1);
    EXPECT_EQ(profiles[static_cast<std::size_t>(k)].name, "Profile " + std::to_string(k + 1));
    // New profiles start inactive, with an empty app and type 0 whatever the record says.
    EXPECT_EQ(profiles[static_cast<std::size_t>(k)].status, 0);
    EXPECT_EQ(profiles[static_cast<std::size_t>(k)].type, 0);
    EXPECT_EQ(profiles[static_cast<std::size_t>(k)].app, "");
  }
  EXPECT_EQ(store_.GetActiveProfile(), 0);

  EXPECT_TRUE(store_.SetActiveProfile(3));
  EXPECT_EQ(store_.GetActiveProfile(), 3);
  EXPECT_TRUE(store_.SetActiveProfile(2));
  EXPECT_EQ(store_.GetActiveProfile(), 2);
  // Exactly one row is active after two activations.
  EXPECT_THAT(RawQuery(File(), "SELECT count(*) FROM t_profile_data WHERE status = 1"),
              ElementsAre("1"));
  // An unknown profile clears every status and still reports success.
  EXPECT_TRUE(store_.SetActiveProfile(99));
  EXPECT_EQ(store_.GetActiveProfile(), 0);

  EXPECT_TRUE(store_.RenameProfile(2, "Конфигурация 2"));
  std::string name;
  EXPECT_TRUE(store_.GetProfileName(2, name));
  EXPECT_EQ(name, "Конфигурация 2");
  EXPECT_TRUE(store_.RenameProfile(42, "nobody"));  // no row: nothing changes
  EXPECT_FALSE(store_.GetProfileName(42, name));
  EXPECT_EQ(name, "");
}

TEST_F(StoreTest, TextRoundTripsAsUtf8Unchanged) {
  // The names cover several scripts, an emoji, an empty string, an embedded NUL (the explicit
  // length 10 keeps it), and quotes with SQL text. Each must come back byte for byte through both
  // the profile name and a config value.
  const std::string names[] = {"Конфигурация", "配置 1", "لتكوين", "Cấu hình 🎮", "",
                               std::string("nul\0inside", 10), "quote ' and \" ; DROP TABLE x"};
  for (const std::string& n : names) {
    const std::int32_t id = store_.AddProfile({0, n, "", 0, 0});
    ASSERT_GT(id, 0);
    std::string back;
    EXPECT_TRUE(store_.GetProfileName(id, back));
    EXPECT_EQ(back, n);
    ASSERT_TRUE(store_.SetConfigValue(id, "version", n));
    EXPECT_TRUE(store_.GetConfigValue(id, "version", back));
    EXPECT_EQ(back, n);
  }
  // Stored as UTF-8 bytes, not another encoding.
  EXPECT_THAT(RawQuery(File(), "SELECT hex(name) FROM t_profile_data WHERE profile = 2"),
              ElementsAre("E9858DE7BDAE2031"));
}

// A profile insert that fails must not file 39 default rows under profile 0.
TEST_F(StoreTest, FailedAddProfileWritesNoDefaultRows) {
  // The trigger aborts every insert into t_profile_data on this file.
  ASSERT_TRUE(RawExec(File(), "CREATE TRIGGER refuse BEFORE INSERT ON t_profile_data "
                              "BEGIN SELECT RAISE(ABORT, 'refused'); END;"));
  ASSERT_TRUE(store_.OpenForModel(folder_.path(), "m1"));
  EXPECT_EQ(store_.AddProfile({0, "P", "", 0, 0}), 0);
  // Neither table gains a row, so the default rows are not written when the profile insert fails.
  EXPECT_THAT(RawQuery(File(), "SELECT count(*) FROM t_configdata"), ElementsAre("0"));
  EXPECT_THAT(RawQuery(File(), "SELECT count(*) FROM t_profile_data"), ElementsAre("0"));
}

// AddProfile is one transaction: a caller's transaction around it is not cut short.
TEST_F(StoreTest, AddProfileInsideACallersTransactionKeepsThatTransaction) {
  auto lock = store_.Lock();
  // An outer transaction is opened under the lock. AddProfile must neither commit nor end it, and
  // its 39 rows become visible once the outer transaction commits.
  SQLiteAutoTransaction outer(&store_.connection());
  ASSERT_TRUE(store_.connection().InTransaction());
  EXPECT_EQ(store_.AddProfile({0, "P", "", 0, 0}), 1);
  EXPECT_TRUE(store_.connection().InTransaction());
  EXPECT_TRUE(outer.Commit());
  EXPECT_THAT(RawQuery(File(), "SELECT count(*) FROM t_configdata WHERE profile = 1"),
              ElementsAre("39"));
}

}  // namespace
}  // namespace qv::test
