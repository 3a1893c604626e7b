/*
 * Turns typed text into the value the store takes, one Check function per setting, each returning
 * a Checked that holds either that value or a sentence for the user. Every numeric check goes
 * through ParseWhole, which trims, takes an optional sign and rejects anything but whole digits;
 * unit suffixes such as "Hz", "mm" and "min" are dropped first with WithoutSuffix. Out-of-range
 * numbers are either clamped (DPI value, response time) or rejected with a message listing what is
 * allowed, built from the tables the header declares.
 */
#include "performance/performance_rules.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <climits>
#include <cstdint>
#include <optional>

#include "core/dpi_scale.h"

namespace qv::performance {
namespace {

// The casts to unsigned char keep bytes above 127 from reaching isspace and tolower as negative
// values, which those functions do not accept.
std::string_view Trim(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
    text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
    text.remove_suffix(1);
  return text;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

// Drops a unit suffix ("Hz", "mm") in any case, with or without a space before it.
std::string_view WithoutSuffix(std::string_view text, std::string_view suffix) {
  if (text.size() >= suffix.size() &&
      EqualsNoCase(text.substr(text.size() - suffix.size()), suffix))
    text.remove_suffix(suffix.size());
  return Trim(text);
}

// A whole decimal number, optionally signed, nothing else. Numbers beyond the int range
// saturate, so a clamping rule still clamps them.
std::optional<int> ParseWhole(std::string_view text, int base = 10) {
  text = Trim(text);
  bool negative = false;
  // std::from_chars does not take a leading '+', so the sign is removed here and applied after
  // parsing.
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return std::nullopt;
  long long value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  // Trailing characters, as in "12a" or "1.5", leave end short of the text, so the whole input is
  // rejected.
  if (end != text.data() + text.size()) return std::nullopt;
  // An overflow becomes INT_MAX + 1, so negating it lands exactly on INT_MIN: "-99999999999" gives
  // INT_MIN and "99999999999" is clamped to INT_MAX.
  if (ec == std::errc::result_out_of_range || value > INT_MAX)
    value = static_cast<long long>(INT_MAX) + 1;
  if (ec != std::errc() && ec != std::errc::result_out_of_range) return std::nullopt;
  if (negative) value = -value;
  return static_cast<int>(std::clamp<long long>(value, INT_MIN, INT_MAX));
}

Checked Ok(int value) {
  return Checked{value, {}};
}
Checked Error(std::string message) {
  return Checked{0, std::move(message)};
}
Checked NotANumber(std::string_view what, std::string_view text) {
  return Error(std::string(what) + " must be a number, not \"" + std::string(text) + "\"");
}

}  // namespace

int ReportRateHz(int code) {
  for (const ReportRate& r : kReportRates)
    if (r.code == code) return r.hz;
  return 0;
}

int MaxDpiStages(std::int32_t device_type) {
  return device_type == 125 || device_type == 126 ? kMaxDpiStagesSmallModels : kMaxDpiStages;
}

Checked CheckDpiValue(const DpiScale& scale, std::string_view text) {
  const std::optional<int> v = ParseWhole(text);
  if (!v) return NotANumber("The DPI value", text);
  return Ok(scale.RoundTyped(*v));
}

Checked CheckDpiCount(std::int32_t device_type, std::string_view text) {
  const std::optional<int> v = ParseWhole(text);
  if (!v) return NotANumber("The number of DPI stages", text);
  const int top = MaxDpiStages(device_type);
  if (*v < 1 || *v > top)
    return Error("The number of DPI stages must be 1 to " + std::to_string(top) +
                 " for this mouse");
  return Ok(*v);
}

Checked CheckDpiIndex(int count, std::string_view text) {
  const std::optional<int> v = ParseWhole(text);
  if (!v) return NotANumber("The DPI stage", text);
  // This check comes after parsing, so a non-number gets the "must be a number" message even when
  // no stages are enabled.
  if (count < 1) return Error("The mouse has no DPI stages enabled");
  // With a count of 4 the accepted stages are 0 to 3; "4" is rejected and the message lists that
  // range.
  if (*v < 0 || *v >= count)
    return Error("The DPI stage must be 0 to " + std::to_string(count - 1) + " (" +
                 std::to_string(count) + " stages are enabled)");
  return Ok(*v);
}

Checked CheckColour(std::string_view text) {
  text = Trim(text);
  constexpr const char* kHint = "A colour is #RRGGBB or a number 0 to 16777215";
  if (!text.empty() && text.front() == '#') {
    const std::string_view hex = text.substr(1);
    if (hex.size() != 6 || !std::all_of(hex.begin(), hex.end(), [](char c) {
          return std::isxdigit(static_cast<unsigned char>(c)) != 0;
        }))
      return Error(std::string(kHint) + ", not \"" + std::string(text) + "\"");
    // Six hex digits always parse and give at most 0xFFFFFF, so rgb holds a value here. The bytes
    // are then swapped: "#FF8000" gives 0xFF8000, so r is 0xFF, g is 0x80, b is 0, and the result
    // is 0x0080FF.
    const std::optional<int> rgb = ParseWhole(hex, 16);
    const int r = (*rgb >> 16) & 0xFF, g = (*rgb >> 8) & 0xFF, b = *rgb & 0xFF;
    return Ok(r | (g << 8) | (b << 16));
  }
  const std::optional<int> v = ParseWhole(text);
  if (!v || *v < 0 || *v > 0xFFFFFF)
    return Error(std::string(kHint) + ", not \"" + std::string(text) + "\"");
  return Ok(*v);
}

Checked CheckReportRate(std::string_view text, int rate_step) {
  const std::optional<int> hz = ParseWhole(WithoutSuffix(Trim(text), "hz"));
  std::string offered;
  // One pass both looks for the typed rate and collects the offered rates for the message. With
  // step 4, "2000Hz" is skipped as not offered, and the error lists 125, 250, 500, 1000.
  for (const ReportRate& r : kReportRates) {
    if (!IsRateOffered(r, rate_step)) continue;
    if (hz && *hz == r.hz) return Ok(r.code);
    offered += (offered.empty() ? "" : ", ") + std::to_string(r.hz);
  }
  return Error("This mouse offers report rates of " + offered + " Hz, not \"" +
               std::string(Trim(text)) + "\"");
}

Checked CheckLiftOff(std::string_view text) {
  const std::string_view t = WithoutSuffix(Trim(text), "mm");
  // The comparison is on the text, so "1.00" and "1.5" are rejected.
  if (t == "1" || t == "1.0") return Ok(1);
  if (t == "2" || t == "2.0") return Ok(2);
  return Error("The lift-off distance is 1 or 2 (mm), not \"" + std::string(Trim(text)) + "\"");
}

Checked CheckSensorFlags(std::string_view text) {
  std::string_view t = Trim(text);
  std::optional<int> v;
  // The size check needs at least one character after "0x", so a bare "0x" falls through to
  // decimal parsing and is rejected there.
  if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X'))
    v = ParseWhole(t.substr(2), 16);
  else
    v = ParseWhole(t);
  if (!v) return NotANumber("The sensor options", text);
  // "0x1C" is 28, all three allowed bits, and is accepted; "2" sets bit 0x02, which is outside the
  // mask, and is rejected.
  if (*v < 0 || (*v & ~kSensorFlagBits) != 0)
    return Error("The sensor options are a sum of the bits 4, 8 and 16, not \"" + std::string(t) +
                 "\"");
  return Ok(*v);
}

Checked CheckResponseTime(std::string_view text) {
  const std::optional<int> v = ParseWhole(text);
  if (!v) return NotANumber("The button response time", text);
  // Numbers are clamped rather than rejected: "3" stores 4 and "25" stores 20.
  return Ok(std::clamp(*v, kMinResponseTime, kMaxResponseTime));
}

Checked CheckSleepMinutes(std::string_view text) {
  const std::optional<int> v = ParseWhole(WithoutSuffix(Trim(text), "min"));
  if (v)
    for (int m : kSleepMinutes)
      if (m == *v) return Ok(m * kSleepUnitsPerMinute);
  std::string offered;
  for (int m : kSleepMinutes) offered += (offered.empty() ? "" : ", ") + std::to_string(m);
  return Error("The sleep time is one of " + offered + " minutes, not \"" +
               std::string(Trim(text)) + "\"");
}

Checked CheckOnOff(std::string_view text) {
  const std::string_view t = Trim(text);
  // Matching ignores case, so "ON" and "Yes" both give 1.
  for (std::string_view on : {"on", "1", "true", "yes"})
    if (EqualsNoCase(t, on)) return Ok(1);
  for (std::string_view off : {"off", "0", "false", "no"})
    if (EqualsNoCase(t, off)) return Ok(0);
  return Error("Expected on or off, not \"" + std::string(t) + "\"");
}

}  // namespace qv::performance
