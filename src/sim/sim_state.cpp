/*
 * Saves and restores the memories of the virtual mice as a line-based text file, and reads and
 * writes that file with care for whatever sits at the path. FormatState writes a header line, one
 * "model" section per mouse with each field on its own line followed by its macros, and a closing
 * "end". ParseState accepts only that shape and then checks each memory with IsPlausible.
 * InspectStatePath checks a path before a run; WriteStateFile checks it again and replaces the
 * file through a temporary file and a rename, so the path holds either the old contents or the
 * new.
 */
#include "sim/sim_state.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <random>
#include <sstream>
#include <system_error>
#include <utility>

namespace qv::sim {
namespace {

// FormatState writes this line; ParseState checks the same two words separately.
constexpr std::string_view kHeader = "quorvex-sim-state 1";

// Two lower-case digits per byte, high nibble first: {0x0a, 0xff} gives "0aff".
std::string Hex(std::span<const std::uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (std::uint8_t b : bytes) {
    out += kDigits[b >> 4];
    out += kDigits[b & 0x0F];
  }
  return out;
}

// An odd length or any non-hex pair gives nullopt. Upper-case digits are accepted too, and an
// empty text gives an empty vector.
std::optional<std::vector<std::uint8_t>> FromHex(std::string_view text) {
  if (text.size() % 2 != 0) return std::nullopt;
  std::vector<std::uint8_t> out(text.size() / 2);
  for (std::size_t i = 0; i < out.size(); ++i) {
    unsigned v = 0;
    const char* first = text.data() + 2 * i;
    const auto [end, ec] = std::from_chars(first, first + 2, v, 16);
    if (ec != std::errc{} || end != first + 2) return std::nullopt;
    out[i] = static_cast<std::uint8_t>(v);
  }
  return out;
}

// Whitespace-separated words of one line.
std::vector<std::string_view> Words(std::string_view line) {
  std::vector<std::string_view> words;
  std::size_t i = 0;
  // Spaces, tabs and carriage returns all separate words, so a file with CRLF line ends parses
  // too.
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
    const std::size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') ++i;
    if (i > start) words.push_back(line.substr(start, i - start));
  }
  return words;
}

template <typename T>
bool Number(std::string_view word, T& out, long long low, long long high) {
  long long v = 0;
  const auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), v);
  if (ec != std::errc{} || end != word.data() + word.size() || v < low || v > high) return false;
  out = static_cast<T>(v);
  return true;
}

// Reads the numbers after the keyword into `out`, each within [low, high].
template <typename T>
bool Numbers(const std::vector<std::string_view>& w, std::span<T> out, long long low,
             long long high) {
  // The line must hold exactly one number per slot: "rate 1" fills one slot, while "rate" and
  // "rate 1 2" both fail.
  if (w.size() != out.size() + 1) return false;
  for (std::size_t i = 0; i < out.size(); ++i)
    if (!Number(w[i + 1], out[i], low, high)) return false;
  return true;
}

// Which fields a model section has given; each must come exactly once.
enum Field : unsigned {
  // One bit per field; kAll sets all nine (511 = 2^9 - 1). Macros have no bit because they may
  // repeat.
  kVersions = 1, kBattery = 2, kRate = 4, kDpi = 8, kDpiColours = 16, kLight = 32,
  kSensor = 64, kPower = 128, kKeys = 256, kAll = 511,
};

