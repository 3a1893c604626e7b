#pragma once
// Writing a firmware image into the mouse over its upgrade interface: a start report, data
// reports of up to three numbered 16-byte blocks with a CRC-16/MODBUS each, and an end report
// that commits the image. The end report goes out only after every data report was taken, so
// a broken transfer never commits a partial image; the mouse then waits for a new start.

#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "device/device_manager.h"

namespace qv::update {

using UpgradeReport = std::array<std::uint8_t, DeviceManager::kUpgradeReport>;

inline constexpr std::size_t kBlockBytes = 16;
inline constexpr std::size_t kBlocksPerReport = 3;
// Block indices are 16-bit: at most 65536 blocks of 16 bytes.
inline constexpr std::size_t kMaxImageBytes = std::size_t{1} << 20;

std::uint16_t Crc16Modbus(std::span<const std::uint8_t> bytes);
UpgradeReport StartReport();
UpgradeReport EndReport();
// The data reports of an image, in order; the last block padded with 0xFF.
std::vector<UpgradeReport> DataReports(std::span<const std::uint8_t> image);

enum class FlashOutcome {
  kDone,
  kEmptyImage,
  kImageTooLarge,
  kNoDevice,
  kNotCable,     // the mouse is on its receiver: only a cabled mouse is flashed
  kNoInterface,  // no upgrade interface on that USB device
  kStartFailed,  // nothing was written
  kDataFailed,   // stopped part-way; no end report, the old firmware stays
  kEndFailed,
  kCancelled,
};
const char* FlashOutcomeText(FlashOutcome outcome);

struct FlashOptions {
  // Pause after the first two data reports, while the boot loader erases.
  std::chrono::milliseconds erase_pause{10};
  // Percent 10..100 after each full data report.
  std::function<void(int)> progress;
  const std::atomic<bool>* cancel = nullptr;
};

// Checks the image, opens the upgrade interface of the current cabled mouse and transfers.
// Runs on the device worker (or the command line's own thread).
FlashOutcome FlashImage(DeviceManager& manager, std::span<const std::uint8_t> image,
                        const FlashOptions& options = {});

}  // namespace qv::update
