/*
 * Works out the folders and the user interface language from a copied set of environment
 * variables, so tests can supply their own. Home, data and config folders follow the XDG rules,
 * and only absolute values count. The program folder is found beside the executable or in an
 * installed share folder. The runtime folder is XDG_RUNTIME_DIR or a private folder under /tmp.
 * The language comes from the locale variables, through a table of language and territory names,
 * and becomes a Windows language id.
 */
#include "platform/folders.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <vector>

namespace qv {
namespace {

// The only variables FromProcess copies; lookups of any other name find nothing.
constexpr std::array<const char*, 8> kVariables = {
    "HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR",
    "LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};

std::string WithSlash(std::string path) {
  if (path.empty() || path.back() != '/') path += '/';
  return path;
}

// A relative or empty HOME is ignored. The password database is tried next, and "/tmp/" is the
// last resort, so the result is always an absolute folder ending in '/'.
std::string HomeFolder(const Environment& env) {
  std::string home = env.Get("HOME");
  if (!home.empty() && home.front() == '/') return WithSlash(home);
  // No usable HOME: ask the password database, as the shell would.
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
      found->pw_dir && found->pw_dir[0] == '/')
    return WithSlash(found->pw_dir);
  return "/tmp/";
}

// "XDG_DATA_HOME=data" is relative and therefore ignored, giving "<home>/.local/share/" instead.
std::string XdgFolder(const Environment& env, const char* variable, const char* fallback) {
  std::string value = env.Get(variable);
  if (!value.empty() && value.front() == '/') return WithSlash(value);
  return HomeFolder(env) + fallback;
}

char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

struct LocaleId {
  const char* name;
  std::int32_t id;
};

// Language with territory first; a bare language gives its most common Windows id.
constexpr LocaleId kLocales[] = {
    {"en_US", 1033}, {"en_GB", 2057}, {"en_AU", 3081}, {"en_CA", 4105}, {"en_NZ", 5129},
    {"en_IE", 6153}, {"en_ZA", 7177}, {"en_IN", 16393}, {"en", 1033},
    {"zh_CN", 2052}, {"zh_SG", 4100}, {"zh_TW", 1028}, {"zh_HK", 3076}, {"zh_MO", 5124},
    {"zh", 2052},
    {"de_DE", 1031}, {"de_CH", 2055}, {"de_AT", 3079}, {"de_LU", 4103}, {"de_LI", 5127},
    {"de", 1031},
    {"fr_FR", 1036}, {"fr_BE", 2060}, {"fr_CA", 3084}, {"fr_CH", 4108}, {"fr_LU", 5132},
    {"fr", 1036},
    {"es_ES", 3082}, {"es_MX", 2058}, {"es_AR", 11274}, {"es_CO", 9226}, {"es_CL", 13322},
    {"es_US", 21514}, {"es", 3082},
    {"pt_BR", 1046}, {"pt_PT", 2070}, {"pt", 2070},
    {"it_IT", 1040}, {"it_CH", 2064}, {"it", 1040},
    {"nl_NL", 1043}, {"nl_BE", 2067}, {"nl", 1043},
    {"sv_SE", 1053}, {"sv_FI", 2077}, {"sv", 1053},
    {"ja", 1041}, {"ko", 1042}, {"ru", 1049}, {"pl", 1045}, {"cs", 1029}, {"sk", 1051},
    {"da", 1030}, {"fi", 1035}, {"nb", 1044}, {"no", 1044}, {"nn", 2068}, {"el", 1032},
    {"hu", 1038}, {"tr", 1055}, {"uk", 1058}, {"be", 1059}, {"bg", 1026}, {"ro", 1048},
    {"hr", 1050}, {"sr", 2074}, {"sl", 1060}, {"et", 1061}, {"lv", 1062}, {"lt", 1063},
    {"ar", 1025}, {"he", 1037}, {"fa", 1065}, {"hi", 1081}, {"th", 1054}, {"vi", 1066},
    {"id", 1057}, {"ms", 1086}, {"ca", 1027}, {"eu", 1069}, {"gl", 1110}, {"is", 1039},
    {"ga", 2108}, {"mk", 1071}, {"kk", 1087}, {"ka", 1079}, {"hy", 1067}, {"az", 1068},
    {"uz", 1091}, {"bn", 2117}, {"ta", 1097}, {"te", 1098}, {"mr", 1102}, {"ur", 1056},
    {"sw", 1089}, {"af", 1078}, {"sq", 1052}, {"fil", 1124}, {"tl", 1124}, {"mn", 1104},
};

// Linear search with an exact, case-sensitive match, so keys must already be shaped as "lang" or
// "lang_TERR". Unknown keys give 0.
std::int32_t FindLocale(std::string_view key) {
  for (const LocaleId& entry : kLocales)
    if (key == entry.name) return entry.id;
  return 0;
}

}  // namespace

Environment Environment::FromProcess() {
  Environment env;
  for (const char* name : kVariables)
    if (const char* value = std::getenv(name)) env.Set(name, value);
  return env;
}

std::string Environment::Get(std::string_view name) const {
  auto it = vars_.find(name);
  return it == vars_.end() ? std::string() : it->second;
}

void Environment::Set(std::string name, std::string value) { vars_[std::move(name)] = std::move(value); }

void Environment::Unset(std::string_view name) {
  auto it = vars_.find(name);
  if (it != vars_.end()) vars_.erase(it);
}

// readlink adds no terminating null and truncates silently, so a result that fills the buffer is
// treated as possibly cut. The buffer then grows fourfold, from 4096 up to 262144 bytes, before
// giving up with an empty string.
std::string ExecutablePath() {
  std::vector<char> buffer(4096);
  for (int attempt = 0; attempt < 4; ++attempt) {
    const ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n < 0) return {};
    if (static_cast<std::size_t>(n) < buffer.size())
      return std::string(buffer.data(), static_cast<std::size_t>(n));
    buffer.resize(buffer.size() * 4);
  }
  return {};
}