// Parses one field line into the last model section and marks its bit in `seen`. Values are
// written before the repeat check, which does no harm because any false return aborts the whole
// parse. An unknown keyword leaves ok false and fails.
bool ParseField(const std::vector<std::string_view>& w, SavedMouse& m, unsigned& seen) {
  const std::string_view key = w[0];
  MouseMemory& mem = m.memory;
  unsigned field = 0;
  bool ok = false;
  if (key == "versions") {
    std::uint16_t v[2]{};
    field = kVersions;
    ok = Numbers<std::uint16_t>(w, v, 0, 0xFFFF);
    m.firmware_version = v[0];
    m.receiver_version = v[1];
  } else if (key == "battery") {
    std::uint8_t v[2]{};
    field = kBattery;
    ok = Numbers<std::uint8_t>(w, v, 0, 0xFF);
    m.battery_level = v[0];
    m.battery_state = v[1];
  } else if (key == "rate") {
    field = kRate;
    ok = Numbers<std::uint8_t>(w, std::span(&mem.report_rate, 1), 0, 0xFF);
  } else if (key == "dpi") {
    std::uint16_t v[2 + protocol::kDpiStageCount]{};
    field = kDpi;
    // Count and index are limited to 4 bits here; IsPlausible later narrows them to the real stage
    // count.
    ok = Numbers<std::uint16_t>(w, v, 0, 0xFFFF) && v[0] <= 0x0F && v[1] <= 0x0F;
    mem.dpi.count = static_cast<std::uint8_t>(v[0]);
    mem.dpi.index = static_cast<std::uint8_t>(v[1]);
    std::copy(v + 2, v + 2 + protocol::kDpiStageCount, mem.dpi.codes.begin());
  } else if (key == "dpi_colours") {
    field = kDpiColours;
    ok = Numbers<std::uint32_t>(w, mem.dpi_colours.colours, 0, 0xFFFFFF);
  } else if (key == "light") {
    std::uint32_t v[3 + protocol::kLightColourCount]{};
    field = kLight;
    // Colours are limited to 24 bits. The mode is only limited to a byte here and is narrowed
    // later by IsPlausible.
    ok = Numbers<std::uint32_t>(w, v, 0, 0xFFFFFF) && v[0] <= 0xFF && v[1] <= 0x0F && v[2] <= 0x0F;
    mem.light.mode = static_cast<std::uint8_t>(v[0]);
    mem.light.brightness = static_cast<std::uint8_t>(v[1]);
    mem.light.speed = static_cast<std::uint8_t>(v[2]);
    std::copy(v + 3, v + 3 + protocol::kLightColourCount, mem.light.colours.begin());
  } else if (key == "sensor") {
    std::uint8_t v[2]{};
    field = kSensor;
    ok = Numbers<std::uint8_t>(w, v, 0, 0xFF);
    mem.sensor.liftoff_height = v[0];
    mem.sensor.sensor_flag = v[1];
  } else if (key == "power") {
    std::uint8_t v[4]{};
    field = kPower;
    ok = Numbers<std::uint8_t>(w, v, 0, 0xFF);
    mem.power = {v[0], v[1], v[2], v[3]};
  } else if (key == "keys") {
    field = kKeys;
    // Exactly one hex word holding 3 bytes per key entry; any other word count leaves ok false.
    if (w.size() == 2) {
      const auto bytes = FromHex(w[1]);
      ok = bytes && bytes->size() == 3 * protocol::kKeyTableEntries;
      for (std::size_t k = 0; ok && k < protocol::kKeyTableEntries; ++k)
        std::copy_n(bytes->begin() + static_cast<std::ptrdiff_t>(3 * k), 3, mem.keys[k].begin());
    }
  } else if (key == "macro") {
    std::uint8_t code = 0;
    // A macro line has three words. A key code already given in this section fails, as does a
    // block whose first byte is not the key code.
    if (w.size() != 3 || !Number(w[1], code, 0, 0xFF) || mem.macros.count(code) != 0) return false;
    auto block = FromHex(w[2]);
    if (!block || block->empty() || (*block)[0] != code) return false;
    mem.macros[code] = std::move(*block);
    return true;
  }
  // A bad value fails, and so does a field given twice.
  if (!ok || (seen & field) != 0) return false;
  seen |= field;
  return true;
}

}  // namespace

