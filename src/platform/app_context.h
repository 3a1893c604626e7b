#pragma once
// The process-wide context: who the program is (application name from config.xml), where its
// files are (program folder, per-user data folder, settings folder), which languages it offers
// and which one is current. Start-up fills it once; the current language changes at run time
// from the settings page and is read by every text lookup, on the UI thread and the worker.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "platform/folders.h"

namespace qv {

class SettingsStore;

class AppContext {
 public:
  AppContext() = default;
  AppContext(const AppContext&) = delete;
  AppContext& operator=(const AppContext&) = delete;

  // The one context of the process.
  static AppContext& Get();

  void SetApplicationName(std::string name);
  std::string application_name() const;

  // Ends in '/'. config.xml, device/, language/ and skins/ are read from here.
  void SetProgramFolder(std::string folder);
  std::string program_folder() const;

  // "<data home>/<folder name>/", ending in '/'; db/ and temp/ are inside.
  void SetDataFolder(std::string folder);
  std::string data_folder() const;
  std::string database_folder() const;  // data folder + "db/"
  std::string temp_folder() const;      // data folder + "temp/"

  // Folder of the settings file (what the registry key is on Windows), ending in '/'.
  void SetSettingsFolder(std::string folder);
  std::string settings_folder() const;
  // One settings value (LCID, DeviceType, exit_mode, autorun_minimize ...): 0 when missing, not
  // numeric or when no settings folder is set. A write is skipped (false) when the settings
  // folder cannot be made.
  std::int32_t ReadSetting(std::string_view name) const;
  bool WriteSetting(std::string_view name, std::int32_t value) const;

  // Ordered as listed in config.xml; duplicates are kept once.
  void SetSupportedLanguages(const std::vector<std::int32_t>& languages);
  std::vector<std::int32_t> supported_languages() const;
  bool IsSupportedLanguage(std::int32_t id) const;

  void SetCurrentLanguage(std::int32_t id) { current_language_.store(id, std::memory_order_relaxed); }
  std::int32_t current_language() const { return current_language_.load(std::memory_order_relaxed); }

  // Forgets everything (tests).
  void Reset();

 private:
  mutable std::mutex mutex_;
  std::string application_name_;
  std::string program_folder_;
  std::string data_folder_;
  std::string settings_folder_;
  std::vector<std::int32_t> languages_;
  std::atomic<std::int32_t> current_language_{0};
};

// "<data home>/<folder name>/" for the application name (see AppFolderName).
std::string DataFolderFor(const Environment& env, std::string_view application_name);

// Creates the data folder with db/ and temp/ inside (and any missing parents). An existing
// folder is left alone. False when a folder could not be made; nothing is reported to the user,
// the database layer meets the failure when it opens its file.
bool PrepareDataFolder(const std::string& data_folder);

// The language choice at start-up. Returns the current language id of this run and writes the
// stored LCID value as needed:
//  - settings folder cannot be made: 2052, nothing written;
//  - no stored value (or 0): the system language; LCID becomes it when offered, else 1033;
//  - a stored value: that value;
//  - and when the result is not offered, LCID becomes 1033 (the run keeps its id).
std::int32_t ChooseLanguage(SettingsStore& settings, const std::vector<std::int32_t>& supported,
                            std::int32_t system_language);

// True when the command line (arguments joined with spaces) contains "-hide" anywhere.
bool CommandLineRequestsHidden(const std::vector<std::string>& arguments);

}  // namespace qv
