/*
 * Keeps settings as "name=value" lines in quorvex.conf inside one folder. Reads hold the
 * in-process mutex only while the file is read, then parse it and take the first entry whose name
 * matches without regard to ASCII case. WriteInt, WriteText and Remove all go through Update: it
 * checks the name, makes the folder, takes an exclusive flock on a lock file beside the settings
 * file, rebuilds the whole file from the parsed entries with the one name replaced, added or
 * dropped, and swaps it in with a temporary file and a rename. Comment lines and lines the parser
 * skips do not survive a write.
 */
#include "platform/settings_store.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "platform/number_text.h"

namespace qv {
namespace {

// The temporary and lock files use dotted names in this same folder, so the rename never crosses
// file systems.
constexpr const char* kFileName = "quorvex.conf";
// Settings files are tiny; anything larger is not ours and is not read.
constexpr std::size_t kMaxFileSize = 1 << 20;

// Closes its descriptor on every early return. In Update, closing the lock descriptor also
// releases the flock, after the new file is in place.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }

 private:
  int fd_;
};

// ASCII letters only: "Lang" matches "LANG", but bytes outside A–Z, such as UTF-8 letters, must
// match exactly.
bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// A trailing '\r' is stripped so files with CRLF line ends parse the same way.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

struct Entry {
  std::string name;
  std::string value;
};

// Appends to `out`. It fails for a missing file, a file that is not regular, or one over
// kMaxFileSize by fstat or by bytes actually read, since the file can grow after fstat.
bool ReadAll(const std::string& path, std::string& out) {
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) return false;
  struct stat st {};
  if (fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) ||
      static_cast<std::size_t>(st.st_size) > kMaxFileSize)
    return false;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n < 0) return false;
    if (n == 0) break;
    out.append(buffer, static_cast<std::size_t>(n));
    if (out.size() > kMaxFileSize) return false;
  }
  return true;
}

// Splits at the first '=', so a value may itself hold '='. For example, "  Lang = 7\r" gives name
// "Lang" and value "7". Duplicate names stay in file order.
std::vector<Entry> ParseEntries(std::string_view text) {
  std::vector<Entry> entries;
  while (!text.empty()) {
    std::size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    // On the last line without '\n', nl is npos, so `line` takes the rest and the whole text is
    // consumed.
    text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
    line = Trim(line);
    if (line.empty() || line.front() == '#' || line.front() == ';') continue;
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    const std::string_view name = Trim(line.substr(0, eq));
    if (name.empty()) continue;
    entries.push_back({std::string(name), std::string(Trim(line.substr(eq + 1)))});
  }
  return entries;
}

// Admits only names that ParseEntries reads back unchanged: no '=', no line break and no NUL (the
// 4-length view includes the NUL), no leading or trailing space or tab, and no leading '#' or ';',
// which would make a comment line.
bool ValidName(std::string_view name) {
  return !name.empty() && name.find_first_of(std::string_view("=\n\r\0", 4)) == std::string_view::npos &&
         Trim(name) == name && name.front() != '#' && name.front() != ';';
}

bool ValidValue(std::string_view value) {
  return value.find_first_of(std::string_view("\n\r\0", 3)) == std::string_view::npos;
}

// The old file stays untouched until the rename. fsync comes first, so after a crash the name
// points either to the old contents or to the complete new ones. Any failure unlinks the temporary
// file.
bool WriteFileAtomically(const std::string& folder, const std::string& path, const std::string& text) {
  std::string temp = folder + ".quorvex.conf.XXXXXX";
  Fd fd(mkostemp(temp.data(), O_CLOEXEC));
  if (!fd.valid()) return false;
  bool ok = fchmod(fd.get(), 0600) == 0;
  std::size_t done = 0;
  while (ok && done < text.size()) {
    const ssize_t n = ::write(fd.get(), text.data() + done, text.size() - done);
    // A zero-byte write counts as failure so the loop cannot spin forever.
    if (n <= 0) ok = false;
    else done += static_cast<std::size_t>(n);
  }
  ok = ok && fsync(fd.get()) == 0;
  if (ok && std::rename(temp.c_str(), path.c_str()) == 0) return true;
  ::unlink(temp.c_str());
  return false;
}

}  // namespace