std::string FormatState(std::span<const SavedMouse> mice) {
  std::ostringstream out;
  out << kHeader << '\n';
  for (const SavedMouse& m : mice) {
    const MouseMemory& mem = m.memory;
    out << "model " << m.device_type << '\n';
    out << "versions " << m.firmware_version << ' ' << m.receiver_version << '\n';
    // unsigned{} makes byte-sized fields print as numbers rather than as characters.
    out << "battery " << unsigned{m.battery_level} << ' ' << unsigned{m.battery_state} << '\n';
    out << "rate " << unsigned{mem.report_rate} << '\n';
    out << "dpi " << unsigned{mem.dpi.count} << ' ' << unsigned{mem.dpi.index};
    for (std::uint16_t c : mem.dpi.codes) out << ' ' << c;
    out << "\ndpi_colours";
    for (std::uint32_t c : mem.dpi_colours.colours) out << ' ' << c;
    out << "\nlight " << unsigned{mem.light.mode} << ' ' << unsigned{mem.light.brightness} << ' '
        << unsigned{mem.light.speed};
    for (std::uint32_t c : mem.light.colours) out << ' ' << c;
    out << "\nsensor " << unsigned{mem.sensor.liftoff_height} << ' '
        << unsigned{mem.sensor.sensor_flag} << '\n';
    out << "power " << unsigned{mem.power.sleep_light} << ' ' << unsigned{mem.power.move_wakeup}
        << ' ' << unsigned{mem.power.move_closelight} << ' '
        << unsigned{mem.power.button_respondtime} << '\n';
    std::vector<std::uint8_t> keys;
    // The key table is flattened entry by entry into one hex word, the layout that the keys branch
    // of ParseField reads back.
    for (const protocol::KeyEntry& e : mem.keys) keys.insert(keys.end(), e.begin(), e.end());
    out << "keys " << Hex(keys) << '\n';
    // The map keeps macros sorted by key code.
    for (const auto& [code, block] : mem.macros)
      out << "macro " << unsigned{code} << ' ' << Hex(block) << '\n';
  }
  out << "end\n";
  return out.str();
}

std::optional<std::vector<SavedMouse>> ParseState(std::string_view text) {
  std::vector<SavedMouse> mice;
  // Starting from kAll lets the first "model" line pass section_done. Each model line resets it to
  // 0, and that section must set every bit before the next model line or end.
  unsigned seen = kAll;  // no section open yet
  bool header = false;
  bool ended = false;
  const auto section_done = [&] { return mice.empty() || seen == kAll; };
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t eol = text.find('\n', pos);
    if (eol == std::string_view::npos) eol = text.size();
    const std::string_view line = text.substr(pos, eol - pos);
    pos = eol + 1;
    const auto w = Words(line);
    if (w.empty()) continue;
    // Blank lines are skipped before this test, so blank lines after end are allowed.
    if (ended) return std::nullopt;  // nothing may follow the end
    if (!header) {
      // The header must be the first non-blank line and must be exactly two words.
      if (w.size() != 2 || w[0] != "quorvex-sim-state" || w[1] != "1") return std::nullopt;
      header = true;
    } else if (w[0] == "end" && w.size() == 1) {
      if (!section_done()) return std::nullopt;
      ended = true;
    } else if (w[0] == "model") {
      if (!section_done()) return std::nullopt;
      SavedMouse m;
      // Device types cover the full int32 range, and each may appear in only one section.
      if (w.size() != 2 || !Number(w[1], m.device_type, INT32_MIN, INT32_MAX)) return std::nullopt;
      for (const SavedMouse& other : mice)
        if (other.device_type == m.device_type) return std::nullopt;
      mice.push_back(std::move(m));
      seen = 0;
    } else {
      // A field line that comes before any model line fails.
      if (mice.empty() || !ParseField(w, mice.back(), seen)) return std::nullopt;
    }
  }
  // A text without end, including an empty text, fails; a header followed directly by end gives an
  // empty list.
  if (!ended) return std::nullopt;
  for (const SavedMouse& m : mice)
    if (!IsPlausible(m.memory)) return std::nullopt;
  return mice;
}

