/*
 * Turns answer bytes into the protocol structs and back again. Parsers read every field through
 * At, which yields 0 past the end of the span, so a read of any length is accepted. Most builders
 * take the matching set request from the Build* command functions and shift it down one byte
 * through FromRequest, which keeps the parser offsets and the set-command offsets in step. Device
 * info and version have no set command, so they fill a request frame by hand first.
 * Acknowledgements and unsolicited reports are written straight into a zeroed answer, with no
 * checksum.
 */
#include "protocol/answers.h"

#include <algorithm>
#include <cstdio>

namespace qv::protocol {
namespace {

// Missing bytes read as 0.
std::uint8_t At(std::span<const std::uint8_t> bytes, std::size_t i) {
  // This bounds test is the only guard the parsers have. For example, At(bytes, 14) on a 10-byte
  // read gives 0, so the mouse reads as not connected.
  return i < bytes.size() ? bytes[i] : 0;
}

std::uint32_t ColourAt(std::span<const std::uint8_t> bytes, std::size_t at) {
  // Three bytes, low byte first: 0x33 0x22 0x11 give 0x112233. The top byte of the result is
  // always 0.
  return static_cast<std::uint32_t>(At(bytes, at)) |
         (static_cast<std::uint32_t>(At(bytes, at + 1)) << 8) |
         (static_cast<std::uint32_t>(At(bytes, at + 2)) << 16);
}

// The answer to a get command repeats the matching set request's layout one byte earlier.
Answer FromRequest(std::uint8_t command, const Request& request) {
  Answer a{};
  // Request byte n lands in answer byte n - 1, and the request's checksum moves down with it, so
  // no checksum is computed here. Byte 0 then gets the get command in place of the set command.
  std::copy(request.bytes.begin() + 1, request.bytes.end(), a.begin());
  a[0] = command;
  a[1] = 0x00;  // status: accepted
  return a;
}

// The model code takes answer bytes 4 to 7; in a request frame it sits one byte later.
constexpr std::size_t kModelCodeStart = 4;
constexpr std::size_t kModelCodeLength = 4;

void AppendLatin1(std::string& out, std::uint8_t b) {
  // Each byte is one Latin-1 character written as UTF-8: 0xE9 becomes 0xC3 0xA9, and bytes below
  // 0x80 pass through unchanged.
  if (b < 0x80) {
    out += static_cast<char>(b);
  } else {
    out += static_cast<char>(0xC0 | (b >> 6));
    out += static_cast<char>(0x80 | (b & 0x3F));
  }
}

// Up to four Latin-1 bytes from UTF-8 text; a character beyond Latin-1 becomes '?'.
std::array<std::uint8_t, kModelCodeLength> Latin1Code(const std::string& text) {
  // Unused slots stay 0, and a 0 is where ParseDeviceInfo stops reading.
  std::array<std::uint8_t, kModelCodeLength> out{};
  std::size_t n = 0;
  for (std::size_t i = 0; i < text.size() && n < out.size();) {
    const auto c = static_cast<std::uint8_t>(text[i]);
    if (c < 0x80) {
      out[n++] = c;
      ++i;
    } else if ((c == 0xC2 || c == 0xC3) && i + 1 < text.size() &&
               (static_cast<std::uint8_t>(text[i + 1]) & 0xC0) == 0x80) {
      // The lead bytes 0xC2 and 0xC3 followed by a continuation byte cover U+0080 to U+00FF. For
      // example, 0xC3 0xA9 gives (3 << 6) | 0x29 = 0xE9.
      out[n++] = static_cast<std::uint8_t>(((c & 0x03) << 6) |
                                           (static_cast<std::uint8_t>(text[i + 1]) & 0x3F));
      i += 2;
    } else {
      // Any other lead byte, or a lone byte, becomes one '?', and its continuation bytes are
      // skipped, so a three-byte character fills only one slot.
      out[n++] = '?';
      ++i;
      while (i < text.size() && (static_cast<std::uint8_t>(text[i]) & 0xC0) == 0x80) ++i;
    }
  }
  return out;
}

}  // namespace

// Only these three bytes name a higher step. A 0, which is what a short answer gives, maps to the
// lowest step, 4. CapabilityFromRateStep undoes this, so steps 4 to 7 survive a round trip.
int RateStepFromCapability(std::uint8_t capability) {
  switch (capability) {
    case 0x10: return 5;
    case 0x20: return 6;
    case 0x40: return 7;
    default: return 4;
  }
}

std::uint8_t CapabilityFromRateStep(int step) {
  switch (step) {
    case 5: return 0x10;
    case 6: return 0x20;
    case 7: return 0x40;
    default: return 0x00;
  }
}

DeviceInfo ParseDeviceInfo(std::span<const std::uint8_t> answer) {
  DeviceInfo info;
  // A zero byte ends the code, so a code shorter than four characters is read without trailing
  // zeros.
  for (std::size_t i = kModelCodeStart; i < kModelCodeStart + kModelCodeLength; ++i) {
    const std::uint8_t b = At(answer, i);
    if (b == 0) break;
    AppendLatin1(info.model_code, b);
  }
  info.sensor_code = At(answer, 10);
  info.rate_step = RateStepFromCapability(At(answer, 11));
  info.battery_state = At(answer, 12);
  info.battery_level = At(answer, 13);
  info.connected = At(answer, 14);
  return info;
}

Notification ParseNotification(std::span<const std::uint8_t> report) {
  if (report.empty()) return std::monostate{};
  // Count is the low nibble and index the high one: byte 1 = 0x23 gives count 3, index 2.
  if (report[0] == kDpiStageReport) {
    const std::uint8_t b = At(report, 1);
    return DpiStageReport{static_cast<std::uint8_t>(b & 0x0F), static_cast<std::uint8_t>(b >> 4)};
  }
  if (report[0] == kConnectionReport) {
    ConnectionReport c;
    // Only exactly 1 counts as connected; any other value reads as disconnected.
    c.connected = At(report, 1) == 1;
    c.battery_level = At(report, 2);
    c.battery_state = At(report, 3);
    return c;
  }
  return std::monostate{};
}

// The rate code is returned raw and is not mapped to a step.
std::uint8_t ParseReportRate(std::span<const std::uint8_t> answer) { return At(answer, 4); }

DpiStages ParseDpiStages(std::span<const std::uint8_t> answer) {
  DpiStages s;
  const std::uint8_t b = At(answer, 4);
  s.count = static_cast<std::uint8_t>(b & 0x0F);
  s.index = static_cast<std::uint8_t>(b >> 4);
  for (std::size_t i = 0; i < kDpiStageCount; ++i) {
    // Each stage takes four bytes, X and then Y. Only X is read, at 5, 9, 13 and so on, because
    // BuildSetDpiStages always writes Y equal to X.
    const std::size_t at = 5 + 4 * i;
    s.codes[i] = static_cast<std::uint16_t>(At(answer, at) | (At(answer, at + 1) << 8));
  }
  return s;
}

DpiColours ParseDpiColours(std::span<const std::uint8_t> answer) {
  DpiColours c;
  // Stage i's colour sits at 4 + 3i, one byte earlier than BuildSetDpiColours writes it.
  for (std::size_t i = 0; i < kDpiStageCount; ++i) c.colours[i] = ColourAt(answer, 4 + 3 * i);
  return c;
}

LightEffect ParseLightEffect(std::span<const std::uint8_t> answer) {
  LightEffect l;
  l.mode = At(answer, 4);
  const std::uint8_t b = At(answer, 5);
  // Brightness is the high nibble and speed the low one: 0x32 gives brightness 3, speed 2.
  l.brightness = static_cast<std::uint8_t>(b >> 4);
  l.speed = static_cast<std::uint8_t>(b & 0x0F);
  // Colours are read only for the modes whose set layout carries them. Mode 2 starts at 7, after
  // the colour-count byte at 6; mode 3 starts at 6.
  if (l.mode == 2) {
    for (std::size_t j = 0; j < kLightColourCount; ++j) l.colours[j] = ColourAt(answer, 7 + 3 * j);
  } else if (l.mode == 3) {
    l.colours[0] = ColourAt(answer, 6);
  }
  return l;
}

SensorOptions ParseSensorOptions(std::span<const std::uint8_t> answer) {
  SensorOptions o;
  o.liftoff_height = At(answer, 4);
  // A flag is set only when its byte is exactly 1.
  o.sensor_flag = static_cast<std::uint8_t>((At(answer, 5) == 1 ? kSensorOptionA : 0) |
                                            (At(answer, 6) == 1 ? kSensorOptionB : 0));
  return o;
}

PowerOptions ParsePowerOptions(std::span<const std::uint8_t> answer) {
  PowerOptions o;
  o.sleep_light = At(answer, 4);
  o.move_wakeup = At(answer, 5);
  o.move_closelight = At(answer, 6);
  o.button_respondtime = At(answer, 7);
  return o;
}

VersionInfo ParseVersion(std::span<const std::uint8_t> answer) {
  return VersionInfo{At(answer, 4), At(answer, 5)};
}

std::string VersionText(const VersionInfo& version) {
  // Eight bytes hold the longest text, "FFFF", plus its terminator. High 1 and low 5 give "105";
  // high 0 and low 0x34 give "034".
  char text[8];
  std::snprintf(text, sizeof text, "%X%02X", static_cast<unsigned>(version.high),
                static_cast<unsigned>(version.low));
  return text;
}

Answer BuildDeviceInfoAnswer(const DeviceInfo& info) {
  Request r;
  // A request frame is filled by hand at request offsets and then shifted like the others. Byte 3
  // = 0x01 means packet 0 of 1.
  r.bytes[1] = kGetDeviceInfo;
  r.bytes[3] = 0x01;
  r.bytes[4] = 11;  // bytes 5 to 15 of the frame
  const auto code = Latin1Code(info.model_code);
  std::copy(code.begin(), code.end(), r.bytes.begin() + 1 + kModelCodeStart);
  r.bytes[11] = info.sensor_code;
  r.bytes[12] = CapabilityFromRateStep(info.rate_step);
  r.bytes[13] = info.battery_state;
  r.bytes[14] = info.battery_level;
  r.bytes[15] = info.connected;
  // The checksum must be taken after every byte is written, because FromRequest copies it
  // unchanged.
  PutChecksum(r.bytes);
  return FromRequest(kGetDeviceInfo, r);
}

Answer BuildReportRateAnswer(std::uint8_t rate_code) {
  return FromRequest(kGetReportRate, BuildSetReportRate(rate_code));
}

Answer BuildDpiStagesAnswer(const DpiStages& stages) {
  return FromRequest(kGetDpiStages, BuildSetDpiStages(stages));
}

Answer BuildDpiColoursAnswer(const DpiColours& colours) {
  return FromRequest(kGetDpiColours, BuildSetDpiColours(colours));
}

Answer BuildLightEffectAnswer(const LightEffect& light) {
  // The mouse reports its mode even when the set command has no layout for it.
  Request r = BuildSetLight(light);
  // For an unknown mode, BuildSetLight wrote neither byte, so both are set here and the checksum
  // is taken again. For a known mode this rewrites the same values.
  r.bytes[5] = light.mode;
  r.bytes[6] = static_cast<std::uint8_t>(((light.brightness & 0x0F) << 4) | (light.speed & 0x0F));
  PutChecksum(r.bytes);
  return FromRequest(kGetLight, r);
}

Answer BuildSensorOptionsAnswer(const SensorOptions& options) {
  return FromRequest(kGetSensorOptions, BuildSetSensorOptions(options));
}

Answer BuildPowerOptionsAnswer(const PowerOptions& options) {
  return FromRequest(kGetPowerOptions, BuildSetPowerOptions(options));
}

Answer BuildVersionAnswer(const VersionInfo& version) {
  Request r;
  r.bytes[1] = kGetVersion;
  r.bytes[3] = 0x01;
  // Length 2: high and low go to request bytes 5 and 6, which become answer bytes 4 and 5.
  r.bytes[4] = 0x02;
  r.bytes[5] = version.high;
  r.bytes[6] = version.low;
  PutChecksum(r.bytes);
  return FromRequest(kGetVersion, r);
}

Answer BuildAcknowledge(std::uint8_t command) {
  // The array is zeroed, so the status in byte 1 is 0 and no checksum is set.
  Answer a{};
  a[0] = command;
  return a;
}

Answer BuildDpiStageReport(const DpiStageReport& report) {
  Answer a{};
  a[0] = kDpiStageReport;
  // The nibble masks keep only the low four bits of index and count.
  a[1] = static_cast<std::uint8_t>(((report.index & 0x0F) << 4) | (report.count & 0x0F));
  return a;
}

Answer BuildConnectionReport(const ConnectionReport& report) {
  Answer a{};
  a[0] = kConnectionReport;
  // Written as 1 because ParseNotification tests for exactly 1.
  a[1] = report.connected ? 1 : 0;
  a[2] = report.battery_level;
  a[3] = report.battery_state;
  return a;
}

}  // namespace qv::protocol
