#pragma once
// The frame every exchange with the mouse uses. Requests start with the report id byte;
// answers and unsolicited reports arrive without it, so a field at request byte n + 1
// comes back at answer byte n.

#include <array>
#include <chrono>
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

// Byte 1 of an answer is its status; 0 means the mouse took the command. A connection report
// "C0 00 ..." (mouse gone) also has a zero there, so unsolicited reports are excluded: taking
// one for the answer would lose the disconnection and store its bytes as settings. A read
// too short to hold byte 1 is no answer either.
inline bool IsAnswer(std::span<const std::uint8_t> report) {
  return report.size() > 1 && report[1] == 0x00 && !IsUnsolicited(report);
}

// Waiting for an answer: up to 50 reads of 30 ms each, about 1.5 s for a command that fails.
inline constexpr int kAnswerReads = 50;
inline constexpr std::chrono::milliseconds kAnswerReadTimeout{30};
// The device-information command is the only one retried: once after 500 ms while scanning,
// and in the read-back a third time after a 1000 ms pause.
inline constexpr std::chrono::milliseconds kInfoRetryDelay{500};
inline constexpr std::chrono::milliseconds kReadBackRetryPause{1000};

}  // namespace qv::protocol
