#pragma once
// The mouse's side of the firmware transfer over report id 5: a start report, data reports
// of up to three 16-byte blocks each checked with CRC-16/MODBUS, and an end report. The
// image is accepted at the end only if every block arrived in order with a good checksum
// and the image is one for this model.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qv::sim {

inline constexpr std::uint8_t kUpgradeReportId = 0x05;
inline constexpr std::size_t kUpgradeReportBytes = 64;
inline constexpr std::size_t kFirmwareBlockBytes = 16;

// Reflected polynomial 0xA001, initial value 0xFFFF, no final XOR.
std::uint16_t Crc16Modbus(std::span<const std::uint8_t> bytes);

// The images this mouse takes start with "QVFW", the four-character model code and the new
// release number (low byte first); the rest is the code itself.
inline constexpr std::string_view kImageMagic = "QVFW";
inline constexpr std::size_t kImageHeaderBytes = 10;
std::vector<std::uint8_t> MakeFirmwareImage(std::string_view model_code, std::uint16_t version,
                                            std::size_t size);
struct ImageHeader {
  std::string model_code;
  std::uint16_t version = 0;
};
std::optional<ImageHeader> ReadImageHeader(std::span<const std::uint8_t> image);

enum class FlashResult {
  kNone,      // no transfer has ended yet
  kAccepted,  // the new image is in place
  kRejected,  // a bad block, a gap, no start, or an image for another model
};

class FirmwareReceiver {
 public:
  explicit FirmwareReceiver(std::string model_code);

  // One report as written (report id first). The result is kNone except for an end report,
  // which gives the verdict on the transfer; `version` is then the image's release number.
  FlashResult Feed(std::span<const std::uint8_t> report, std::uint16_t& version);

  bool Receiving() const { return state_ == State::kReceiving; }
  std::size_t BlocksReceived() const { return blocks_; }
  // The image as received, 0xFF fill of the last block included.
  const std::vector<std::uint8_t>& Image() const { return image_; }

 private:
  enum class State { kIdle, kReceiving, kFailed };
  bool TakeBlock(std::span<const std::uint8_t> block);

  std::string model_code_;
  State state_ = State::kIdle;
  std::size_t blocks_ = 0;
  std::vector<std::uint8_t> image_;
};

}  // namespace qv::sim
