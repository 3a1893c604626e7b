/*
 * Plays the mouse's side of a firmware upload. Feed parses each report, TakeBlock checks and
 * appends 16-byte blocks, and ReadImageHeader judges the collected image when the end report
 * arrives. A start report moves the state to receiving. Any bad or unexpected report during
 * receiving moves it to failed, and the end report returns it to idle. A failed transfer shows up
 * only as a rejection from the end report.
 */
#include "sim/firmware_receiver.h"

#include <algorithm>
#include <utility>

namespace qv::sim {
namespace {

constexpr std::size_t kBlockBytes = 20;  // index (2), data (16), checksum (2)
constexpr std::size_t kMaxBlocks = 0x10000;  // the index is 16 bits

std::uint16_t Le16(std::span<const std::uint8_t> b, std::size_t at) {
  // Little-endian: the bytes 0x34, 0x12 give 0x1234.
  return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}

}  // namespace

std::uint16_t Crc16Modbus(std::span<const std::uint8_t> bytes) {
  std::uint16_t crc = 0xFFFF;
  for (std::uint8_t b : bytes) {
    crc = static_cast<std::uint16_t>(crc ^ b);
    for (int bit = 0; bit < 8; ++bit)
      crc = (crc & 1) != 0 ? static_cast<std::uint16_t>((crc >> 1) ^ 0xA001)
                           : static_cast<std::uint16_t>(crc >> 1);
  }
  return crc;
}

std::vector<std::uint8_t> MakeFirmwareImage(std::string_view model_code, std::uint16_t version,
                                            std::size_t size) {
  // A size below the 10-byte header is raised to it, so the header always fits.
  std::vector<std::uint8_t> image(std::max(size, kImageHeaderBytes));
  std::copy(kImageMagic.begin(), kImageMagic.end(), image.begin());
  for (std::size_t i = 0; i < 4; ++i)
    image[4 + i] = i < model_code.size() ? static_cast<std::uint8_t>(model_code[i]) : 0;
  image[8] = static_cast<std::uint8_t>(version & 0xFF);
  image[9] = static_cast<std::uint8_t>(version >> 8);
  // Some recognisable code after the header, never a run of the 0xFF fill.
  for (std::size_t i = kImageHeaderBytes; i < image.size(); ++i)
    image[i] = static_cast<std::uint8_t>((i * 7 + 3) % 251);
  return image;
}

std::optional<ImageHeader> ReadImageHeader(std::span<const std::uint8_t> image) {
  if (image.size() < kImageHeaderBytes ||
      !std::equal(kImageMagic.begin(), kImageMagic.end(), image.begin()))
    return std::nullopt;
  ImageHeader h;
  // Reads at most four characters and stops at the first zero byte, so a code "AB" padded with
  // zeros comes back as "AB".
  for (std::size_t i = 4; i < 8 && image[i] != 0; ++i) h.model_code += static_cast<char>(image[i]);
  h.version = Le16(image, 8);
  return h;
}

FirmwareReceiver::FirmwareReceiver(std::string model_code) : model_code_(std::move(model_code)) {}

bool FirmwareReceiver::TakeBlock(std::span<const std::uint8_t> block) {
  // Each block carries its own index, which must equal the number of blocks taken so far (0, then
  // 1, and so on); a repeated or skipped block fails.
  if (Le16(block, 0) != blocks_ || blocks_ >= kMaxBlocks) return false;
  // The checksum covers the two index bytes and the 16 data bytes.
  if (Crc16Modbus(block.first(18)) != Le16(block, 18)) return false;
  image_.insert(image_.end(), block.begin() + 2, block.begin() + 18);
  ++blocks_;
  return true;
}

FlashResult FirmwareReceiver::Feed(std::span<const std::uint8_t> report, std::uint16_t& version) {
  if (report.size() < 5 || report[0] != kUpgradeReportId || report[1] != 0x02) {
    if (state_ == State::kReceiving) state_ = State::kFailed;
    return FlashResult::kNone;
  }
  const std::uint8_t kind = report[2];
  if (kind == 0x02 && report[4] == 0x01) {  // start: a new transfer replaces any other
    state_ = State::kReceiving;
    blocks_ = 0;
    image_.clear();
    return FlashResult::kNone;
  }
  if (kind == 0x06 && report[4] == 0x02) {  // end
    const bool complete = state_ == State::kReceiving && blocks_ > 0;
    state_ = State::kIdle;
    const std::optional<ImageHeader> header = ReadImageHeader(image_);
    if (!complete || !header || header->model_code != model_code_) return FlashResult::kRejected;
    version = header->version;
    return FlashResult::kAccepted;
  }
  if (kind == 20 || kind == 40 || kind == 60) {
    if (state_ != State::kReceiving) {
      state_ = State::kFailed;  // data without a start
      return FlashResult::kNone;
    }
    // The kind byte is the payload length: 20, 40 or 60 bytes make one, two or three blocks. A
    // kind of 60 therefore needs at least 4 + 60 = 64 report bytes.
    const std::size_t count = kind / kBlockBytes;
    if (report.size() < 4 + count * kBlockBytes) {
      state_ = State::kFailed;
      return FlashResult::kNone;
    }
    for (std::size_t b = 0; b < count; ++b) {
      // Blocks taken before a bad one stay in image_; the failed state makes the end report reject
      // the whole transfer.
      if (!TakeBlock(report.subspan(4 + b * kBlockBytes, kBlockBytes))) {
        state_ = State::kFailed;
        break;
      }
    }
    return FlashResult::kNone;
  }
  if (state_ == State::kReceiving) state_ = State::kFailed;
  return FlashResult::kNone;
}

}  // namespace qv::sim
