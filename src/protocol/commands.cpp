/*
 * Builds the request frames sent to the mouse. Each single-packet set command starts from
 * SetHeader, writes its data from byte 5 and ends in Finish, which stores the checksum, so every
 * byte must be in place before Finish runs. A macro is split over several packets, numbered in
 * byte 3. The last three functions read frames back: they drop the report id, decode the packet
 * header and test the checksum, and each one accepts short input.
 */
#include "protocol/commands.h"

#include <algorithm>

namespace qv::protocol {
namespace {

std::uint8_t Low(unsigned value) { return static_cast<std::uint8_t>(value & 0xFFu); }

// Two 4-bit values in one byte, high one first: Nibbles(2, 5) = 0x25. Bits above the fourth are
// dropped.
std::uint8_t Nibbles(unsigned high, unsigned low) {
  return static_cast<std::uint8_t>(((high & 0x0Fu) << 4) | (low & 0x0Fu));
}

// Header of a single-packet set command; the data follows from byte 5.
Request SetHeader(std::uint8_t command, std::uint8_t length_byte, std::size_t send_length) {
  // Byte 3 = 0x01 means packet index 0 in the high nibble and count 1 in the low, as
  // ReadPacketHeader reads it.
  Request r;
  // send_length sets how many bytes are actually sent (kLongReport or kShortReport), apart from
  // the length byte.
  r.length = send_length;
  r.bytes[1] = command;
  r.bytes[2] = 0x00;
  r.bytes[3] = 0x01;
  r.bytes[4] = length_byte;
  return r;
}

void PutColour(Frame& f, std::size_t at, std::uint32_t colour) {
  // Little-endian, three bytes: 0x112233 becomes 0x33 0x22 0x11, and the top byte is dropped.
  f[at] = Low(colour);
  f[at + 1] = Low(colour >> 8);
  f[at + 2] = Low(colour >> 16);
}

Request Finish(Request r) {
  // Any write into the frame after this leaves a stale checksum, which is why
  // BuildLightEffectAnswer takes the checksum again.
  PutChecksum(r.bytes);
  return r;
}

}  // namespace

Request BuildSetReportRate(std::uint8_t rate_code) {
  Request r = SetHeader(kSetReportRate, 0x01, kLongReport);
  r.bytes[5] = rate_code;
  return Finish(r);
}

Request BuildSetDpiStages(const DpiStages& stages) {
  // The length byte is fixed at 0x25 although 25 data bytes follow; the mouse expects it.
  Request r = SetHeader(kSetDpiStages, 0x25, kShortReport);
  // Index goes in the high nibble and count in the low one.
  r.bytes[5] = Nibbles(stages.index, stages.count);
  for (std::size_t i = 0; i < kDpiStageCount; ++i) {
    const std::uint16_t code = stages.codes[i];
    const std::size_t at = 6 + 4 * i;
    r.bytes[at] = Low(code);          // X
    r.bytes[at + 1] = Low(code >> 8u);
    r.bytes[at + 2] = Low(code);      // Y, always the same as X
    r.bytes[at + 3] = Low(code >> 8u);
  }
  return Finish(r);
}

Request BuildSetDpiColours(const DpiColours& colours) {
  Request r = SetHeader(kSetDpiColours, 0x12, kLongReport);
  // Stage i's colour goes to bytes 5 + 3i.
  for (std::size_t i = 0; i < kDpiStageCount; ++i) PutColour(r.bytes, 5 + 3 * i, colours.colours[i]);
  return Finish(r);
}

Request BuildSetLight(const LightEffect& light) {
  Request r = SetHeader(kSetLight, 0x00, kLongReport);
  const std::uint8_t brightness_speed = Nibbles(light.brightness, light.speed);
  // The length byte in byte 4 counts the mode byte, the brightness/speed byte and the mode's extra
  // bytes. It is 2 for modes 0, 4 and 5; 3 for mode 1, with byte 7 zero; 5 for mode 3's single
  // colour; and 0x18 = 24 for mode 2's count byte plus its colours.
  switch (light.mode) {
    case 0:
    case 4:
    case 5:
      r.bytes[4] = 0x02;
      break;
    case 1:
      r.bytes[4] = 0x03;
      r.bytes[7] = 0x00;
      break;
    case 2:
      r.bytes[4] = 0x18;
      r.bytes[7] = static_cast<std::uint8_t>(kLightColourCount);
      for (std::size_t j = 0; j < kLightColourCount; ++j)
        PutColour(r.bytes, 8 + 3 * j, light.colours[j]);
      break;
    case 3:
      r.bytes[4] = 0x05;
      PutColour(r.bytes, 7, light.colours[0]);
      break;
    default:
      return Finish(r);  // unknown mode: header only
  }
  r.bytes[5] = light.mode;
  r.bytes[6] = brightness_speed;
  return Finish(r);
}

Request BuildSetSensorOptions(const SensorOptions& options) {
  Request r = SetHeader(kSetSensorOptions, 0x05, kLongReport);
  r.bytes[5] = options.liftoff_height;
  // Each flag bit becomes a byte of its own, 1 or 0.
  r.bytes[6] = (options.sensor_flag & kSensorOptionA) != 0 ? 1 : 0;
  r.bytes[7] = (options.sensor_flag & kSensorOptionB) != 0 ? 1 : 0;
  return Finish(r);  // bytes 8 and 9 stay 0
}

Request BuildSetPowerOptions(const PowerOptions& options) {
  Request r = SetHeader(kSetPowerOptions, 0x04, kLongReport);
  r.bytes[5] = options.sleep_light;
  r.bytes[6] = options.move_wakeup;
  r.bytes[7] = options.move_closelight;
  r.bytes[8] = options.button_respondtime;
  return Finish(r);
}

Request BuildSetKeyTable(const KeyTable& table) {
  // Only entries 0 to 8 fit between byte 5 and the checksum; copying the whole table into
  // the frame would overwrite the checksum and run past the end of the buffer.
  Request r = SetHeader(kSetKeyTable, 0x0F, kShortReport);
  // Entry k starts at byte 5 + 3k, so entry 8 starts at byte 29.
  for (std::size_t k = 0; k < kKeyEntriesSent; ++k)
    std::copy(table[k].begin(), table[k].end(), r.bytes.begin() + static_cast<std::ptrdiff_t>(5 + 3 * k));
  return Finish(r);
}

Request BuildLightControl() {
  // This uses the same command as BuildLightReset; the two differ only in the length byte and the
  // data byte.
  Request r = SetHeader(kSetLightControl, 0x01, kShortReport);
  r.bytes[5] = 0x01;
  return Finish(r);
}

Request BuildLightReset() {
  Request r = SetHeader(kSetLightControl, 0x04, kShortReport);
  r.bytes[5] = 0x42;
  return Finish(r);  // bytes 6 to 8 stay 0
}

Request BuildFactoryReset() {
  Request r = SetHeader(kSetFactoryReset, 0x01, kShortReport);
  r.bytes[5] = 0xFF;
  return Finish(r);
}

std::vector<std::uint8_t> BuildMacroBlock(std::uint8_t key_code,
                                          std::span<const MacroEvent> events) {
  std::vector<std::uint8_t> block;
  // One key byte, then four bytes for each event.
  block.reserve(1 + 4 * events.size());
  block.push_back(key_code);
  for (const MacroEvent& e : events) {
    // A delay of 0 is sent as 1. The delay goes low byte first, so 300 ms is sent as 0x2C 0x01.
    const unsigned delay = std::max<unsigned>(e.delay_ms, 1u);
    block.push_back(e.kind);
    block.push_back(Low(delay));
    block.push_back(Low(delay >> 8));
    block.push_back(e.code);
  }
  return block;
}

std::vector<Request> BuildSetMacro(std::span<const std::uint8_t> block) {
  std::vector<Request> packets;
  // An empty block or one larger than kMaxMacroBlock gives an empty vector.
  if (block.empty() || block.size() > kMaxMacroBlock) return packets;
  // The packet count is rounded up: a block of kDataBytes + 1 bytes needs two packets.
  const std::size_t n = (block.size() + kDataBytes - 1) / kDataBytes;
  packets.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t begin = i * kDataBytes;
    const std::size_t size = std::min(kDataBytes, block.size() - begin);
    Request r;
    r.length = kShortReport;
    r.bytes[1] = kSetMacro;
    // Packet index in the high nibble and total in the low one. For that two-packet block, byte 3
    // is 0x02 and then 0x12, and byte 4 is kDataBytes and then 1.
    r.bytes[3] = Nibbles(static_cast<unsigned>(i), static_cast<unsigned>(n));
    r.bytes[4] = static_cast<std::uint8_t>(size);
    std::copy_n(block.begin() + static_cast<std::ptrdiff_t>(begin), size,
                r.bytes.begin() + static_cast<std::ptrdiff_t>(kDataStart));
    packets.push_back(Finish(r));
  }
  return packets;
}

Request BuildGet(std::uint8_t command) {
  Request r;
  // A get request carries only its command and the checksum.
  r.length = kShortReport;
  r.bytes[1] = command;
  return Finish(r);
}

std::span<const std::uint8_t> RequestAsAnswer(std::span<const std::uint8_t> request) {
  // Dropping the report id byte lets a request be read at the answer parsers' offsets.
  return request.empty() ? request : request.subspan(1);
}

PacketHeader ReadPacketHeader(std::span<const std::uint8_t> request) {
  PacketHeader h;
  // Missing bytes read as 0 here too.
  const std::uint8_t packet = request.size() > 3 ? request[3] : 0;
  h.index = static_cast<std::uint8_t>(packet >> 4);
  h.count = static_cast<std::uint8_t>(packet & 0x0F);
  h.length = request.size() > 4 ? request[4] : 0;
  return h;
}

bool HasValidChecksum(std::span<const std::uint8_t> request) {
  // A frame too short to hold the checksum byte fails before any of its bytes is read.
  return request.size() > kChecksumByte && request[kChecksumByte] == Checksum(request);
}

}  // namespace qv::protocol
