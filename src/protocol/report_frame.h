#pragma once
// The frame every exchange with the mouse uses. Requests start with the report id byte;
// answers and unsolicited reports arrive without it, so a field at request byte n + 1
// comes back at answer byte n.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace qv::protocol {

inline constexpr std::size_t kShortReport = 33;  // get commands, 0x03, 0x08, 0x09, 0x0E, 0x0F
inline constexpr std::size_t kLongReport = 65;   // 0x02, 0x04, 0x05, 0x06, 0x07
inline constexpr std::size_t kDataStart = 5;
inline constexpr std::size_t kDataBytes = 27;
inline constexpr std::size_t kChecksumByte = 32;

inline constexpr std::uint8_t kConnectionReport = 0xC0;
inline constexpr std::uint8_t kDpiStageReport = 0xC2;

using Frame = std::array<std::uint8_t, kLongReport>;

// Low 8 bits of the sum of request bytes 5 to 31.
inline std::uint8_t Checksum(std::span<const std::uint8_t> request) {
  unsigned sum = 0;
  for (std::size_t i = kDataStart; i < kDataStart + kDataBytes && i < request.size(); ++i)
    sum += request[i];
  return static_cast<std::uint8_t>(sum & 0xFF);
}

inline void PutChecksum(std::span<std::uint8_t> request) {
  if (request.size() > kChecksumByte) request[kChecksumByte] = Checksum(request);
}

// An unsolicited report is never the answer to a command.
inline bool IsUnsolicited(std::span<const std::uint8_t> report) {
  return !report.empty() && (report[0] == kConnectionReport || report[0] == kDpiStageReport);
}

}  // namespace qv::protocol
