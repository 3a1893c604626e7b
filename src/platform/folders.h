#pragma once
// Where the program finds its files and keeps the user's: the program folder, the XDG base
// folders, the runtime folder of the single-instance lock, and the user-interface language of
// the session. Everything that depends on the environment takes an Environment, so tests run
// with their own temporary folders and locale without touching the process environment.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace qv {

// A snapshot of the environment variables the program looks at.
class Environment {
 public:
  // HOME, XDG_DATA_HOME, XDG_CONFIG_HOME, XDG_RUNTIME_DIR, LANGUAGE, LC_ALL, LC_MESSAGES, LANG.
  static Environment FromProcess();

  // Empty when unset.
  std::string Get(std::string_view name) const;
  void Set(std::string name, std::string value);
  void Unset(std::string_view name);

 private:
  std::map<std::string, std::string, std::less<>> vars_;
};

// Full path of the running executable (empty when /proc is not available).
std::string ExecutablePath();

// The folder holding config.xml and the other program data, ending in '/': the executable's
// folder, or ../share/quorvex/ beside it for an installed layout when config.xml is only there.
std::string ProgramFolderFor(const std::string& executable_path);
std::string ProgramFolder();

// XDG base folders, ending in '/'. A relative or empty XDG value is ignored, as the base
// directory rules require.
std::string DataHome(const Environment& env);
std::string ConfigHome(const Environment& env);

// Private folder for the lock and socket of the single instance, ending in '/':
// $XDG_RUNTIME_DIR, else /tmp/<base>-<uid>/ created with mode 0700. Empty when no safe folder
// can be had (the /tmp one exists but belongs to someone else or is open to others).
std::string RuntimeFolder(const Environment& env, std::string_view base_name);

// The application name made safe as one path component: '/' and NUL become '_', and "." or ".."
// become "_". The name comes from config.xml, so it must never lead outside its parent folder.
std::string SafePathComponent(std::string_view name);

// The name of the program's own folder under the XDG data and config homes: the application
// name lower-cased, with every run of characters other than ASCII letters, digits, '.', '_'
// and '-' made one '-', and no '-' or '.' at either end ("Quorvex" → "quorvex", "My Mouse/2"
// → "my-mouse-2"); "quorvex" when nothing is left. Always one safe path component.
std::string AppFolderName(std::string_view application_name);

// Creates the folder and every missing parent. An existing folder counts as success; a path
// part that exists as a file does not.
bool CreateFolderTree(const std::string& path);
bool IsDirectory(const std::string& path);
bool IsRegularFile(const std::string& path);

// The session's user-interface language as a Windows language id, from LANGUAGE, LC_ALL,
// LC_MESSAGES and LANG in that order. C, POSIX and unknown languages give 1033 (English).
std::int32_t SystemUiLanguage(const Environment& env);
// "de_DE.UTF-8" → 1031, "zh_CN" → 2052, "fr" → 1036; 0 for C/POSIX and unknown names.
std::int32_t LanguageIdFromLocale(std::string_view locale);

}  // namespace qv