// For "/opt/x/bin/prog", "/opt/x/bin/" is used when it holds config.xml, then
// "/opt/x/bin/../share/quorvex/". When neither holds it, the executable's folder is returned
// anyway. A path without a slash starts from "./".
std::string ProgramFolderFor(const std::string& executable_path) {
  const std::size_t slash = executable_path.rfind('/');
  const std::string folder =
      slash == std::string::npos ? std::string("./") : executable_path.substr(0, slash + 1);
  if (IsRegularFile(folder + "config.xml")) return folder;
  const std::string installed = folder + "../share/quorvex/";
  if (IsRegularFile(installed + "config.xml")) return installed;
  return folder;
}

std::string ProgramFolder() { return ProgramFolderFor(ExecutablePath()); }

std::string DataHome(const Environment& env) { return XdgFolder(env, "XDG_DATA_HOME", ".local/share/"); }

std::string ConfigHome(const Environment& env) { return XdgFolder(env, "XDG_CONFIG_HOME", ".config/"); }

// The fallback is "/tmp/<base>-<uid>". Because lstat does not follow links, a symlink planted
// under that name fails the directory test. The folder must also belong to this user and have no
// group or other permission bits, or the result is empty.
std::string RuntimeFolder(const Environment& env, std::string_view base_name) {
  const std::string runtime = env.Get("XDG_RUNTIME_DIR");
  if (!runtime.empty() && runtime.front() == '/' && IsDirectory(runtime)) return WithSlash(runtime);
  const uid_t uid = getuid();
  std::string folder = "/tmp/" + SafePathComponent(base_name) + "-" + std::to_string(uid);
  if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return {};
  // /tmp is shared: only a real folder of ours that nobody else can write into will do.
  struct stat st {};
  if (lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != uid ||
      (st.st_mode & 077) != 0)
    return {};
  return folder + "/";
}

// Makes a name usable as one path component. Empty input stays empty.
std::string SafePathComponent(std::string_view name) {
  std::string out(name);
  for (char& c : out)
    if (c == '/' || c == '\0') c = '_';
  if (out == "." || out == "..") out = "_";
  return out;
}

