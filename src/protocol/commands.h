#pragma once
// Requests to the mouse: one builder per command. Each takes plain values (the caller has
// already read and converted the stored settings) and returns the zero-filled 65-byte frame
// with bytes 0 to 4, the data and the checksum set, and the number of bytes to send.
//
// The settings groups below are shared with the answer side (answers.h): a set command and
// the matching get command carry the same fields, one byte earlier in the answer.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "protocol/report_frame.h"

namespace qv::protocol {

// Set commands.
inline constexpr std::uint8_t kSetReportRate = 0x02;
inline constexpr std::uint8_t kSetDpiStages = 0x03;
inline constexpr std::uint8_t kSetDpiColours = 0x04;
inline constexpr std::uint8_t kSetLight = 0x05;
inline constexpr std::uint8_t kSetSensorOptions = 0x06;
inline constexpr std::uint8_t kSetPowerOptions = 0x07;
inline constexpr std::uint8_t kSetMacro = 0x08;
inline constexpr std::uint8_t kSetKeyTable = 0x09;
inline constexpr std::uint8_t kSetLightControl = 0x0E;
inline constexpr std::uint8_t kSetFactoryReset = 0x0F;
// Get commands (0x10 and above).
inline constexpr std::uint8_t kGetDeviceInfo = 0x10;
inline constexpr std::uint8_t kGetPrepare = 0x11;  // sent before a read-back; answer unused
inline constexpr std::uint8_t kGetReportRate = 0x12;
inline constexpr std::uint8_t kGetDpiStages = 0x13;
inline constexpr std::uint8_t kGetDpiColours = 0x14;
inline constexpr std::uint8_t kGetLight = 0x15;
inline constexpr std::uint8_t kGetSensorOptions = 0x16;
inline constexpr std::uint8_t kGetPowerOptions = 0x17;
inline constexpr std::uint8_t kGetVersion = 0x20;

inline constexpr std::size_t kDpiStageCount = 6;
inline constexpr std::size_t kLightColourCount = 7;
// The packet byte has four bits for the count, so a macro block spans at most 15 packets.
inline constexpr std::size_t kMaxMacroPackets = 15;
inline constexpr std::size_t kMaxMacroBlock = kMaxMacroPackets * kDataBytes;  // 405 bytes

// Sensor option bits of the stored `sensor_flag`; only these two travel in 0x06.
inline constexpr std::uint8_t kSensorOptionA = 0x08;
inline constexpr std::uint8_t kSensorOptionB = 0x04;

struct Request {
  Frame bytes{};
  std::size_t length = kShortReport;  // bytes to send: 33 or 65

