#pragma once
// Reading Windows profile (INI) files, as the language files are: "[section]" headers and
// "key=value" lines, section and key names compared without regard to ASCII case, whitespace
// around names and values dropped, one pair of matching quotes around a value removed, lines
// starting with ';' ignored, and the first of duplicate sections or keys taken.
//
// Files may be UTF-8 (with or without a byte-order mark) or UTF-16 with its mark; the text
// handed back is always valid UTF-8 (undecodable bytes become U+FFFD).

#include <cstddef>
#include <map>
#include <string>
#include <string_view>

namespace qv {

// Bytes of a text file → UTF-8 by its byte-order mark (none: UTF-8).
std::string DecodeTextFile(std::string_view bytes);

// Cuts UTF-8 text after `max_chars` code points.
std::string CutToCodePoints(std::string text, std::size_t max_chars);

class ProfileFile {
 public:
  // Parses UTF-8 text (already decoded).
  static ProfileFile Parse(std::string_view text);
  // False when the file cannot be read (missing, not a regular file, larger than 16 MiB).
  bool Load(const std::string& path);

  // Empty when the section or key is missing.
  std::string Get(std::string_view section, std::string_view key) const;
  bool Has(std::string_view section, std::string_view key) const;

 private:
  // Keys are "section\nkey" folded to lower case.
  std::map<std::string, std::string, std::less<>> values_;
};

// GetPrivateProfileString with no default: the value cut to `max_chars` code points; empty for
// anything missing or unreadable.
std::string ReadProfileString(const std::string& path, std::string_view section,
                              std::string_view key, std::size_t max_chars = 259);

}  // namespace qv