// Keeps only ASCII letters, digits, '.', '_' and '-', lowercased; each run of other characters
// becomes a single '-' between kept parts. For example, "My App 2!" gives "my-app-2", and "..Foo"
// gives "foo". A name with nothing left gives "quorvex".
std::string AppFolderName(std::string_view name) {
  std::string out;
  bool gap = false;
  for (const char c : name) {
    const unsigned char u = static_cast<unsigned char>(c);
    const bool keep = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') ||
                      c == '.' || c == '_' || c == '-';
    if (!keep) {
      gap = true;
      continue;
    }
    if (gap && !out.empty()) out += '-';
    gap = false;
    out += static_cast<char>(u >= 'A' && u <= 'Z' ? u - 'A' + 'a' : u);
  }
  // No hidden folder, no "." or "..", no name that reads as an option.
  const std::size_t first = out.find_first_not_of(".-");
  const std::size_t last = out.find_last_not_of(".-");
  out = first == std::string::npos ? std::string() : out.substr(first, last - first + 1);
  return out.empty() ? "quorvex" : out;
}

bool IsDirectory(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsRegularFile(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The search starts at index 1, so the root slash is never made. The back() check skips the empty
// steps of "a//b". Failed intermediate mkdir calls are ignored, and the final IsDirectory catches
// a file in the way.
bool CreateFolderTree(const std::string& path) {
  if (path.empty()) return false;
  // Every '/' after the first one ends a parent; errors on the way are left to the final check.
  for (std::size_t pos = path.find('/', 1); pos != std::string::npos; pos = path.find('/', pos + 1)) {
    const std::string part = path.substr(0, pos);
    if (!part.empty() && part.back() != '/') mkdir(part.c_str(), 0755);
  }
  if (mkdir(path.c_str(), 0755) != 0 && errno != EEXIST) return false;
  return IsDirectory(path);
}

// For example, "pt-br.UTF-8" gives head "pt-br" and key "pt_BR", which maps to 1046. "de_XX" finds
// no entry and falls back to "de", giving 1031. "C", "POSIX" and "C.UTF-8" give 0.
std::int32_t LanguageIdFromLocale(std::string_view locale) {
  // language[_territory][.codeset][@modifier]; '-' is accepted in place of '_'.
  const std::size_t end = locale.find_first_of(".@");
  std::string_view head = locale.substr(0, end);
  if (head.empty() || head == "C" || head == "POSIX") return 0;
  std::string key;
  std::size_t i = 0;
  for (; i < head.size() && head[i] != '_' && head[i] != '-'; ++i) key += AsciiLower(head[i]);
  const std::string language = key;
  if (i < head.size()) {
    key += '_';
    for (++i; i < head.size(); ++i) key += AsciiUpper(head[i]);
  }
  if (std::int32_t id = FindLocale(key)) return id;
  return FindLocale(language);
}

// The effective locale follows the precedence LC_ALL, then LC_MESSAGES, then LANG. With LANG=de_DE
// and LANGUAGE="eo:fr_CA", "eo" is unknown and "fr_CA" gives 3084. Without a known entry the
// effective locale decides, and 1033 is the final default.
std::int32_t SystemUiLanguage(const Environment& env) {
  // LANGUAGE is a priority list; its first known entry wins. It is ignored under the C locale,
  // as gettext does.
  const std::string all = env.Get("LC_ALL");
  const std::string messages = env.Get("LC_MESSAGES");
  const std::string lang = env.Get("LANG");
  const std::string& effective = !all.empty() ? all : !messages.empty() ? messages : lang;
  const bool c_locale = effective.empty() || effective == "C" || effective == "POSIX";
  if (!c_locale) {
    const std::string list = env.Get("LANGUAGE");
    std::size_t start = 0;
    while (start <= list.size()) {
      std::size_t colon = list.find(':', start);
      if (colon == std::string::npos) colon = list.size();
      if (std::int32_t id = LanguageIdFromLocale(std::string_view(list).substr(start, colon - start)))
        return id;
      start = colon + 1;
    }
  }
  if (std::int32_t id = LanguageIdFromLocale(effective)) return id;
  return 1033;
}

}  // namespace qv
