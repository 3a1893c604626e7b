/*
 * Turns the bytes of an INI-style profile file into a case-insensitive section/key map of UTF-8
 * values. Load reads the whole file, and DecodeTextFile picks UTF-8 or UTF-16 by the byte-order
 * mark and replaces invalid sequences. Parse then walks the text line by line into values_, keyed
 * by the lower-cased "section\nkey" that Get and Has rebuild for each lookup. CutToCodePoints
 * shortens a value without splitting a UTF-8 sequence.
 */
#include "i18n/profile_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <set>

namespace qv {
namespace {

constexpr std::size_t kMaxFileSize = 16u << 20;

// Encodes one code point in 1 to 4 bytes; callers pass only U+FFFD, single UTF-16 units or decoded
// surrogate pairs, all at most 0x10FFFF.
void AppendUtf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

constexpr std::uint32_t kReplacement = 0xFFFD;

std::string FromUtf8(std::string_view in) {
  std::string out;
  out.reserve(in.size());
  std::size_t i = 0;
  while (i < in.size()) {
    const auto b = static_cast<unsigned char>(in[i]);
    if (b < 0x80) {
      out += static_cast<char>(b);
      ++i;
      continue;
    }
    std::size_t len = 0;
    std::uint32_t cp = 0, min = 0;
    // Lead bytes 0x80..0xC1 and above 0xF4 leave len at 0 and are rejected; min rejects overlong
    // forms such as E0 80 80, which decodes below 0x800.
    if (b >= 0xC2 && b <= 0xDF) len = 2, cp = b & 0x1Fu, min = 0x80;
    else if (b >= 0xE0 && b <= 0xEF) len = 3, cp = b & 0x0Fu, min = 0x800;
    else if (b >= 0xF0 && b <= 0xF4) len = 4, cp = b & 0x07u, min = 0x10000;
    bool ok = len != 0 && i + len <= in.size();
    for (std::size_t k = 1; ok && k < len; ++k) {
      const auto c = static_cast<unsigned char>(in[i + k]);
      if ((c & 0xC0) != 0x80) ok = false;
      else cp = (cp << 6) | (c & 0x3Fu);
    }
    // Surrogate halves and values above U+10FFFF are rejected even when the bytes are well-formed.
    if (ok && (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))) ok = false;
    if (ok) {
      out.append(in.substr(i, len));
      i += len;
    } else {
      // One bad byte becomes one replacement character; decoding resumes at the next byte.
      AppendUtf8(out, kReplacement);
      // A truncated E2 82 at the end gives two U+FFFD: E2 fails the length check, then 82 is a
      // lone continuation byte.
      ++i;
    }
  }
  return out;
}

std::string FromUtf16(std::string_view in, bool big_endian) {
  std::string out;
  out.reserve(in.size());
  // A trailing odd byte is dropped.
  const std::size_t units = in.size() / 2;
  auto unit = [&](std::size_t k) -> std::uint32_t {
    const auto a = static_cast<unsigned char>(in[2 * k]);
    const auto b = static_cast<unsigned char>(in[2 * k + 1]);
    return big_endian ? (std::uint32_t{a} << 8 | b) : (std::uint32_t{b} << 8 | a);
  };
  for (std::size_t k = 0; k < units; ++k) {
    const std::uint32_t u = unit(k);
    if (u >= 0xD800 && u <= 0xDBFF && k + 1 < units) {
      const std::uint32_t v = unit(k + 1);
      if (v >= 0xDC00 && v <= 0xDFFF) {
        // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        AppendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (v - 0xDC00));
        ++k;
        continue;
      }
    }
    // An unpaired surrogate, including a high one in the last unit, becomes U+FFFD.
    AppendUtf8(out, (u >= 0xD800 && u <= 0xDFFF) ? kReplacement : u);
  }
  return out;
}

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// The '\n' separator cannot occur inside a parsed line, so "a"+"bc" and "ab"+"c" stay distinct;
// only ASCII letters are folded.
std::string Key(std::string_view section, std::string_view key) {
  std::string out;
  out.reserve(section.size() + key.size() + 1);
  for (char c : section) out += Lower(c);
  out += '\n';
  for (char c : key) out += Lower(c);
  return out;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

}  // namespace

std::string DecodeTextFile(std::string_view bytes) {
  // Only these three marks are recognised; anything else, UTF-16 without a mark included, is read
  // as UTF-8.
  if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF") return FromUtf8(bytes.substr(3));
  if (bytes.size() >= 2 && bytes.substr(0, 2) == "\xFF\xFE") return FromUtf16(bytes.substr(2), false);
  if (bytes.size() >= 2 && bytes.substr(0, 2) == "\xFE\xFF") return FromUtf16(bytes.substr(2), true);
  return FromUtf8(bytes);
}

std::string CutToCodePoints(std::string text, std::size_t max_chars) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Counts lead bytes only and cuts just before the lead byte of code point max_chars + 1, so
    // valid UTF-8 is never split: "héllo" with max_chars 2 keeps "hé", three bytes.
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;  // continuation byte
    if (count == max_chars) {
      text.resize(i);
      break;
    }
    ++count;
  }
  return text;
}