namespace {

// A state file is a few kilobytes; anything far larger is not one.
constexpr std::size_t kStateFileLimit = 1 << 20;

// The message for an errno value, taken from the standard generic category.
std::string SystemMessage(int error_number) {
  return std::error_code(error_number, std::generic_category()).message();
}

// Closes a descriptor on every path out.
struct Descriptor {
  int fd = -1;
  explicit Descriptor(int f) : fd(f) {}
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  // Hands the descriptor to the caller and leaves -1 behind, so the destructor no longer closes
  // it.
  int Release() { return std::exchange(fd, -1); }
};

// The permission bits decide as well as the kernel: root may read and write anything, but a
// file whose mode grants reading (or writing) to nobody was plainly not meant for it.
bool Allowed(const std::string& path, const struct stat& st, int access_mode) {
  // Any value other than R_OK is treated as a write check. faccessat with AT_EACCESS checks
  // against the effective user and group ids.
  const mode_t anyone = access_mode == R_OK ? 0444 : 0222;
  return (st.st_mode & anyone) != 0 &&
         ::faccessat(AT_FDCWD, path.c_str(), access_mode, AT_EACCESS) == 0;
}

// Reads a regular file that is not a link, up to the limit. False with the reason.
bool ReadRegularFile(const std::string& path, std::string& text, std::string& error) {
  // O_NOFOLLOW makes opening a symbolic link fail, and O_NONBLOCK keeps the open of a FIFO from
  // waiting for a writer. The fstat check below then refuses anything but a regular file.
  Descriptor in(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
  if (in.fd < 0) {
    error = SystemMessage(errno);
    return false;
  }
  struct stat st {};
  if (::fstat(in.fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    error = "it is not a regular file";
    return false;
  }
  text.clear();
  char buffer[8192];
  for (;;) {
    // Reads until end of file and retries any read interrupted by a signal.
    const ssize_t n = ::read(in.fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      error = SystemMessage(errno);
      return false;
    }
    if (n == 0) return true;
    // Refuses the file as soon as the total would pass kStateFileLimit (1 MiB), before appending.
    if (text.size() + static_cast<std::size_t>(n) > kStateFileLimit) {
      error = "it is too large for a virtual mouse state file";
      return false;
    }
    text.append(buffer, static_cast<std::size_t>(n));
  }
}

// Looks only at the first non-blank line.
bool HasStateHeader(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t eol = text.find('\n', pos);
    if (eol == std::string_view::npos) eol = text.size();
    const auto w = Words(text.substr(pos, eol - pos));
    pos = eol + 1;
    if (w.empty()) continue;
    // Any version of the header marks the file as ours, even one this build cannot read.
    return w.size() == 2 && w[0] == "quorvex-sim-state";
  }
  return false;
}

// Why the thing at `path` (already lstat'ed into `st`) is not a state file we may use; empty
// when it is one, with its contents in `text`.
std::string ProblemWith(const std::string& path, const struct stat& st, std::string& text) {
  // The checks run in this order, so the first problem found is the one reported. The file is read
  // only after the cheaper checks pass, and on success text holds its contents.
  if (S_ISLNK(st.st_mode)) return "it is a symbolic link (give the file itself)";
  if (S_ISDIR(st.st_mode)) return "it is a directory";
  if (!S_ISREG(st.st_mode)) return "it is not a regular file";
  if (!Allowed(path, st, R_OK)) return "it is not readable";
  std::string error;
  if (!ReadRegularFile(path, text, error)) return "it cannot be read: " + error;
  if (!HasStateHeader(text)) return "it is not a virtual mouse state file";
  return {};
}

// "state" gives ".", "/state" gives "/", and "a/b/state" gives "a/b".
std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// Loops over short writes until every byte is written; on false, errno is left from the write that
// failed.
bool WriteAll(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    text.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace

// A missing path is its own result. Any other lstat error, or any reason from ProblemWith, refuses
// the path with that reason.
StatePath InspectStatePath(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) return {StatePath::kMissing, {}};
    return {StatePath::kRefused, SystemMessage(errno)};
  }
  std::string text;
  std::string problem = ProblemWith(path, st, text);
  if (!problem.empty()) return {StatePath::kRefused, std::move(problem)};
  return {StatePath::kStateFile, {}};
}

std::string StatePathRefusal(const std::string& path, const std::string& problem) {
  return "cannot keep the virtual mouse's memory in " + path + ": " + problem;
}

bool WriteStateFile(const std::string& path, std::string_view text, std::string& error) {
  error.clear();
  // A name ending in a slash names a folder, not a file.
  if (path.empty() || path.back() == '/') {
    error = "it is not a file name";
    return false;
  }
  // Checked again: the run may have taken a while, and what is there now is what counts.
  struct stat st {};
  bool exists = false;
  if (::lstat(path.c_str(), &st) == 0) {
    std::string old_text;
    error = ProblemWith(path, st, old_text);
    if (!error.empty()) return false;
    if (old_text == text) return true;  // nothing to change, even in a read-only file
    // A changed file must allow writing both by its mode bits and by faccessat.
    if (!Allowed(path, st, W_OK)) {
      error = "it is read-only";
      return false;
    }
    exists = true;
  } else if (errno != ENOENT) {
    error = SystemMessage(errno);
    return false;
  }

  const std::string folder = FolderOf(path);
  // The name after the last slash, or the whole path if there is none: "a/b/state" gives "state",
  // and the temporary file becomes "a/b/.state.tmp" plus eight hex digits.
  const std::string base =
      path.substr(path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1);
  std::random_device random;
  std::string temp;
  Descriptor out(-1);
  // With O_EXCL a name clash fails with EEXIST, which just draws another suffix, for up to 16
  // tries; any other error stops at once.
  for (int attempt = 0; attempt < 16 && out.fd < 0; ++attempt) {
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, "%08x", static_cast<unsigned>(random()));
    temp = folder + "/." + base + ".tmp" + suffix;
    // A new file gets mode 0666 less the umask; an existing file's mode is copied onto it below.
    out.fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (out.fd < 0 && errno != EEXIST) {
      error = "cannot create a file in " + folder + ": " + SystemMessage(errno);
      return false;
    }
  }
  if (out.fd < 0) {
    error = "cannot create a file in " + folder;
    return false;
  }
  // Every failure after the temporary file exists removes it, so the old file at path stays as it
  // was.
  const auto fail = [&](int error_number) {
    error = SystemMessage(error_number);
    ::unlink(temp.c_str());
    return false;
  };
  // A replaced file keeps its permissions.
  if (exists && ::fchmod(out.fd, st.st_mode & 07777) != 0) return fail(errno);
  // The fsync comes before the rename, so the new contents are on disk before the name points at
  // them.
  if (!WriteAll(out.fd, text) || ::fsync(out.fd) != 0) return fail(errno);
  // close is checked because a deferred write error can be reported there.
  if (::close(out.Release()) != 0) return fail(errno);
  // rename replaces a link that appeared meanwhile, never the file it points to.
  if (::rename(temp.c_str(), path.c_str()) != 0) return fail(errno);
  Descriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.fd >= 0) ::fsync(dir.fd);  // the rename itself on disk; best effort
  return true;
}

// Any failure becomes nullopt and its reason is dropped; the same regular-file and size rules as
// for a state file apply.
std::optional<std::string> ReadWholeFile(const std::string& path) {
  std::string text;
  std::string error;
  if (!ReadRegularFile(path, text, error)) return std::nullopt;
  return text;
}

}  // namespace qv::sim
