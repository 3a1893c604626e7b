#pragma once
// The per-model configuration database: one file "<database folder>/<model>_data1.db" holding
// the profiles of the model with their settings, button assignments, light settings, and the
// model's macros.
//
// The program uses the one process-wide store (Instance()); tests and tools may make their own
// on a folder of their choice. One recursive lock guards every operation, including open,
// create and close, so the UI thread and the device worker can share the store, and a caller may
// hold Lock() across several operations that must not interleave.
//
// Result conventions: a write is true when its (last) step succeeded; a lookup of one value is
// true only when a row was found (outputs are cleared first); a list operation clears its list
// and returns the number of rows read; an insert returns the new row id, 0 when nothing was
// stored. With no database open every operation fails quietly in these terms.

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "store/config_keys.h"
#include "store/sqlite_db.h"
#include "store/store_records.h"

namespace qv {

class ConfigStore {
 public:
  ConfigStore() = default;
  ConfigStore(const ConfigStore&) = delete;
  ConfigStore& operator=(const ConfigStore&) = delete;
  // Closes the database if open.
  virtual ~ConfigStore();

  // The process-wide store, created on first use.
  static ConfigStore& Instance();

  // Opens "<database_folder>/<model_name>_data1.db", creating it with the schema when it does
  // not exist (the folder itself is never created). A database open on another file is closed
  // first; the same file already open gives true. A model name that is empty or would leave the
  // folder ('/', "." or "..") is refused. A file that is not a readable database fails the open
  // and is left untouched. The program passes AppContext::Get().database_folder().
  bool OpenForModel(const std::string& database_folder, const std::string& model_name);
  // Closes the connection and clears the opened flag; false when the engine refused (the
  // connection then stays open).
  bool Close();
  // Result of the last open-or-create, cleared by Close.
  bool IsOpen() const;
  // Full UTF-8 path of the file last opened or created.
  std::string database_path() const;

  // Holds the store's lock for a sequence of operations (the lock is recursive).
  std::unique_lock<std::recursive_mutex> Lock() const { return std::unique_lock(mutex_); }
  // The connection, for statements outside this class's operations (integrity checks, tests).
  // Hold Lock() while using it.
  SQLiteDB& connection() { return db_; }

  // --- configuration values (t_configdata) ---
  // Updates the profile's row for key; never inserts: a missing row stores nothing and still
  // reports true.
  bool SetConfigValue(std::int32_t profile, std::string_view key, std::string_view value);
  // The value formatted as decimal text.
  bool SetConfigValue(std::int32_t profile, std::string_view key, std::int32_t value);
  // Clears value, then reads the row; false (value empty) when the profile has no row for key.
  bool GetConfigValue(std::int32_t profile, std::string_view key, std::string& value);
  // The value as a number: 0 when missing, empty or not numeric ("0800" reads as 800).
  std::int32_t GetConfigInt(std::int32_t profile, std::string_view key);
  // Writes the 39 default rows for profile, in order; a failed row does not stop the others.
  // Returns the number of rows written.
  int InsertDefaultConfig(std::int32_t profile);

  // --- profiles (t_profile_data) ---
  // Inserts the profile (name and app of the record, status 0, type 0) and, under the same
  // lock, its default configuration rows. The new id, or 0 when the insert failed (then no
  // default rows are written either).
  std::int32_t AddProfile(const ProfileRecord& record);
  bool RenameProfile(std::int32_t profile, std::string_view name);
  // Clears name; true and the name when the profile exists.
  bool GetProfileName(std::int32_t profile, std::string& name);
  // All profiles in row order; returns their number.
  int LoadProfiles(std::vector<ProfileRecord>& list);
  // Status 0 for every profile, then 1 for profile; the success of the second statement.
  bool SetActiveProfile(std::int32_t profile);
  // The first profile whose status is 1; 0 when none.
  std::int32_t GetActiveProfile();

  // --- button assignments (t_key_macro_data) ---
  // Replaces the row of (profile, fn_layer, key_code); inserts the record only when macro_value
  // or macro_value2 is non-zero. The new key_id; 0 when nothing was inserted.
  std::int32_t StoreAssignment(const KeyAssignment& assignment);
  // Layer 0. True and the first row, or false (assignment reset to a new record).
  bool ReadAssignment(std::int32_t profile, std::int32_t key_code, KeyAssignment& assignment);
  bool UpdateAssignmentDescription(std::int32_t profile, std::int32_t key_code,
                                   std::string_view text);
  // Layer 0, in row order.
  int ReadAssignments(std::int32_t profile, std::vector<KeyAssignment>& list);
  bool DeleteAssignments(std::int32_t profile);

