#pragma once
// Text helpers of the XML document: UTF-8 checks and repair, character references in
// attribute values, and the escaping used when values are written.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qv::xml {

// Appends the UTF-8 form of a Unicode scalar value (callers pass valid scalars only).
void AppendUtf8(std::string& out, char32_t cp);

// True when every byte sequence is well-formed UTF-8 (no overlongs, no surrogates).
bool IsValidUtf8(std::string_view bytes);

// Copies bytes, replacing every ill-formed sequence with U+FFFD. Returns the number of
// replacements made.
std::size_t RepairUtf8(std::string_view bytes, std::string& out);

// Number of code points of valid UTF-8 text.
std::size_t CountCodePoints(std::string_view text);

// Decodes the next code point of valid UTF-8 text at pos and advances pos.
char32_t NextCodePoint(std::string_view text, std::size_t& pos);

// Decodes decimal, hexadecimal and named character references. A reference that is not
// recognised, or that names no valid character, is copied unchanged.
std::string DecodeReferences(std::string_view raw);

// Looks up a named reference (without '&' and ';'); exact case wins over a match that
// differs in ASCII case. Returns 0 when unknown.
char32_t LookupEntity(std::string_view name);

// Escapes the five XML special characters of an attribute value.
std::string EscapeAttribute(std::string_view value);

// One attribute of a start tag, positions relative to the scanned text.
struct AttributeToken {
  std::size_t name_pos = 0;
  std::size_t name_len = 0;
  std::size_t value_pos = 0;  // first character of the value, inside the quotes
  std::size_t value_len = 0;
  std::size_t end = 0;        // one past the whole attribute (closing quote included)
  bool has_value = false;     // an equals sign followed
  bool quoted = false;
};

inline bool IsXmlSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Tokenises the attributes of a start tag from pos, in one pass. Values are quoted with '"'
// or '\'', or unquoted up to whitespace or a bracket; a quoted run where a name belongs is
// skipped whole. Stops at '>' or '<' outside quotes and returns its position (the size of s
// when the text ends first). visit(token) is called for each attribute and returns true to
// stop early, in which case npos is returned. The parser finds the end of a start tag with
// this same scan, so reading and editing see the tag exactly as the parser did.
template <typename Visit>
std::size_t ScanAttributes(std::string_view s, std::size_t pos, Visit&& visit) {
  const std::size_t n = s.size();
  std::size_t i = pos;
  while (i < n) {
    const char c = s[i];
    if (IsXmlSpace(c) || c == '=' || c == '/') {
      ++i;
      continue;
    }
    if (c == '>' || c == '<') return i;
    if (c == '"' || c == '\'') {
      const std::size_t close = s.find(c, i + 1);
      if (close == std::string_view::npos) return n;
      i = close + 1;
      continue;
    }
    AttributeToken t;
    t.name_pos = i;
    while (i < n) {
      const char d = s[i];
      if (IsXmlSpace(d) || d == '=' || d == '/' || d == '"' || d == '\'' || d == '<' || d == '>') break;
      ++i;
    }
    t.name_len = i - t.name_pos;
    t.end = i;
    std::size_t j = i;
    while (j < n && IsXmlSpace(s[j])) ++j;
    if (j < n && s[j] == '=') {
      ++j;
      while (j < n && IsXmlSpace(s[j])) ++j;
      t.has_value = true;
      if (j < n && (s[j] == '"' || s[j] == '\'')) {
        t.quoted = true;
        const std::size_t close = s.find(s[j], j + 1);
        t.value_pos = j + 1;
        t.value_len = (close == std::string_view::npos ? n : close) - t.value_pos;
        t.end = close == std::string_view::npos ? n : close + 1;
      } else {
        t.value_pos = j;
        while (j < n && !IsXmlSpace(s[j]) && s[j] != '>' && s[j] != '<') ++j;
        t.value_len = j - t.value_pos;
        t.end = j;
      }
      i = t.end;
    }
    if (visit(t)) return std::string_view::npos;
  }
  return n;
}

// Finds the first attribute of a start tag's attribute text whose name equals name exactly.
bool FindAttribute(std::string_view body, std::string_view name, AttributeToken& token);

inline char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace qv::xml
