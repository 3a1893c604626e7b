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

// Scans the attribute part of a start tag (the text between the tag name and the closing
// bracket) in one pass and finds the first attribute whose name equals name exactly.
bool FindAttribute(std::string_view body, std::string_view name, AttributeToken& token);

inline bool IsXmlSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

inline char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace qv::xml
