/*
 * Keeps one process-wide SQLite database per mouse model, holding profiles, per-profile
 * configuration key/value rows, button assignments, light settings, and macros with their recorded
 * steps. OpenForModel must run first: it builds "<folder>/<model>_data1.db", closes another
 * model's file, and writes the schema into a new file or one that has no tables. The data methods
 * prepare fixed statement texts, bind arguments by position and step them under mutex_; several
 * call other methods that take mutex_ again on the same thread. Writes of several rows share one
 * SQLiteAutoTransaction when no transaction is running, or a named savepoint that is rolled back
 * on failure and nests inside a caller's transaction.
 */
#include "store/config_store.h"

#include <climits>
#include <filesystem>
#include <optional>
#include <system_error>

#include "platform/number_text.h"

namespace qv {

namespace {

// Without SQLITE_OPEN_CREATE the open fails instead of making a file; it is used only after
// exists() has found one. FULLMUTEX puts the connection in SQLite's serialized threading mode.
constexpr int kOpenExisting = SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX;
constexpr int kOpenCreate = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX;

// Statement texts, runs of blanks and tabs included, as every version of the program wrote them.
constexpr const char* kUpdateConfig = "UPDATE t_configdata SET value = ? WHERE profile = ? and key = ?";
constexpr const char* kSelectConfig = "SELECT value FROM t_configdata WHERE profile = ? and key = ?";
constexpr const char* kInsertConfig = "INSERT INTO t_configdata(profile, key, value) VALUES (?, ?, ?);";

constexpr const char* kInsertProfile =
    "INSERT INTO t_profile_data(name, status, app, type) VALUES (?, ?, ?, ?);";
constexpr const char* kRenameProfile = "UPDATE t_profile_data SET name = ? WHERE profile = ?";
constexpr const char* kSelectProfileName = "SELECT name FROM t_profile_data WHERE profile = ?";
// LoadProfiles reads the columns by position in creation order: profile, name, status, app, type.
constexpr const char* kSelectProfiles = "SELECT * FROM t_profile_data";
// Clears status on every profile. Followed by kSetProfileStatus, it leaves at most one profile
// with status 1.
constexpr const char* kClearProfileStatus = "UPDATE t_profile_data SET status = ?";
constexpr const char* kSetProfileStatus = "UPDATE t_profile_data SET status = ? WHERE profile = ?";
constexpr const char* kSelectActiveProfile = "SELECT profile FROM t_profile_data WHERE status = ?";

constexpr const char* kDeleteAssignment =
    "DELETE FROM t_key_macro_data WHERE profile = ? and fn_layer = ? and key_code = ?";
// Ten placeholders, in the column order that ReadAssignmentRow reads from column 1 onward; key_id
// is left to the autoincrement.
constexpr const char* kInsertAssignment =
    "INSERT INTO t_key_macro_data(profile, fn_layer, key_code, layout_value, layout_desc,         "
    "            macro_type, macro_value, macro_value2, macro_value3, macro_desc) \t\t\t\t\t VALUES "
    "(?, ?, ?, ?, ?, ?, ?, ?, ?, ?);";
constexpr const char* kSelectAssignment =
    "SELECT * FROM t_key_macro_data WHERE profile = ? and fn_layer = ? and key_code = ?";
constexpr const char* kUpdateAssignmentDesc =
    "UPDATE t_key_macro_data SET macro_desc = ? WHERE profile = ? and fn_layer = ? and key_code = ?";
constexpr const char* kSelectAssignments =
    "SELECT * FROM t_key_macro_data WHERE profile = ? and fn_layer = ?";
constexpr const char* kDeleteAssignments = "DELETE FROM t_key_macro_data WHERE profile = ?";

constexpr const char* kCountLights = "select count(*) FROM t_light_data WHERE profile = ?";
constexpr const char* kInsertLight =
    "INSERT INTO t_light_data(profile, name, mode, brightness, speed, direction, colorful, "
    "colorindex,\t\t\t\t\tcolor_value1, color_value2, color_value3, color_value4, color_value5, "
    "color_value6, color_value7, config_func, reserved, status)\t\t\t\t\t VALUES (?, ?, ?, ?, ?, "
    "?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?);";
// Placeholders 15 and 16 select the row by profile and mode. Name and status are never rewritten
// here; status changes only through kClearLightStatus and kSetLightStatus.
constexpr const char* kUpdateLight =
    "UPDATE t_light_data SET brightness = ?, speed = ?, direction = ?, colorful = ?, colorindex = "
    "?,\t\t\t color_value1 = ?, color_value2 = ?, color_value3 = ?, color_value4 = ?, color_value5 "
    "= ?, color_value6 = ?, color_value7 = ?,\t\t\t\tconfig_func = ?, reserved = ? WHERE profile = "
    "? AND mode = ?";
constexpr const char* kClearLightStatus = "UPDATE t_light_data SET status = ? WHERE profile = ?";
constexpr const char* kSetLightStatus =
    "UPDATE t_light_data SET status = ? WHERE profile = ? and mode = ?";
constexpr const char* kSelectActiveLight =
    "SELECT mode FROM t_light_data WHERE profile = ? and status = ?";
constexpr const char* kSelectLight = "SELECT * FROM t_light_data WHERE profile = ? AND mode = ?";
constexpr const char* kSelectLights = "SELECT * FROM t_light_data WHERE profile = ?";
constexpr const char* kDeleteLights = "DELETE FROM t_light_data WHERE profile = ?";

constexpr const char* kInsertMacro =
    "INSERT INTO t_macro_data(name, play_type, play_times, delay_type, delay_time) VALUES (?, ?, "
    "?, ?, ?);";
constexpr const char* kRenameMacro = "UPDATE t_macro_data SET name = ? WHERE macro_id = ?";
constexpr const char* kUpdateMacro =
    "UPDATE t_macro_data SET name = ?, play_type = ?, play_times = ?, delay_type = ?,delay_time = "
    "? WHERE macro_id = ?";
constexpr const char* kDeleteMacro = "DELETE FROM t_macro_data WHERE macro_id = ?";
constexpr const char* kSelectMacro = "SELECT * FROM t_macro_data WHERE macro_id = ?";
constexpr const char* kSelectMacros = "SELECT * FROM t_macro_data";
constexpr const char* kInsertRecord =
    "INSERT INTO t_macrorecord(macro_id, type, record_index, desc, value, delay_time) "
    "\t\t\t\t\t VALUES (?, ?, ?, ?, ?, ?);";
// Sorting on record_index gives the play order that StoreRecordList numbers from 0.
constexpr const char* kSelectRecords =
    "SELECT * FROM t_macrorecord WHERE macro_id = ? ORDER BY record_index ASC";
constexpr const char* kDeleteRecords = "DELETE FROM t_macrorecord WHERE macro_id = ?";

// SQLITE_DONE counts as success, so an UPDATE or DELETE that matches no row still reports true.
bool Succeeded(int rc) { return rc == SQLITE_OK || rc == SQLITE_ROW || rc == SQLITE_DONE; }

// The id of the row just inserted, or 0 when the step failed (or the id does not fit).
std::int32_t InsertedId(int rc, const SQLiteDB& db) {
  if (!Succeeded(rc)) return 0;
  const std::int64_t id = db.LastInsertRowId();
  // An id beyond INT32_MAX reads as 0, the same as a failed step, so a caller needs only to test
  // id > 0.
  if (id <= 0 || id > INT32_MAX) return 0;
  return static_cast<std::int32_t>(id);
}

// A model file name must name a file inside the database folder.
bool IsSafeModelName(const std::string& name) {
  // Rejects empty, "." and "..", and any name with a slash or NUL, so that name + "_data1.db"
  // stays one file name inside the folder.
  if (name.empty() || name == "." || name == "..") return false;
  for (char c : name) {
    if (c == '/' || c == '\0') return false;
  }
  return true;
}

// Indices follow t_key_macro_data's creation order (key_id, profile, fn_layer, ...) as returned by
// SELECT *; a change to the schema's column order would shift every field.
void ReadAssignmentRow(const SQLiteStatement& st, KeyAssignment& a) {
  a.key_id = st.GetInt(0);
  a.profile = st.GetInt(1);
  a.fn_layer = st.GetInt(2);
  a.key_code = st.GetInt(3);
  a.layout_value = st.GetInt(4);
  a.layout_desc = st.GetText(5);
  a.macro_type = st.GetInt(6);
  a.macro_value = st.GetInt(7);
  a.macro_value2 = st.GetInt(8);
  a.macro_value3 = st.GetInt(9);
  a.macro_desc = st.GetText(10);
}

// Nineteen columns, 0 to 18, in t_light_data's creation order; light_id comes first and status
// last.
void ReadLightRow(const SQLiteStatement& st, LightSetting& l) {
  l.light_id = st.GetInt(0);
  l.profile = st.GetInt(1);
  l.name = st.GetText(2);
  l.mode = st.GetInt(3);
  l.brightness = st.GetInt(4);
  l.speed = st.GetInt(5);
  l.direction = st.GetInt(6);
  l.colorful = st.GetInt(7);
  l.colorindex = st.GetInt(8);
  l.color_value1 = st.GetInt(9);
  l.color_value2 = st.GetInt(10);
  l.color_value3 = st.GetInt(11);
  l.color_value4 = st.GetInt(12);
  l.color_value5 = st.GetInt(13);
  l.color_value6 = st.GetInt(14);
  l.color_value7 = st.GetInt(15);
  l.config_func = st.GetInt(16);
  l.reserved = st.GetInt(17);
  l.status = st.GetInt(18);
}

void ReadMacroRow(const SQLiteStatement& st, Macro& m) {
  m.macro_id = st.GetInt(0);
  m.name = st.GetText(1);
  m.play_type = st.GetInt(2);
  m.play_times = st.GetInt(3);
  m.delay_type = st.GetInt(4);
  m.delay_time = st.GetInt(5);
}

void ReadRecordRow(const SQLiteStatement& st, MacroRecord& r) {
  r.record_id = st.GetInt(0);
  r.macro_id = st.GetInt(1);
  r.type = st.GetInt(2);
  r.record_index = st.GetInt(3);
  r.desc = st.GetText(4);
  r.value = st.GetInt(5);
  r.delay_time = st.GetInt(6);
}

}  // namespace

// Taking the lock makes the close wait for any method still running on another thread.
ConfigStore::~ConfigStore() {
  std::lock_guard lock(mutex_);
  if (opened_) CloseLocked();
}

// A function-local static, built on the first call; C++ makes that first construction thread-safe.
ConfigStore& ConfigStore::Instance() {
  static ConfigStore store;
  return store;
}

// --- open, create, close ---

bool ConfigStore::OpenForModel(const std::string& database_folder, const std::string& model_name) {
  std::lock_guard lock(mutex_);
  // Checked before anything changes, so a rejected name leaves the previous model's database open
  // and in use.
  if (!IsSafeModelName(model_name)) {
    // Leave an open database of the previous model alone rather than half-switching.
    return false;
  }
  // Folder "/data" or "/data/" with model "M1" both give "/data/M1_data1.db"; an empty folder
  // gives the relative "M1_data1.db".
  std::string path = database_folder;
  if (!path.empty() && path.back() != '/') path += '/';
  path += model_name + "_data1.db";

  // The same model's file already open is kept as it is, with no reopen.
  if (db_.IsOpen() && path == database_path_) {
    opened_ = true;
    return true;
  }
  // Settings of one model must never land in another model's file.
  if (db_.IsOpen() && !CloseLocked()) {
    opened_ = false;
    return false;
  }
  database_path_ = path;

  std::error_code ec;
  // On an error exists() returns false, so the path is then treated as a new file and opened with
  // SQLITE_OPEN_CREATE.
  const bool exists = std::filesystem::exists(std::filesystem::path(path), ec);
  if (exists) {
    opened_ = db_.Open(path, {}, kOpenExisting);
    // A read-only file skips the table check and is used without adding a schema.
    if (opened_ && !db_.IsReadOnly()) {
      // A file with no table at all is what an interrupted first start leaves: give it the
      // schema. A file with tables is used as it is.
      SQLiteStatement st;
      // sqlite_master lists tables and indexes alike, so a count of 0 means the file holds no
      // schema objects at all.
      if (db_.Prepare(st, "SELECT count(*) FROM sqlite_master") == SQLITE_OK &&
          st.Step() == SQLITE_ROW && st.GetInt(0) == 0) {
        // The counting statement is finalized before the schema statements run on the same
        // connection.
        st.Finalize();
        opened_ = CreateLocked();
      }
    }
  } else {
    opened_ = CreateLocked();
  }
  return opened_;
}

bool ConfigStore::CreateLocked() {
  // From OpenForModel's existing-file branch the connection is already open; only a new file is
  // opened here, with create allowed.
  if (!db_.IsOpen() && !db_.Open(database_path_, {}, kOpenCreate)) return false;
  bool all_ok = true;
  // Every statement is tried even after one fails, and the result is false if any of them failed.
  for (const char* sql : SchemaStatements()) {
    if (db_.Exec(sql) != SQLITE_OK) all_ok = false;
  }
  return all_ok;
}

bool ConfigStore::CloseLocked() {
  // opened_ is cleared only when the close succeeds; the caller must already hold mutex_.
  if (!db_.Close()) return false;
  opened_ = false;
  return true;
}

bool ConfigStore::Close() {
  std::lock_guard lock(mutex_);
  return CloseLocked();
}

bool ConfigStore::IsOpen() const {
  std::lock_guard lock(mutex_);
  return opened_;
}

std::string ConfigStore::database_path() const {
  std::lock_guard lock(mutex_);
  return database_path_;
}

// --- configuration values ---

bool ConfigStore::SetConfigValue(std::int32_t profile, std::string_view key, std::string_view value) {
  // Only updates: the row must already exist from InsertDefaultConfig. A profile or key with no
  // row changes nothing and still returns true, because the step ends in SQLITE_DONE.
  std::lock_guard lock(mutex_);
  SQLiteStatement st;
  db_.Prepare(st, kUpdateConfig);
  st.BindText(1, value);
  st.BindInt(2, profile);
  st.BindText(3, key);
  return Succeeded(st.Step());
}

bool ConfigStore::SetConfigValue(std::int32_t profile, std::string_view key, std::int32_t value) {
  // 1600 is stored as the text "1600". The temporary string lives until the whole call returns.
  return SetConfigValue(profile, key, std::string_view(std::to_string(value)));
}

bool ConfigStore::GetConfigValue(std::int32_t profile, std::string_view key, std::string& value) {
  // Cleared first, so a missing row leaves value empty.
  value.clear();
  std::lock_guard lock(mutex_);
  SQLiteStatement st;
  db_.Prepare(st, kSelectConfig);
  st.BindInt(1, profile);
  st.BindText(2, key);
  if (st.Step() != SQLITE_ROW) return false;
  value = st.GetText(0);
  return true;
}

std::int32_t ConfigStore::GetConfigInt(std::int32_t profile, std::string_view key) {
  std::string value;
  // A missing key leaves value empty, and that empty text is what gets parsed.
  GetConfigValue(profile, key, value);
  return ParseDecimalInt32(value);
}

// Inserts without looking for existing rows; AddProfile calls it only for a freshly inserted
// profile id. Returns the number of rows written, 39 when every insert succeeds.
int ConfigStore::InsertDefaultConfig(std::int32_t profile) {
  std::lock_guard lock(mutex_);
  int written = 0;
  SQLiteStatement st;
  for (const ConfigDefault& row : DefaultConfigRows()) {
    // Prepared again for each row, so each row's bindings start from a fresh statement.
    db_.Prepare(st, kInsertConfig);
    st.BindInt(1, profile);
    st.BindText(2, row.key);
    st.BindText(3, row.value);
    if (Succeeded(st.Step())) ++written;
  }
  return written;
}

// --- profiles ---

std::int32_t ConfigStore::AddProfile(const ProfileRecord& record) {
  // Status and type are always stored as 0; only the record's name and app are used. Returns the
  // new profile id, or 0 on failure.
  std::lock_guard lock(mutex_);
  // One transaction for the profile and its default rows: a process killed half-way must not
  // leave a profile that lacks some of its keys for good (later writes only update). Skipped
  // when a caller already runs a transaction, which then covers these rows.
  std::optional<SQLiteAutoTransaction> transaction;
  // The optional lives until the method returns, so the profile row and all its default rows fall
  // inside one transaction.
  if (db_.IsOpen() && !db_.InTransaction()) transaction.emplace(&db_);

  SQLiteStatement st;
  db_.Prepare(st, kInsertProfile);
  st.BindText(1, record.name);
  st.BindInt(2, 0);
  st.BindText(3, record.app);
  st.BindInt(4, 0);
  const std::int32_t id = InsertedId(st.Step(), db_);
  // The profile insert is finalized before InsertDefaultConfig prepares its own inserts on the
  // same connection.
  st.Finalize();
  // A failed insert has no id: writing the defaults anyway would file them under profile 0.
  if (id > 0) InsertDefaultConfig(id);
  return id;
}

bool ConfigStore::RenameProfile(std::int32_t profile, std::string_view name) {
  std::lock_guard lock(mutex_);
  SQLiteStatement st;
  db_.Prepare(st, kRenameProfile);
  st.BindText(1, name);
  st.BindInt(2, profile);
  return Succeeded(st.Step());
}

bool ConfigStore::GetProfileName(std::int32_t profile, std::string& name) {
  name.clear();
  std::lock_guard lock(mutex_);
  SQLiteStatement st;
  db_.Prepare(st, kSelectProfileName);
  st.BindInt(1, profile);
  if (st.Step() != SQLITE_ROW) return false;
  name = st.GetText(0);
  return true;
}

int ConfigStore::LoadProfiles(std::vector<ProfileRecord>& list) {
  list.clear();
  std::lock_guard lock(mutex_);
  SQLiteStatement st;
  db_.Prepare(st, kSelectProfiles);
  while (st.Step() == SQLITE_ROW) {
    ProfileRecord& p = list.emplace_back();
    p.profile = st.GetInt(0);
    p.name = st.GetText(1);
    p.status = st.GetInt(2);
    p.app = st.GetText(3);
    p.type = st.GetInt(4);
  }
  return static_cast<int>(list.size());
}

bool ConfigStore::SetActiveProfile(std::int32_t profile) {
  std::lock_guard lock(mutex_);
  SQLiteStatement st;
  // The two statements run without a transaction, and the clear's result is not checked. An
  // unknown profile leaves every profile inactive, yet the second step still reports true.
  db_.Prepare(st, kClearProfileStatus);
  st.BindInt(1, 0);
  st.Step();
  db_.Prepare(st, kSetProfileStatus);
  st.BindInt(1, 1);
  st.BindInt(2, profile);
  return Succeeded(st.Step());
}

std::int32_t ConfigStore::GetActiveProfile() {
  std::lock_guard lock(mutex_);
  SQLiteStatement st;
  db_.Prepare(st, kSelectActiveProfile);
  st.BindInt(1, 1);
  // 0 means no profile has status 1; autoincrement ids start at 1, so 0 is never a real profile.
  if (st.Step() != SQLITE_ROW) return 0;
  return st.GetInt(0);
}

// --- button assignments ---

std::int32_t ConfigStore::StoreAssignment(const KeyAssignment& a) {
  // Returns the new key_id, or 0. A 0 also comes back when the assignment is the factory function
  // and no row is stored, so 0 alone does not mean a failure.
  std::lock_guard lock(mutex_);
  if (!db_.IsOpen()) return 0;
  // The delete and the insert are one step: when the insert fails the button keeps its old row
  // instead of silently falling back to its factory function. A savepoint works inside a
  // caller's transaction as well as alone.
  if (db_.Exec("SAVEPOINT store_assignment") != SQLITE_OK) return 0;
  // ROLLBACK TO undoes the changes but keeps the savepoint open; the RELEASE that follows removes
  // it, so a caller's transaction does not inherit it.
  const auto undo = [this] {
    db_.Exec("ROLLBACK TO store_assignment");
    db_.Exec("RELEASE store_assignment");
  };
  SQLiteStatement st;
  db_.Prepare(st, kDeleteAssignment);
  st.BindInt(1, a.profile);
  st.BindInt(2, a.fn_layer);
  st.BindInt(3, a.key_code);
  if (!Succeeded(st.Step())) {
    undo();
    return 0;
  }
  // Both values 0 is the button's factory function, which is stored as no row.
  if (a.macro_value == 0 && a.macro_value2 == 0) {
    db_.Exec("RELEASE store_assignment");
    return 0;
  }
  db_.Prepare(st, kInsertAssignment);
  st.BindInt(1, a.profile);
  st.BindInt(2, a.fn_layer);
  st.BindInt(3, a.key_code);
  st.BindInt(4, a.layout_value);
  st.BindText(5, a.layout_desc);
  st.BindInt(6, a.macro_type);
  st.BindInt(7, a.macro_value);
  st.BindInt(8, a.macro_value2);
  st.BindInt(9, a.macro_value3);
  st.BindText(10, a.macro_desc);
  const std::int32_t id = InsertedId(st.Step(), db_);
  if (id <= 0) {
    undo();
    return 0;
  }
  db_.Exec("RELEASE store_assignment");
  return id;
}

bool ConfigStore::ReadAssignment(std::int32_t profile, std::int32_t key_code,
                                 KeyAssignment& assignment) {
  // Cleared first, so a miss returns default values.
  assignment = KeyAssignment{};
  std::lock_guard lock(mutex_);
  SQLiteStatement st;
  db_.Prepare(st, kSelectAssignment);
  st.BindInt(1, profile);
  // fn_layer is fixed to 0 here, in UpdateAssignmentDescription and in ReadAssignments, so only
  // layer 0 is reachable through them.
  st.BindInt(2, 0);
  st.BindInt(3, key_code);
  if (st.Step() != SQLITE_ROW) return false;
  ReadAssignmentRow(st, assignment);
  return true;
}

bool ConfigStore::UpdateAssignmentDescription(std::int32_t profile, std::int32_t key_code,
                                              std::string_view text) {
  std::lock_guard lock(mutex_);
  SQLiteStatement st;
  db_.Prepare(st, kUpdateAssignmentDesc);
  st.BindText(1, text);
  st.BindInt(2, profile);
  st.BindInt(3, 0);
  st.BindInt(4, key_code);
  return Succeeded(st.Step());
}

int ConfigStore::ReadAssignments(std::int32_t profile, std::vector<KeyAssignment>& list) {
  list.clear();
  std::lock_guard lock(mutex_);
  SQLiteStatement st;
  db_.Prepare(st, kSelectAssignments);
  st.BindInt(1, profile);
  st.BindInt(2, 0);
  while (st.Step() == SQLITE_ROW) ReadAssignmentRow(st, list.emplace_back());
  return static_cast<int>(list.size());
}

bool ConfigStore::DeleteAssignments(std::int32_t profile) {
  // Reached from the UI thread and the worker's factory reset alike, so it takes the lock too.
  std::lock_guard lock(mutex_);
  SQLiteStatement st;
  db_.Prepare(st, kDeleteAssignments);
  st.BindInt(1, profile);
  return Succeeded(st.Step());
}

// --- light settings ---

int ConfigStore::CountLightSettings(std::int32_t profile) {
  // Returns 0 both for a profile without light rows and when the count cannot be read.
  std::lock_guard lock(mutex_);
  SQLiteStatement st;
  db_.Prepare(st, kCountLights);
  st.BindInt(1, profile);
  if (st.Step() != SQLITE_ROW) return 0;
  return st.GetInt(0);
}

// The record's light_id is not used; the autoincrement assigns it. Status is stored as given.
std::int32_t ConfigStore::InsertLightSetting(const LightSetting& l) {
  std::lock_guard lock(mutex_);
  SQLiteStatement st;
  db_.Prepare(st, kInsertLight);
  st.BindInt(1, l.profile);
  st.BindText(2, l.name);
  st.BindInt(3, l.mode);
  st.BindInt(4, l.brightness);
  st.BindInt(5, l.speed);
  st.BindInt(6, l.direction);
  st.BindInt(7, l.colorful);
  st.BindInt(8, l.colorindex);
  st.BindInt(9, l.color_value1);
  st.BindInt(10, l.color_value2);
  st.BindInt(11, l.color_value3);
  st.BindInt(12, l.color_value4);
  st.BindInt(13, l.color_value5);
  st.BindInt(14, l.color_value6);
  st.BindInt(15, l.color_value7);
  st.BindInt(16, l.config_func);
  st.BindInt(17, l.reserved);
  st.BindInt(18, l.status);
  return InsertedId(st.Step(), db_);
}

int ConfigStore::InsertLightSettingsIfNone(std::int32_t profile,
                                           const std::vector<LightSetting>& rows) {
  // Returns 0 when the store is closed or the profile already has light rows. Otherwise it returns
  // how many rows were stored, skipping failed ones.
  std::lock_guard lock(mutex_);
  // Nested in a caller's transaction, that one covers the rows; "END" here would cut it short.
  std::optional<SQLiteAutoTransaction> transaction;
  // The transaction starts before the count, so the check and the inserts form one unit.
  if (db_.IsOpen() && !db_.InTransaction()) transaction.emplace(&db_);
  if (!db_.IsOpen() || CountLightSettings(profile) != 0) return 0;
  int stored = 0;
  for (const LightSetting& row : rows) {
    if (InsertLightSetting(row) > 0) ++stored;
  }
  return stored;
}

bool ConfigStore::UpdateLightSetting(std::int32_t /*profile*/, std::int32_t mode,
                                     const LightSetting& l) {
  // The row is chosen by the record's own profile; the profile argument is kept for callers
  // that pass the current profile alongside.
  std::lock_guard lock(mutex_);
  SQLiteStatement st;
  db_.Prepare(st, kUpdateLight);
  st.BindInt(1, l.brightness);
  st.BindInt(2, l.speed);
  st.BindInt(3, l.direction);
  st.BindInt(4, l.colorful);
  st.BindInt(5, l.colorindex);
  st.BindInt(6, l.color_value1);
  st.BindInt(7, l.color_value2);
  st.BindInt(8, l.color_value3);
  st.BindInt(9, l.color_value4);
  st.BindInt(10, l.color_value5);
  st.BindInt(11, l.color_value6);
  st.BindInt(12, l.color_value7);
  st.BindInt(13, l.config_func);
  st.BindInt(14, l.reserved);
  st.BindInt(15, l.profile);
  st.BindInt(16, mode);
  return Succeeded(st.Step());
}

bool ConfigStore::SetActiveLightMode(std::int32_t profile, std::int32_t mode) {
  // Like SetActiveProfile, but limited to one profile: the clear touches only this profile's rows,
  // and an unknown mode leaves none of them active.
  std::lock_guard lock(mutex_);
  SQLiteStatement st;
  db_.Prepare(st, kClearLightStatus);
  st.BindInt(1, 0);
  st.BindInt(2, profile);
  st.Step();
  db_.Prepare(st, kSetLightStatus);
  st.BindInt(1, 1);
  st.BindInt(2, profile);
  st.BindInt(3, mode);
  return Succeeded(st.Step());
}

std::int32_t ConfigStore::GetActiveLightMode(std::int32_t profile) {
  std::lock_guard lock(mutex_);
  SQLiteStatement st;
  db_.Prepare(st, kSelectActiveLight);
  st.BindInt(1, profile);
  st.BindInt(2, 1);
  // 0 when no row of the profile has status 1.
  if (st.Step() != SQLITE_ROW) return 0;
  return st.GetInt(0);
}

bool ConfigStore::ReadLightSetting(std::int32_t profile, std::int32_t mode, LightSetting& setting) {
  setting = LightSetting{};
  std::lock_guard lock(mutex_);
  SQLiteStatement st;
  db_.Prepare(st, kSelectLight);
  st.BindInt(1, profile);
  st.BindInt(2, mode);
  if (st.Step() != SQLITE_ROW) return false;
  ReadLightRow(st, setting);
  return true;
}

int ConfigStore::ReadLightSettings(std::int32_t profile, std::vector<LightSetting>& list) {
  list.clear();
  std::lock_guard lock(mutex_);
  SQLiteStatement st;
  db_.Prepare(st, kSelectLights);
  st.BindInt(1, profile);
  while (st.Step() == SQLITE_ROW) ReadLightRow(st, list.emplace_back());
  return static_cast<int>(list.size());
}

bool ConfigStore::DeleteLightSettings(std::int32_t profile) {
  std::lock_guard lock(mutex_);
  SQLiteStatement st;
  db_.Prepare(st, kDeleteLights);
  st.BindInt(1, profile);
  return Succeeded(st.Step());
}

// --- macros ---

std::int32_t ConfigStore::CreateMacro(std::string_view name) {
  // Fixed starting values for a new macro, with play_times 1 and delay_time 0; the returned id is
  // 0 on failure.
  Macro macro;
  macro.name = std::string(name);
  macro.play_type = 0;
  macro.play_times = 1;
  macro.delay_type = 1;
  macro.delay_time = 0;
  return CreateMacroWith(macro);
}

std::int32_t ConfigStore::CreateMacroWith(const Macro& m) {
  std::lock_guard lock(mutex_);
  SQLiteStatement st;
  db_.Prepare(st, kInsertMacro);
  st.BindText(1, m.name);
  st.BindInt(2, m.play_type);
  st.BindInt(3, m.play_times);
  st.BindInt(4, m.delay_type);
  st.BindInt(5, m.delay_time);
  return InsertedId(st.Step(), db_);
}

// body runs while mutex_ is held, so it can call this store's methods (which take the lock again
// on this thread) while other threads wait. A false result from body undoes all its writes. body
// is not run when the store is closed or the savepoint fails.
bool ConfigStore::Atomically(const std::function<bool()>& body) {
  std::lock_guard lock(mutex_);
  if (!db_.IsOpen() || db_.Exec("SAVEPOINT atomically") != SQLITE_OK) return false;
  if (!body()) {
    db_.Exec("ROLLBACK TO atomically");
    db_.Exec("RELEASE atomically");
    return false;
  }
  return db_.Exec("RELEASE atomically") == SQLITE_OK;
}

std::int32_t ConfigStore::CreateMacroWithRecords(const Macro& macro,
                                                 std::vector<MacroRecord> records) {
  std::lock_guard lock(mutex_);
  if (!db_.IsOpen() || db_.Exec("SAVEPOINT create_macro") != SQLITE_OK) return 0;
  const std::int32_t id = CreateMacroWith(macro);
  bool ok = id > 0;
  // Stops at the first record that fails, and the rollback removes the macro row too, so the
  // result is 0 with nothing left behind.
  for (std::size_t i = 0; ok && i < records.size(); ++i) {
    records[i].macro_id = id;
    ok = AddRecord(records[i]) > 0;
  }
  if (!ok) {
    db_.Exec("ROLLBACK TO create_macro");
    db_.Exec("RELEASE create_macro");
    return 0;
  }
  db_.Exec("RELEASE create_macro");
  return id;
}

bool ConfigStore::RenameMacro(std::int32_t macro_id, std::string_view name) {
  std::lock_guard lock(mutex_);
  SQLiteStatement st;
  db_.Prepare(st, kRenameMacro);
  st.BindText(1, name);
  st.BindInt(2, macro_id);
  return Succeeded(st.Step());
}

// Changes macro_desc on every assignment, in any profile and layer, whose macro_type is play_kind
// and whose macro_value is this macro, then renames the macro itself. A failure of either undoes
// both.
bool ConfigStore::RenameMacroAndAssignments(std::int32_t macro_id, std::string_view name,
                                            std::int32_t play_kind) {
  std::lock_guard lock(mutex_);
  if (!db_.IsOpen() || db_.Exec("SAVEPOINT rename_macro") != SQLITE_OK) return false;
  SQLiteStatement st;
  db_.Prepare(st,
              "UPDATE t_key_macro_data SET macro_desc = ? WHERE macro_type = ? and macro_value = ?");
  st.BindText(1, name);
  st.BindInt(2, play_kind);
  st.BindInt(3, macro_id);
  bool ok = Succeeded(st.Step());
  if (ok) ok = RenameMacro(macro_id, name);
  if (!ok) db_.Exec("ROLLBACK TO rename_macro");
  // RELEASE runs on both paths; after a rollback it only removes the savepoint.
  db_.Exec("RELEASE rename_macro");
  return ok;
}

bool ConfigStore::UpdateMacroSettings(const Macro& m) {
  std::lock_guard lock(mutex_);
  SQLiteStatement st;
  db_.Prepare(st, kUpdateMacro);
  st.BindText(1, m.name);
  st.BindInt(2, m.play_type);
  st.BindInt(3, m.play_times);
  st.BindInt(4, m.delay_type);
  st.BindInt(5, m.delay_time);
  st.BindInt(6, m.macro_id);
  return Succeeded(st.Step());
}

// The macro row is deleted first; its records are deleted only when that succeeds. Assignments
// that name the macro are left as they are.
bool ConfigStore::DeleteMacro(std::int32_t macro_id) {
  std::lock_guard lock(mutex_);
  SQLiteStatement st;
  db_.Prepare(st, kDeleteMacro);
  st.BindInt(1, macro_id);
  if (!Succeeded(st.Step())) return false;
  db_.Prepare(st, kDeleteRecords);
  st.BindInt(1, macro_id);
  return Succeeded(st.Step());
}

bool ConfigStore::ReadMacro(std::int32_t macro_id, Macro& macro) {
  macro = Macro{};
  std::lock_guard lock(mutex_);
  SQLiteStatement st;
  db_.Prepare(st, kSelectMacro);
  st.BindInt(1, macro_id);
  if (st.Step() != SQLITE_ROW) return false;
  ReadMacroRow(st, macro);
  return true;
}

int ConfigStore::ReadAllMacros(std::vector<Macro>& list) {
  list.clear();
  std::lock_guard lock(mutex_);
  SQLiteStatement st;
  db_.Prepare(st, kSelectMacros);
  while (st.Step() == SQLITE_ROW) ReadMacroRow(st, list.emplace_back());
  return static_cast<int>(list.size());
}

// The record's record_id is not used; the new id, or 0, comes back.
std::int32_t ConfigStore::AddRecord(const MacroRecord& r) {
  std::lock_guard lock(mutex_);
  SQLiteStatement st;
  db_.Prepare(st, kInsertRecord);
  st.BindInt(1, r.macro_id);
  st.BindInt(2, r.type);
  st.BindInt(3, r.record_index);
  st.BindText(4, r.desc);
  st.BindInt(5, r.value);
  st.BindInt(6, r.delay_time);
  return InsertedId(st.Step(), db_);
}

// Failed rows are skipped and counted out, and record indices are stored as given, not renumbered.
int ConfigStore::InsertRecords(const std::vector<MacroRecord>& records) {
  std::lock_guard lock(mutex_);
  // Nested in a caller's transaction, that one covers the rows; "END" here would cut it short.
  std::optional<SQLiteAutoTransaction> transaction;
  if (db_.IsOpen() && !db_.InTransaction()) transaction.emplace(&db_);
  int stored = 0;
  for (const MacroRecord& r : records) {
    if (AddRecord(r) > 0) ++stored;
  }
  return stored;
}

// Replaces the macro's whole record list. Records are renumbered in vector order, so three records
// get indices 0, 1 and 2 whatever they carried. An empty list only deletes.
bool ConfigStore::StoreRecordList(std::int32_t macro_id, std::vector<MacroRecord> records) {
  std::lock_guard lock(mutex_);
  if (!db_.IsOpen() || db_.Exec("SAVEPOINT store_records") != SQLITE_OK) return false;
  // DeleteRecords takes mutex_ again on this thread; its delete falls inside the savepoint, so a
  // failed insert restores the old list.
  bool ok = DeleteRecords(macro_id);
  for (std::size_t i = 0; ok && i < records.size(); ++i) {
    records[i].macro_id = macro_id;
    records[i].record_index = static_cast<std::int32_t>(i);
    ok = AddRecord(records[i]) > 0;
  }
  if (!ok) db_.Exec("ROLLBACK TO store_records");
  db_.Exec("RELEASE store_records");
  return ok;
}

int ConfigStore::ReadRecords(std::int32_t macro_id, std::vector<MacroRecord>& list) {
  list.clear();
  std::lock_guard lock(mutex_);
  SQLiteStatement st;
  db_.Prepare(st, kSelectRecords);
  st.BindInt(1, macro_id);
  while (st.Step() == SQLITE_ROW) ReadRecordRow(st, list.emplace_back());
  return static_cast<int>(list.size());
}

bool ConfigStore::DeleteRecords(std::int32_t macro_id) {
  std::lock_guard lock(mutex_);
  SQLiteStatement st;
  db_.Prepare(st, kDeleteRecords);
  st.BindInt(1, macro_id);
  return Succeeded(st.Step());
}

}  // namespace qv
