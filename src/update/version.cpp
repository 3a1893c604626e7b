/*
 * Parses and compares the version strings of update answers. Software versions are dot-separated
 * parts compared by their leading decimal digits; firmware versions are up to four hex digits
 * compared as numbers. ParseVersionAnswer only trims and filters a server answer; the compare
 * functions report whether `latest` is newer than `current`.
 */
#include "update/version.h"

#include <algorithm>

namespace qv::update {
namespace {

bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

bool IsVersionChar(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '.';
}

// The leading digits of a part without leading zeros ("" for none or all zeros), so parts
// of any length compare without overflow.
std::string_view Digits(std::string_view part) {
  std::size_t end = 0;
  while (end < part.size() && part[end] >= '0' && part[end] <= '9') ++end;
  std::string_view digits = part.substr(0, end);
  while (!digits.empty() && digits.front() == '0') digits.remove_prefix(1);
  return digits;
}

// Both inputs are digit strings without leading zeros, so a longer string is the larger number and
// equal lengths compare character by character: "9" < "10" by length, and "12" < "13" by text.
int CompareNumbers(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  const int c = a.compare(b);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

std::string_view NextPart(std::string_view& rest, bool& more) {
  const std::size_t dot = rest.find('.');
  std::string_view part = rest.substr(0, dot);
  if (dot == std::string_view::npos) {
    rest = {};
    more = false;
  } else {
    rest.remove_prefix(dot + 1);
  }
  return part;
}

}  // namespace

// Surrounding whitespace is trimmed first, so "1.2.0\n" gives "1.2.0". Only letters, digits and
// dots are kept, within max_length.
std::optional<std::string> ParseVersionAnswer(std::string_view body, std::size_t max_length) {
  while (!body.empty() && IsSpace(body.front())) body.remove_prefix(1);
  while (!body.empty() && IsSpace(body.back())) body.remove_suffix(1);
  if (body.empty() || body.size() > max_length) return std::nullopt;
  if (!std::all_of(body.begin(), body.end(), IsVersionChar)) return std::nullopt;
  return std::string(body);
}

// A side that runs out of parts compares as 0, and text after a part's digits is ignored: "1.0"
// equals "1.0.0", "1.2rc" equals "1.2", and ("1.0.3", "1.0.10") gives 3 < 10, returning 1.
int VersionCompare(std::string_view current, std::string_view latest) {
  bool more_current = true;
  bool more_latest = true;
  while (more_current || more_latest) {
    const std::string_view a = more_current ? NextPart(current, more_current) : std::string_view{};
    const std::string_view b = more_latest ? NextPart(latest, more_latest) : std::string_view{};
    const int c = CompareNumbers(Digits(a), Digits(b));
    if (c != 0) return -c;  // current bigger: the offered one is older
  }
  return 0;
}

// At most four hex digits, so the value fits 0..0xFFFF: "105" gives 0x105 = 261.
std::optional<unsigned> ParseFirmwareVersion(std::string_view text) {
  if (text.empty() || text.size() > 4) return std::nullopt;
  unsigned value = 0;
  for (const char c : text) {
    unsigned digit = 0;
    if (c >= '0' && c <= '9')
      digit = static_cast<unsigned>(c - '0');
    else if (c >= 'A' && c <= 'F')
      digit = static_cast<unsigned>(c - 'A' + 10);
    else if (c >= 'a' && c <= 'f')
      digit = static_cast<unsigned>(c - 'a' + 10);
    else
      return std::nullopt;
    value = value * 16 + digit;
  }
  return value;
}

// nullopt when either side is not a valid firmware version; CheckFirmware then treats the offer as
// not newer.
std::optional<int> FirmwareCompare(std::string_view current, std::string_view latest) {
  const auto a = ParseFirmwareVersion(current);
  const auto b = ParseFirmwareVersion(latest);
  if (!a || !b) return std::nullopt;
  return *b > *a ? 1 : (*b < *a ? -1 : 0);
}

// The first character, a dot, then the last two characters: "105" gives "V1.05".
std::string FirmwareVersionLabel(std::string_view version) {
  if (version.empty()) return {};
  std::string label = "V";
  label += version.front();
  label += '.';
  label += version.size() >= 2 ? version.substr(version.size() - 2) : version;
  return label;
}

}  // namespace qv::update