  std::span<std::uint8_t> Sent() { return {bytes.data(), length}; }
  std::span<const std::uint8_t> Sent() const { return {bytes.data(), length}; }
};

// 0x03 / 0x13. Count and index share one byte as (index << 4) | count, so each keeps only
// its low 4 bits. All six codes are sent whatever the count says.
struct DpiStages {
  std::uint8_t count = 0;  // 1 to 6
  std::uint8_t index = 0;  // current stage, from 0
  std::array<std::uint16_t, kDpiStageCount> codes{};  // device codes (DpiScale), not DPI
  bool operator==(const DpiStages&) const = default;
};

// 0x04 / 0x14. Colours as R + 256·G + 65536·B; the top byte is not sent.
struct DpiColours {
  std::array<std::uint32_t, kDpiStageCount> colours{};
  bool operator==(const DpiColours&) const = default;
};

// 0x05 / 0x15. Brightness and speed share one byte as (brightness << 4) | speed, each cut to
// its low 4 bits. Mode 2 sends all seven colours, mode 3 only the first.
struct LightEffect {
  std::uint8_t mode = 0;
  std::uint8_t brightness = 0;
  std::uint8_t speed = 0;
  std::array<std::uint32_t, kLightColourCount> colours{};
  bool operator==(const LightEffect&) const = default;
};

// 0x06 / 0x16. Only bits kSensorOptionA and kSensorOptionB of sensor_flag are carried.
struct SensorOptions {
  std::uint8_t liftoff_height = 0;
  std::uint8_t sensor_flag = 0;
  bool operator==(const SensorOptions&) const = default;
};

// 0x07 / 0x17.
struct PowerOptions {
  std::uint8_t sleep_light = 0;
  std::uint8_t move_wakeup = 0;
  std::uint8_t move_closelight = 0;
  std::uint8_t button_respondtime = 0;
  bool operator==(const PowerOptions&) const = default;
};

// One button's entry of the key function table: kind byte, then two value bytes.
using KeyEntry = std::array<std::uint8_t, 3>;
// Room for key codes 0 to 20.
inline constexpr std::size_t kKeyTableEntries = 21;
using KeyTable = std::array<KeyEntry, kKeyTableEntries>;
// The 33-byte report has room for the entries of key codes 0 to 8 only.
inline constexpr std::size_t kKeyEntriesSent = kDataBytes / 3;

// One macro event as the mouse stores it (four bytes: kind, delay low, delay high, code).
inline constexpr std::uint8_t kMacroKeyDown = 0x30;
inline constexpr std::uint8_t kMacroKeyUp = 0xB0;
inline constexpr std::uint8_t kMacroModifierDown = 0x20;
inline constexpr std::uint8_t kMacroModifierUp = 0xA0;
inline constexpr std::uint8_t kMacroButtonDown = 0x10;
inline constexpr std::uint8_t kMacroButtonUp = 0x90;
struct MacroEvent {
  std::uint8_t kind = 0;
  std::uint16_t delay_ms = 1;  // after this event; the mouse needs at least 1
  std::uint8_t code = 0;       // HID usage, modifier bit or button value by kind
};

// Packet byte and length byte of a request, as the mouse reads them.
struct PacketHeader {
  std::uint8_t index = 0;   // byte 3 high nibble
  std::uint8_t count = 0;   // byte 3 low nibble
  std::uint8_t length = 0;  // byte 4
};

// Set commands.
Request BuildSetReportRate(std::uint8_t rate_code);
Request BuildSetDpiStages(const DpiStages& stages);
Request BuildSetDpiColours(const DpiColours& colours);
// Modes 0 to 5; any other mode number sends the header only, with length 0.
Request BuildSetLight(const LightEffect& light);
Request BuildSetSensorOptions(const SensorOptions& options);
Request BuildSetPowerOptions(const PowerOptions& options);
// The entries of key codes 0 to 8 (the rest do not fit the report); length byte 0x0F.
Request BuildSetKeyTable(const KeyTable& table);
// 0x0E 01 01: the mouse changes its light state by itself.
Request BuildLightControl();
// 0x0E 04 42 00 00 00: the light reset that follows a factory reset.
Request BuildLightReset();
// 0x0F 01 FF.
Request BuildFactoryReset();

// The macro data block: the button's key code, then four bytes per event (delays below 1
// are sent as 1). Its length is 4·events + 1.
std::vector<std::uint8_t> BuildMacroBlock(std::uint8_t key_code, std::span<const MacroEvent> events);
// The block in packets of 27 data bytes: packet i of n has byte 3 = (i << 4) | n and byte 4 =
// 27, the last one the remainder (so a block of up to 27 bytes is one report with byte 3 =
// 0x01 and byte 4 = its length). Every packet is sent with 33 bytes. Empty when the block is
// empty or longer than kMaxMacroBlock, whose packet count would not fit its four bits.
std::vector<Request> BuildSetMacro(std::span<const std::uint8_t> block);

// Any get command: bytes 2 to 4 zero, sent with 33 bytes.
Request BuildGet(std::uint8_t command);

// Reading requests (the device side): the request without its report id byte has the
// layout of an answer, so the answer parsers decode set requests too.
std::span<const std::uint8_t> RequestAsAnswer(std::span<const std::uint8_t> request);
PacketHeader ReadPacketHeader(std::span<const std::uint8_t> request);
// Whether byte 32 holds the checksum of bytes 5 to 31 (false when the request is shorter).
bool HasValidChecksum(std::span<const std::uint8_t> request);

}  // namespace qv::protocol
