/*
 * Holds process-wide application settings in one instance created on first use: the name, the
 * program, data and settings folders (each kept with a trailing slash) and the supported
 * languages. All of these sit behind one mutex, and the getters return copies, so callers never
 * hold the lock. Integer settings are read and written through a SettingsStore opened on the
 * settings folder for each call. The free functions work out the data folder, create its db and
 * temp subfolders, choose the interface language and look for the hide switch on the command line.
 */
#include "platform/app_context.h"

#include <algorithm>

#include "platform/settings_store.h"

namespace qv {
namespace {

// An empty folder stays empty, so ReadSetting and WriteSetting can still recognise an unset
// settings folder.
std::string WithSlash(std::string folder) {
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder;
}

bool Contains(const std::vector<std::int32_t>& set, std::int32_t id) {
  return std::find(set.begin(), set.end(), id) != set.end();
}

}  // namespace

AppContext& AppContext::Get() {
  // A function-local static is built on the first call, and C++11 makes that initialisation
  // thread-safe.
  static AppContext context;
  return context;
}

void AppContext::SetApplicationName(std::string name) {
  std::lock_guard lock(mutex_);
  application_name_ = std::move(name);
}

std::string AppContext::application_name() const {
  std::lock_guard lock(mutex_);
  return application_name_;
}

void AppContext::SetProgramFolder(std::string folder) {
  std::lock_guard lock(mutex_);
  program_folder_ = WithSlash(std::move(folder));
}

std::string AppContext::program_folder() const {
  std::lock_guard lock(mutex_);
  return program_folder_;
}

void AppContext::SetDataFolder(std::string folder) {
  std::lock_guard lock(mutex_);
  data_folder_ = WithSlash(std::move(folder));
}

std::string AppContext::data_folder() const {
  std::lock_guard lock(mutex_);
  return data_folder_;
}

// Both are built from a copy of data_folder, so with no data folder set they are the relative
// "db/" and "temp/".
std::string AppContext::database_folder() const { return data_folder() + "db/"; }
std::string AppContext::temp_folder() const { return data_folder() + "temp/"; }

void AppContext::SetSettingsFolder(std::string folder) {
  std::lock_guard lock(mutex_);
  settings_folder_ = WithSlash(std::move(folder));
}

std::string AppContext::settings_folder() const {
  std::lock_guard lock(mutex_);
  return settings_folder_;
}

std::int32_t AppContext::ReadSetting(std::string_view name) const {
  const std::string folder = settings_folder();
  // With no settings folder, reads give 0 and writes return false without opening a store.
  if (folder.empty()) return 0;
  return SettingsStore(folder).ReadInt(name);
}

bool AppContext::WriteSetting(std::string_view name, std::int32_t value) const {
  const std::string folder = settings_folder();
  if (folder.empty()) return false;
  return SettingsStore(folder).WriteInt(name, value);
}

void AppContext::SetSupportedLanguages(const std::vector<std::int32_t>& languages) {
  // Duplicates are removed before the lock is taken, keeping first-seen order: {1033, 2052, 1033}
  // becomes {1033, 2052}.
  std::vector<std::int32_t> unique;
  for (std::int32_t id : languages)
    if (!Contains(unique, id)) unique.push_back(id);
  std::lock_guard lock(mutex_);
  languages_ = std::move(unique);
}

std::vector<std::int32_t> AppContext::supported_languages() const {
  std::lock_guard lock(mutex_);
  return languages_;
}

bool AppContext::IsSupportedLanguage(std::int32_t id) const {
  std::lock_guard lock(mutex_);
  return Contains(languages_, id);
}

void AppContext::Reset() {
  std::lock_guard lock(mutex_);
  application_name_.clear();
  program_folder_.clear();
  data_folder_.clear();
  settings_folder_.clear();
  languages_.clear();
  // The current language is an atomic kept apart from the mutex-guarded fields, so it is reset
  // with its own store.
  current_language_.store(0, std::memory_order_relaxed);
}

std::string DataFolderFor(const Environment& env, std::string_view application_name) {
  return DataHome(env) + AppFolderName(application_name) + "/";
}

bool PrepareDataFolder(const std::string& data_folder) {
  const std::string folder = WithSlash(data_folder);
  // Both subfolders are attempted even if the first fails; the result is true only when both
  // succeed.
  const bool db = CreateFolderTree(folder + "db");
  const bool temp = CreateFolderTree(folder + "temp");
  return db && temp;
}

std::int32_t ChooseLanguage(SettingsStore& settings, const std::vector<std::int32_t>& supported,
                            std::int32_t system_language) {
  // A settings folder that cannot be made reads as 2052 and takes no writes.
  if (settings.OpenOrCreate() == SettingsStore::OpenResult::kFailed) return 2052;
  std::int32_t current = settings.ReadInt("LCID");
  // 0 means nothing is stored yet. The system language is then taken and written when it is
  // supported; otherwise 1033 is written. The value returned is the one read or taken, while a
  // stored value that is not in the list is overwritten with 1033.
  if (current == 0) {
    current = system_language;
    settings.WriteInt("LCID", Contains(supported, current) ? current : 1033);
  }
  if (!Contains(supported, current)) settings.WriteInt("LCID", 1033);
  return current;
}

bool CommandLineRequestsHidden(const std::vector<std::string>& arguments) {
  // The arguments are joined with spaces and searched as one substring, so any argument containing
  // "-hide", such as "-hidden", also counts.
  std::string line;
  for (const std::string& argument : arguments) {
    if (!line.empty()) line += ' ';
    line += argument;
  }
  return line.find("-hide") != std::string::npos;
}

}  // namespace qv