ProfileFile ProfileFile::Parse(std::string_view text) {
  ProfileFile file;
  std::string section;
  std::set<std::string> seen;
  bool in_section = false;
  while (!text.empty()) {
    // Splitting on either '\r' or '\n' makes a CRLF ending yield an extra empty line, which the
    // empty check skips.
    std::size_t end = text.find_first_of("\n\r");
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    // A NUL ends the line's text, as it ends a C string.
    line = Trim(line.substr(0, line.find('\0')));
    if (line.empty() || line.front() == ';') continue;
    if (line.front() == '[') {
      const std::size_t close = line.find(']');
      // Without a ']' the rest of the line is taken as the name.
      const std::string_view name = Trim(line.substr(1, close == std::string_view::npos ? line.npos : close - 1));
      section = Key(name, "");
      // The first section of a name is the one found; a later duplicate is skipped whole.
      in_section = seen.insert(section).second;
      continue;
    }
    if (!in_section) continue;
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    const std::string_view key = Trim(line.substr(0, eq));
    std::string_view value = Trim(line.substr(eq + 1));
    // Only a matching pair at both ends is removed: the value "a" loses its quotes, while 'a" and
    // a single quote character are kept.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
      value = value.substr(1, value.size() - 2);
    if (key.empty()) continue;
    // Key("", key) begins with '\n'; dropping it and appending to section, which already ends in
    // '\n', gives "lan\n17" for key 17 in [LAN]. emplace keeps the first value of a duplicate key.
    file.values_.emplace(section + Key("", key).substr(1), std::string(value));
  }
  return file;
}

bool ProfileFile::Load(const std::string& path) {
  // Cleared first so that a failed load leaves no old values behind.
  values_.clear();
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  std::string bytes;
  struct stat st {};
  bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<std::size_t>(st.st_size) <= kMaxFileSize;
  if (ok) bytes.reserve(static_cast<std::size_t>(st.st_size));
  char buffer[16384];
  while (ok) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) ok = false;
    if (n <= 0) break;
    bytes.append(buffer, static_cast<std::size_t>(n));
    // Checked again while reading because the file can grow after fstat.
    if (bytes.size() > kMaxFileSize) ok = false;
  }
  ::close(fd);
  if (!ok) return false;
  *this = Parse(DecodeTextFile(bytes));
  return true;
}

std::string ProfileFile::Get(std::string_view section, std::string_view key) const {
  auto it = values_.find(Key(section, key));
  // An empty key never matches.
  return it == values_.end() || key.empty() ? std::string() : it->second;
}

bool ProfileFile::Has(std::string_view section, std::string_view key) const {
  return !key.empty() && values_.find(Key(section, key)) != values_.end();
}

std::string ReadProfileString(const std::string& path, std::string_view section,
                              std::string_view key, std::size_t max_chars) {
  // Loads and parses the file anew on each call.
  ProfileFile file;
  if (!file.Load(path)) return {};
  return CutToCodePoints(file.Get(section, key), max_chars);
}

}  // namespace qv