  // --- light settings (t_light_data) ---
  int CountLightSettings(std::int32_t profile);
  // The new light_id; 0 on failure.
  std::int32_t InsertLightSetting(const LightSetting& setting);
  // Inserts the rows, in order, only when the profile has no light row yet. The count and the
  // inserts run in one transaction under the lock, so two threads loading the same profile
  // cannot both find it empty and give a mode two rows. Returns the number of rows inserted.
  int InsertLightSettingsIfNone(std::int32_t profile, const std::vector<LightSetting>& rows);
  // Writes brightness … reserved of setting to the row of (setting.profile, mode).
  bool UpdateLightSetting(std::int32_t profile, std::int32_t mode, const LightSetting& setting);
  // Status 0 for every row of the profile, then 1 for the row of mode; the success of the
  // second statement (true also when mode has no row).
  bool SetActiveLightMode(std::int32_t profile, std::int32_t mode);
  // Mode of the first row with status 1; 0 when none.
  std::int32_t GetActiveLightMode(std::int32_t profile);
  bool ReadLightSetting(std::int32_t profile, std::int32_t mode, LightSetting& setting);
  int ReadLightSettings(std::int32_t profile, std::vector<LightSetting>& list);
  bool DeleteLightSettings(std::int32_t profile);

  // --- macros (t_macro_data, t_macrorecord) ---
  // New macro with play_type 0, play_times 1, delay_type 1, delay_time 0. The new macro_id; 0
  // on failure.
  std::int32_t CreateMacro(std::string_view name);
  // New macro with the name and settings of the record (its macro_id is ignored).
  // Runs `body` as one step: when it returns false (or the database is closed) every change it
  // made through this store is undone. Other threads wait for the store meanwhile. False when
  // the body failed or the step could not be kept.
  bool Atomically(const std::function<bool()>& body);
  // A macro and its events as one step (an import): the macro row, then every record with
  // the new id; when any insert fails nothing is kept and the result is 0.
  std::int32_t CreateMacroWithRecords(const Macro& macro, std::vector<MacroRecord> records);
  std::int32_t CreateMacroWith(const Macro& macro);
  bool RenameMacro(std::int32_t macro_id, std::string_view name);
  // Renames the macro and, in the same step, gives the new name as description to every
  // assignment of every profile and layer whose macro_type is `play_kind` and whose
  // macro_value is the macro. False (nothing changed) when either statement fails.
  bool RenameMacroAndAssignments(std::int32_t macro_id, std::string_view name,
                                 std::int32_t play_kind);
  // Writes name and the four settings of the record to the row of macro.macro_id.
  bool UpdateMacroSettings(const Macro& macro);
  // Deletes the macro, then (only when that succeeded) its events; true when both succeeded.
  // Key assignments that play the macro are not touched.
  bool DeleteMacro(std::int32_t macro_id);
  bool ReadMacro(std::int32_t macro_id, Macro& macro);
  int ReadAllMacros(std::vector<Macro>& list);
  // One event (its record_id is ignored). The new record_id; 0 on failure.
  std::int32_t AddRecord(const MacroRecord& record);
  // Every event of the list, in list order, in one transaction under the lock; a failed row does
  // not stop the others. Returns the number of rows stored.
  int InsertRecords(const std::vector<MacroRecord>& records);
  // Events of the macro ordered by record_index.
  int ReadRecords(std::int32_t macro_id, std::vector<MacroRecord>& list);
  bool DeleteRecords(std::int32_t macro_id);
  // Replaces the macro's events with the list in one step: record_index is the position in the
  // list (the macro id of each record is ignored). When any statement fails the old events
  // stay as they were and the result is false.
  bool StoreRecordList(std::int32_t macro_id, std::vector<MacroRecord> records);

 private:
  bool CreateLocked();
  bool CloseLocked();

  mutable std::recursive_mutex mutex_;
  SQLiteDB db_;
  std::string database_path_;
  bool opened_ = false;
};

}  // namespace qv
