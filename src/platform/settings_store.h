#pragma once
// The user's application settings (language, last model, close behaviour, autorun option): a
// small "name=value" file in $XDG_CONFIG_HOME/<folder name>/. Values are decimal text and
// read back as numbers, 0 when missing or not numeric. Names compare without regard to ASCII
// case. Every write replaces the file atomically (temporary file, then rename) under a lock
// file, so a crash never leaves half a file and two processes do not lose each other's values.

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/folders.h"

namespace qv {

class SettingsStore {
 public:
  enum class OpenResult { kOpened, kCreated, kFailed };

  // `folder` is the settings folder; the file inside it is quorvex.conf.
  explicit SettingsStore(std::string folder);
  // $XDG_CONFIG_HOME/<folder name>/ (see AppFolderName)
  static std::string FolderFor(const Environment& env, std::string_view application_name);

  SettingsStore(const SettingsStore&) = delete;
  SettingsStore& operator=(const SettingsStore&) = delete;

  // Makes sure the folder exists, creating it and its parents when missing.
  OpenResult OpenOrCreate();

  // 0 when the file, the value or its digits are missing.
  std::int32_t ReadInt(std::string_view name) const;
  // Empty when missing; true in `found` when the value exists.
  std::string ReadText(std::string_view name, bool* found = nullptr) const;

  // False, with nothing written, when the folder cannot be made or the file cannot be replaced,
  // or for a name that is empty or holds '=', a line break or NUL (and a value with a line
  // break or NUL), which the file format cannot carry.
  bool WriteInt(std::string_view name, std::int32_t value);
  bool WriteText(std::string_view name, std::string_view value);
  bool Remove(std::string_view name);

  const std::string& folder() const { return folder_; }
  const std::string& file_path() const { return file_; }

 private:
  bool Update(std::string_view name, const std::string_view* value);

  std::string folder_;
  std::string file_;
  mutable std::mutex mutex_;
};

}  // namespace qv
