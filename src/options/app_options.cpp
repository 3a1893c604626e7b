/*
 * Implements the application options: settings values read and written through AppContext,
 * language lookup by id, alias or native name, the XDG autostart entry, and opening web links.
 * Every autostart step goes through InspectAutostart: enabling writes a temporary file beside the
 * entry and renames it over the entry, but only while the path is empty or carries kOwnMark, and
 * disabling removes only a file with that mark. Links are checked by IsWebAddress before xdg-open
 * is spawned without a shell.
 */
#include "options/app_options.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

// posix_spawnp takes the environment explicitly; passing this one gives xdg-open the same
// environment as this process.
extern char** environ;

namespace qv::options {
namespace {

// The line that tells our own entry from anyone else's.
constexpr std::string_view kOwnMark = "X-Quorvex-Autostart=true";

// Lowers ASCII letters only: every other byte, UTF-8 bytes included, stays as it is, so non-ASCII
// letters of native names match only byte for byte.
char Lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Equal lengths first, then each byte lowered: "DE" equals "de" and "Deutsch" equals "DEUTSCH".
bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

// The cast makes bytes of 0x80 and above, the bytes of UTF-8 sequences, count as ordinary text;
// only bytes below 0x20 and DEL are control characters.
bool HasControl(std::string_view text) {
  for (char c : text)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return true;
  return false;
}

// Callers may pass no error out-parameter, and the text is then dropped.
void SetError(std::string* error, std::string text) {
  if (error != nullptr) *error = std::move(text);
}

// Reads errno at the moment of the call, so it must run before any later system call can change
// errno.
std::string ErrnoText() {
  return std::strerror(errno);
}

// Gives the folder for CreateFolderTree and the error texts: "/home/u/.config/autostart/q.desktop"
// gives "/home/u/.config/autostart", and a name with no slash gives ".".
std::string ParentOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

}  // namespace

// ---- settings values ----------------------------------------------------------------------

CloseMode StoredCloseMode(const AppContext& context) {
  // Only the exact value 1 means hide; 0, 2 or a missing setting all map to kExit.
  return context.ReadSetting(kExitMode) == 1 ? CloseMode::kHideToTray : CloseMode::kExit;
}

bool StoreCloseMode(const AppContext& context, CloseMode mode) {
  return context.WriteSetting(kExitMode, mode == CloseMode::kHideToTray ? 1 : 0);
}

CloseMode EffectiveCloseMode(CloseMode stored, bool tray_available) {
  return tray_available ? stored : CloseMode::kExit;
}

bool StoredStartMinimized(const AppContext& context) {
  return context.ReadSetting(kAutorunMinimize) == 1;
}

bool StoreStartMinimized(const AppContext& context, bool on) {
  return context.WriteSetting(kAutorunMinimize, on ? 1 : 0);
}

// "-hide" is a substring match on every argument, so "--hide" counts too, and it returns at once;
// the autorun switch must be a whole argument and counts only together with start_minimized.
bool StartsHidden(const std::vector<std::string>& arguments, bool start_minimized) {
  bool autorun = false;
  for (const std::string& a : arguments) {
    if (a.find("-hide") != std::string::npos) return true;
    if (a == kAutorunSwitch) autorun = true;
  }
  return autorun && start_minimized;
}

// ---- languages ----------------------------------------------------------------------------

const std::vector<LanguageChoice>& KnownLanguages() {
  static const std::vector<LanguageChoice> kLanguages = {
      {2052, "简体中文"},   {1028, "繁體中文"},     {1025, "اللغة العربية"},
      {1031, "Deutsch"},    {1033, "English"},      {1034, "Españo"},
      {1036, "Français"},   {1040, "Italiano"},     {1041, "日本語にほんご"},
      {1045, "Polski"},     {1049, "Русский язык"}, {1058, "Українська мова"},
      {1066, "Tiếng Việt"}, {2070, "Português"},
  };
  return kLanguages;
}

// Walking the known list on the outside keeps its order, and the break lists a language once even
// when `supported` repeats its id; ids missing from the known list are dropped.
std::vector<LanguageChoice> OfferedLanguages(const std::vector<std::int32_t>& supported) {
  std::vector<LanguageChoice> out;
  for (const LanguageChoice& l : KnownLanguages())
    for (std::int32_t id : supported)
      if (id == l.id) {
        out.push_back(l);
        break;
      }
  return out;
}

std::int32_t ParseLanguage(std::string_view text) {
  if (text.empty()) return 0;
  // At most six digits keeps the id below 1,000,000, far inside int32; a numeric id counts only
  // when it is known, so "1031" gives 1031 and "9999" gives 0.
  bool digits = text.size() <= 6;
  for (char c : text) digits = digits && c >= '0' && c <= '9';
  if (digits) {
    std::int32_t id = 0;
    for (char c : text) id = id * 10 + (c - '0');
    for (const LanguageChoice& l : KnownLanguages())
      if (l.id == id) return id;
    return 0;
  }
  struct Alias {
    const char* name;
    std::int32_t id;
  };
  static constexpr Alias kAliases[] = {
      {"chinese", 2052},    {"zh", 2052},    {"zh_cn", 2052},      {"zh-cn", 2052},
      {"zh-tw", 1028},      {"zh_tw", 1028}, {"arabic", 1025},     {"ar", 1025},
      {"german", 1031},     {"de", 1031},    {"english", 1033},    {"en", 1033},
      {"spanish", 1034},    {"es", 1034},    {"french", 1036},     {"fr", 1036},
      {"italian", 1040},    {"it", 1040},    {"japanese", 1041},   {"ja", 1041},
      {"polish", 1045},     {"pl", 1045},    {"russian", 1049},    {"ru", 1049},
      {"ukrainian", 1058},  {"uk", 1058},    {"vietnamese", 1066}, {"vi", 1066},
      {"portuguese", 2070}, {"pt", 2070},
  };
  // Aliases are tried before native names, both ignoring ASCII case, so "ZH-CN" gives 2052.
  for (const Alias& a : kAliases)
    if (EqualsIgnoringCase(text, a.name)) return a.id;
  for (const LanguageChoice& l : KnownLanguages())
    if (EqualsIgnoringCase(text, l.name)) return l.id;
  return 0;
}

// The language is switched before it is stored, so a failed write still leaves the new language
// active for this run.
bool SelectLanguage(AppContext& context, std::int32_t id, bool* stored) {
  if (!context.IsSupportedLanguage(id)) return false;
  context.SetCurrentLanguage(id);
  const bool written = context.WriteSetting(kLanguage, id);
  if (stored != nullptr) *stored = written;
  return true;
}

// ---- start with the session ---------------------------------------------------------------

std::string AutostartPath(const Environment& env, std::string_view application_name) {
  return ConfigHome(env) + "autostart/" + AppFolderName(application_name) + ".desktop";
}

std::string QuoteExecArgument(std::string_view argument) {
  // A control character makes the whole argument unusable; the empty result is what AutostartEntry
  // checks for.
  if (HasControl(argument)) return {};
  // Inside the quotes '"', '`', '$' and '\' take a backslash; the value's own escapes then
  // double every backslash; '%' starts a field code unless doubled.
  std::string quoted = "\"";
  // For /opt/a$b\c the result is "/opt/a\\$b\\\\c": '$' gets two backslashes and '\' four, while a
  // plain path only gains the surrounding quotes.
  for (char c : argument) {
    switch (c) {
      case '"':
      case '`':
      case '$':
        quoted += "\\\\";
        quoted += c;
        break;
      case '\\':
        quoted += "\\\\\\\\";
        break;
      case '%':
        quoted += "%%";
        break;
      default:
        quoted += c;
    }
  }
  quoted += '"';
  return quoted;
}

std::string AutostartEntry(std::string_view executable, std::string_view application_name) {
  // An empty path, or one QuoteExecArgument rejects, gives no entry, which EnableAutostart reports
  // as an error.
  if (executable.empty()) return {};
  const std::string exec = QuoteExecArgument(executable);
  if (exec.empty()) return {};
  std::string name;
  // Backslashes are escaped and control characters dropped one byte at a time, so a line break in
  // the name cannot start a new key; a name made only of control characters falls back to the
  // fixed name.
  for (char c : application_name) {
    if (c == '\\')
      name += "\\\\";
    else if (!HasControl(std::string_view(&c, 1)))
      name += c;
  }
  if (name.empty()) name = "Quorvex";
  std::string entry;
  entry += "[Desktop Entry]\n";
  entry += "Type=Application\n";
  entry += "Name=" + name + "\n";
  // The autorun switch is what StartsHidden looks for to tell a session start from one by hand.
  entry += "Exec=" + exec + " " + std::string(kAutorunSwitch) + "\n";
  entry += "Icon=quorvex\n";
  entry += "Terminal=false\n";
  entry += "X-GNOME-Autostart-enabled=true\n";
  // This line on its own is what InspectAutostart looks for before the file may be replaced or
  // removed.
  entry += std::string(kOwnMark) + "\n";
  return entry;
}

AutostartState InspectAutostart(const std::string& path) {
  struct stat st {};
  // Any lstat failure other than a missing file counts as foreign, so a path that cannot be
  // checked is never overwritten.
  if (::lstat(path.c_str(), &st) != 0)
    return errno == ENOENT ? AutostartState::kOff : AutostartState::kForeign;
  if (!S_ISREG(st.st_mode)) return AutostartState::kForeign;  // a symlink is never ours
  // O_NOFOLLOW refuses a symlink put in place after the lstat check.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return AutostartState::kForeign;
  std::string text;
  char buffer[4096];
  ssize_t n = 0;
  // Reading stops once 64 KiB are gathered (plus at most one more buffer), which bounds the memory
  // spent on a large foreign file.
  while (text.size() < 65536 && (n = ::read(fd, buffer, sizeof buffer)) > 0)
    text.append(buffer, static_cast<std::size_t>(n));
  ::close(fd);
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // The mark must be a whole line; a trailing '\r' is trimmed first so CRLF files still match,
    // but a line that merely contains the mark does not count.
    if (line == kOwnMark) return AutostartState::kOurs;
  }
  return AutostartState::kForeign;
}

