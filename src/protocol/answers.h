#pragma once
// What the mouse sends back: answers to get commands and unsolicited reports, with no report
// id byte, so a field at request byte n + 1 of a set command sits at answer byte n.
//
// Parsers take whatever a read returned: any length, truncated, empty or garbage. They never
// read past the end; a byte that is missing reads as 0. Every field is chosen so that 0 is
// the harmless reading (not connected, no battery information, no model code, lowest rate
// step), so a short answer cannot pass for a better state than the mouse reported.
//
// The builders produce the same answers from the same structs, for the virtual mouse: byte 0
// the command, byte 1 the status 0, bytes 2 and 3 packet and length as in the matching set
// request, the data from byte 4, and the checksum of bytes 4 to 30 in byte 31.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <variant>

#include "protocol/commands.h"

namespace qv::protocol {

// An input report as the mouse sends it: the 65-byte frame less its report id.
inline constexpr std::size_t kAnswerBytes = kLongReport - 1;
using Answer = std::array<std::uint8_t, kAnswerBytes>;

// Device information (0x10).
struct DeviceInfo {
  // Bytes 4 to 7, one character each (Latin-1, held as UTF-8). It ends at the first zero
  // byte, so a mouse that reports nothing there has an empty code and matches no model.
  std::string model_code;
  std::uint8_t sensor_code = 0;   // byte 10
  int rate_step = 4;              // from byte 11: highest report-rate step offered
  std::uint8_t battery_state = 0; // byte 12
  std::uint8_t battery_level = 0; // byte 13
  std::uint8_t connected = 0;     // byte 14: non-zero = the mouse is connected and answers
  bool operator==(const DeviceInfo&) const = default;
};

// Report-rate capability byte → highest step: 0x10 → 5, 0x20 → 6, 0x40 → 7, other → 4.
int RateStepFromCapability(std::uint8_t capability);
// The inverse, for answers: 5 → 0x10, 6 → 0x20, 7 → 0x40, other → 0x00.
std::uint8_t CapabilityFromRateStep(int step);

// Unsolicited 0xC2: the DPI button was pressed on the mouse.
struct DpiStageReport {
  std::uint8_t count = 0;  // byte 1 low nibble, 1 to 6
  std::uint8_t index = 0;  // byte 1 high nibble, from 0
  bool operator==(const DpiStageReport&) const = default;
};

// Unsolicited 0xC0: the mouse behind the receiver came or went.
struct ConnectionReport {
  bool connected = false;          // byte 1 == 1
  std::uint8_t battery_level = 0;  // byte 2; 0 = this report has no battery information
  std::uint8_t battery_state = 0;  // byte 3
  bool HasBattery() const { return battery_level != 0; }
  bool operator==(const ConnectionReport&) const = default;
};

// None when byte 0 is neither 0xC0 nor 0xC2 (including an empty read).
using Notification = std::variant<std::monostate, DpiStageReport, ConnectionReport>;

// Version of the wireless link (0x20): answer bytes 4 and 5.
struct VersionInfo {
  std::uint8_t high = 0;
  std::uint8_t low = 0;
  bool operator==(const VersionInfo&) const = default;
};

// Parsers.
DeviceInfo ParseDeviceInfo(std::span<const std::uint8_t> answer);
Notification ParseNotification(std::span<const std::uint8_t> report);
std::uint8_t ParseReportRate(std::span<const std::uint8_t> answer);       // 0x12
DpiStages ParseDpiStages(std::span<const std::uint8_t> answer);           // 0x13 (X codes)
DpiColours ParseDpiColours(std::span<const std::uint8_t> answer);         // 0x14
// 0x15: mode and brightness/speed; colours where the mode's layout has them (mode 2: seven,
// mode 3: the first), otherwise 0.
LightEffect ParseLightEffect(std::span<const std::uint8_t> answer);
SensorOptions ParseSensorOptions(std::span<const std::uint8_t> answer);   // 0x16
PowerOptions ParsePowerOptions(std::span<const std::uint8_t> answer);     // 0x17
VersionInfo ParseVersion(std::span<const std::uint8_t> answer);           // 0x20
// "%X%02X": the high byte with as many hex digits as it needs, the low byte with two.
std::string VersionText(const VersionInfo& version);

// Answers and unsolicited reports as the mouse sends them.
Answer BuildDeviceInfoAnswer(const DeviceInfo& info);
Answer BuildReportRateAnswer(std::uint8_t rate_code);
Answer BuildDpiStagesAnswer(const DpiStages& stages);
Answer BuildDpiColoursAnswer(const DpiColours& colours);
Answer BuildLightEffectAnswer(const LightEffect& light);
Answer BuildSensorOptionsAnswer(const SensorOptions& options);
Answer BuildPowerOptionsAnswer(const PowerOptions& options);
Answer BuildVersionAnswer(const VersionInfo& version);
// The status-only answer a set command gets: its command in byte 0, status 0 in byte 1.
Answer BuildAcknowledge(std::uint8_t command);
Answer BuildDpiStageReport(const DpiStageReport& report);
Answer BuildConnectionReport(const ConnectionReport& report);

}  // namespace qv::protocol