// An empty folder stays empty, and file_ is then the bare relative name "quorvex.conf".
SettingsStore::SettingsStore(std::string folder) : folder_(std::move(folder)) {
  if (!folder_.empty() && folder_.back() != '/') folder_ += '/';
  file_ = folder_ + kFileName;
}

// If ConfigHome gives "/home/u/.config/" and the name is "My Mouse/2", the result is
// "/home/u/.config/my-mouse-2/".
std::string SettingsStore::FolderFor(const Environment& env, std::string_view application_name) {
  return ConfigHome(env) + AppFolderName(application_name) + "/";
}

SettingsStore::OpenResult SettingsStore::OpenOrCreate() {
  std::lock_guard lock(mutex_);
  // kOpened only means the folder exists; the file itself may still be missing.
  if (IsDirectory(folder_)) return OpenResult::kOpened;
  return CreateFolderTree(folder_) ? OpenResult::kCreated : OpenResult::kFailed;
}

// "  -12abc" gives -12; a missing file or name gives 0.
std::int32_t SettingsStore::ReadInt(std::string_view name) const {
  return ParseDecimalInt32(ReadText(name));
}

// There is no flock on reads: because writers replace the file by rename, an open sees either the
// old file or the new one in full.
std::string SettingsStore::ReadText(std::string_view name, bool* found) const {
  if (found) *found = false;
  std::string text;
  {
    std::lock_guard lock(mutex_);
    if (!ReadAll(file_, text)) return {};
  }
  for (Entry& e : ParseEntries(text)) {
    if (EqualNoCase(e.name, name)) {
      if (found) *found = true;
      // Values are short decimal numbers; like a registry query into a 255-byte buffer, a
      // longer value is cut.
      if (e.value.size() > 254) e.value.resize(254);
      return std::move(e.value);
    }
  }
  return {};
}

// to_string gives plain decimal text, for example -5 gives "-5", which always passes ValidValue.
bool SettingsStore::WriteInt(std::string_view name, std::int32_t value) {
  const std::string text = std::to_string(value);
  return WriteText(name, text);
}

bool SettingsStore::WriteText(std::string_view name, std::string_view value) {
  if (!ValidValue(value)) return false;
  return Update(name, &value);
}

bool SettingsStore::Remove(std::string_view name) { return Update(name, nullptr); }

// A null `value` means remove. The first matching entry keeps its stored spelling: with "Lang=1"
// and "lang=3" stored, writing "LANG" as 2 gives one line, "Lang=2".
bool SettingsStore::Update(std::string_view name, const std::string_view* value) {
  if (!ValidName(name)) return false;
  std::lock_guard lock(mutex_);
  if (!IsDirectory(folder_) && !CreateFolderTree(folder_)) return false;
  // Other processes (the CLI, a second window) write the same file: hold the lock file from
  // reading the current values until the new file is in place.
  Fd lock_fd(::open((folder_ + ".quorvex.conf.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
  // Blocks until another writer, in any process, has finished.
  if (!lock_fd.valid() || flock(lock_fd.get(), LOCK_EX) != 0) return false;
  std::string text;
  std::vector<Entry> entries;
  // A missing, oversized or unreadable file starts from no entries, so the new file holds only
  // this value.
  if (ReadAll(file_, text)) entries = ParseEntries(text);
  bool replaced = false;
  std::string out = "# Quorvex settings\n";
  for (const Entry& e : entries) {
    if (EqualNoCase(e.name, name)) {
      if (replaced || !value) continue;  // drops duplicates and removed values
      out += e.name + "=" + std::string(*value) + "\n";
      replaced = true;
      continue;
    }
    out += e.name + "=" + e.value + "\n";
  }
  // A new name is appended at the end, spelled as the caller gave it.
  if (!replaced && value) out += std::string(name) + "=" + std::string(*value) + "\n";
  return WriteFileAtomically(folder_, file_, out);
}

}  // namespace qv