bool EnableAutostart(const std::string& path, std::string_view executable,
                     std::string_view application_name, std::string* error) {
  const std::string entry = AutostartEntry(executable, application_name);
  if (entry.empty()) {
    SetError(error, "the program path cannot be written into an autostart entry");
    return false;
  }
  // Only kOff and kOurs pass: a missing path or this program's own earlier entry may be replaced.
  if (InspectAutostart(path) == AutostartState::kForeign) {
    SetError(error, path + " is not an entry of this program; it is left as it is");
    return false;
  }
  const std::string folder = ParentOf(path);
  if (!CreateFolderTree(folder)) {
    SetError(error, "cannot create " + folder);
    return false;
  }
  // The temporary file sits in the target folder so the rename stays on one filesystem and
  // replaces the entry in one step; readers see either the old file or the new one.
  std::string temp = path + ".XXXXXX";
  // mkstemp fills in the XXXXXX and creates the file for its owner only; the fchmod after it
  // widens it to 0644.
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) {
    SetError(error, "cannot write in " + folder + ": " + ErrnoText());
    return false;
  }
  ::fchmod(fd, 0644);
  std::size_t done = 0;
  bool ok = true;
  // A short write continues from `done` and EINTR retries; a zero or failing write ends the loop
  // with ok false.
  while (ok && done < entry.size()) {
    const ssize_t n = ::write(fd, entry.data() + done, entry.size() - done);
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) done += static_cast<std::size_t>(n);
  }
  // fsync comes before the rename, so the content is on disk before the entry's name points at it.
  ok = ok && ::fsync(fd) == 0;
  // The reason is taken before close, whose own errno would otherwise replace it.
  const std::string why = ok ? std::string() : ErrnoText();
  ok = (::close(fd) == 0) && ok;
  // Checked once more right before the rename: something put there meanwhile is not replaced.
  if (ok && InspectAutostart(path) == AutostartState::kForeign) {
    ::unlink(temp.c_str());
    SetError(error, path + " is not an entry of this program; it is left as it is");
    return false;
  }
  // On any failure the temporary file is removed, so no stray copies collect in the autostart
  // folder.
  if (!ok || ::rename(temp.c_str(), path.c_str()) != 0) {
    const std::string reason = why.empty() ? ErrnoText() : why;
    ::unlink(temp.c_str());
    SetError(error, "cannot write " + path + ": " + reason);
    return false;
  }
  return true;
}

bool DisableAutostart(const std::string& path, std::string* error) {
  // An absent entry already counts as disabled.
  switch (InspectAutostart(path)) {
    case AutostartState::kOff:
      return true;
    case AutostartState::kForeign:
      SetError(error, path + " is not an entry of this program; it is left as it is");
      return false;
    case AutostartState::kOurs:
      break;
  }
  // ENOENT here means the file went away between the check and the unlink, which still leaves the
  // wanted result.
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
    SetError(error, "cannot remove " + path + ": " + ErrnoText());
    return false;
  }
  return true;
}

// ---- links --------------------------------------------------------------------------------

bool IsWebAddress(std::string_view url) {
  std::size_t rest = 0;
  if (url.size() > 7 && EqualsIgnoringCase(url.substr(0, 7), "http://"))
    rest = 7;
  else if (url.size() > 8 && EqualsIgnoringCase(url.substr(0, 8), "https://"))
    rest = 8;
  else
    return false;
  // A space or control byte anywhere, the scheme included, rejects the address.
  for (char c : url)
    if (c == ' ' || HasControl(std::string_view(&c, 1))) return false;
  // A host must follow: not an empty one, nor a path straight away.
  const char first = url[rest];
  return first != '/' && first != '?' && first != '#' && first != '@' && first != ':';
}

bool OpenWebAddress(const std::string& url) {
  if (!IsWebAddress(url)) return false;
  std::string program = "xdg-open";
  // argv entries must be char*; both strings outlive the posix_spawnp call.
  std::vector<char*> argv = {program.data(), const_cast<char*>(url.c_str()), nullptr};
  pid_t pid = 0;
  // posix_spawnp searches PATH for xdg-open; a nonzero result means no process started and there
  // is nothing to reap.
  if (::posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0)
    return false;
  // xdg-open hands over to the browser and ends soon; reap it so no zombie is left.
  std::thread([pid] {
    // The detached thread holds only the pid, so it can outlive this call; waitpid blocks it until
    // xdg-open exits.
    int status = 0;
    ::waitpid(pid, &status, 0);
  }).detach();
  return true;
}

}  // namespace qv::options
