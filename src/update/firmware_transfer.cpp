/*
 * Turns a firmware image into fixed-size reports and writes them to the mouse through
 * DeviceManager's upgrade interface. A transfer is a start report, then data reports that each
 * carry several checksummed blocks of the image, then an end report. Every report starts with
 * kReportId and is padded with 0xFF. FlashImage checks the image, opens the interface, sends the
 * reports in that order, stops at the first failure or cancel, and closes the interface on every
 * return after opening it. FlashOutcomeText gives the user message for each outcome.
 */
#include "update/firmware_transfer.h"

#include <algorithm>
#include <thread>

namespace qv::update {
namespace {

constexpr std::uint8_t kReportId = 0x05;
constexpr std::size_t kBlockSize = 20;  // index, 16 bytes, checksum

UpgradeReport Filled() {
  UpgradeReport r;
  r.fill(0xFF);
  r[0] = kReportId;
  return r;
}

}  // namespace

// Standard CRC-16/MODBUS: the register starts at 0xFFFF and bits are taken low first with the
// reflected polynomial 0xA001. The result is stored low byte first.
std::uint16_t Crc16Modbus(std::span<const std::uint8_t> bytes) {
  std::uint16_t crc = 0xFFFF;
  for (const std::uint8_t b : bytes) {
    crc ^= b;
    for (int i = 0; i < 8; ++i)
      crc = (crc & 1) != 0 ? static_cast<std::uint16_t>((crc >> 1) ^ 0xA001)
                           : static_cast<std::uint16_t>(crc >> 1);
  }
  return crc;
}

UpgradeReport StartReport() {
  UpgradeReport r = Filled();
  r[1] = 0x02;
  r[2] = 0x02;
  r[3] = 0x00;
  r[4] = 0x01;
  return r;
}

UpgradeReport EndReport() {
  UpgradeReport r = Filled();
  r[1] = 0x02;
  r[2] = 0x06;
  r[3] = 0x00;
  r[4] = 0x02;
  return r;
}

std::vector<UpgradeReport> DataReports(std::span<const std::uint8_t> image) {
  std::vector<UpgradeReport> reports;
  // Rounds up, so an image of 2 * kBlockBytes + 1 bytes gives 3 blocks, and the last block carries
  // a single byte.
  const std::size_t blocks = (image.size() + kBlockBytes - 1) / kBlockBytes;
  for (std::size_t first = 0; first < blocks; first += kBlocksPerReport) {
    const std::size_t count = std::min(kBlocksPerReport, blocks - first);
    UpgradeReport r = Filled();
    r[1] = 0x02;
    // The length byte counts only the blocks present; for example, 3 blocks give 60.
    r[2] = static_cast<std::uint8_t>(kBlockSize * count);
    r[3] = 0x00;
    for (std::size_t k = 0; k < count; ++k) {
      const std::size_t index = first + k;
      std::uint8_t* block = r.data() + 4 + k * kBlockSize;
      // The block index goes low byte first.
      block[0] = static_cast<std::uint8_t>(index & 0xFF);
      block[1] = static_cast<std::uint8_t>((index >> 8) & 0xFF);
      const std::size_t from = index * kBlockBytes;
      const std::size_t n = std::min(kBlockBytes, image.size() - from);
      // Pre-filling pads a short last block with 0xFF; the CRC covers the index and all 16 data
      // bytes.
      std::fill(block + 2, block + 18, std::uint8_t{0xFF});
      std::copy_n(image.begin() + static_cast<std::ptrdiff_t>(from), n, block + 2);
      const std::uint16_t crc = Crc16Modbus({block, 18});
      block[18] = static_cast<std::uint8_t>(crc & 0xFF);
      block[19] = static_cast<std::uint8_t>(crc >> 8);
    }
    reports.push_back(r);
  }
  return reports;
}

const char* FlashOutcomeText(FlashOutcome outcome) {
  switch (outcome) {
    case FlashOutcome::kDone:
      return "the firmware was written";
    case FlashOutcome::kEmptyImage:
      return "the firmware image is empty";
    case FlashOutcome::kImageTooLarge:
      return "the firmware image is larger than 1 MiB";
    case FlashOutcome::kNoDevice:
      return "no mouse is connected";
    case FlashOutcome::kNotCable:
      return "the mouse is connected through its receiver; connect it by cable to update its "
             "firmware";
    case FlashOutcome::kNoInterface:
      return "the mouse's firmware interface cannot be opened";
    case FlashOutcome::kStartFailed:
      return "the mouse did not take the start of the transfer; nothing was written";
    case FlashOutcome::kDataFailed:
      return "the transfer broke off; the mouse keeps its old firmware, try again";
    case FlashOutcome::kEndFailed:
      return "the mouse did not take the end of the transfer; try again";
    case FlashOutcome::kCancelled:
      return "cancelled; the mouse keeps its old firmware";
  }
  // Reached only for a value outside the enumeration.
  return "?";
}

FlashOutcome FlashImage(DeviceManager& manager, std::span<const std::uint8_t> image,
                        const FlashOptions& options) {
  if (image.empty()) return FlashOutcome::kEmptyImage;
  if (image.size() > kMaxImageBytes) return FlashOutcome::kImageTooLarge;
  switch (manager.OpenUpgradeOfCurrent()) {
    case DeviceManager::UpgradeOpen::kOpened:
      break;
    case DeviceManager::UpgradeOpen::kNoDevice:
      return FlashOutcome::kNoDevice;
    case DeviceManager::UpgradeOpen::kNotCable:
      return FlashOutcome::kNotCable;
    case DeviceManager::UpgradeOpen::kNoInterface:
      return FlashOutcome::kNoInterface;
  }
  // Closes the interface on every return from here on, including failures and cancel.
  struct CloseAfter {
    DeviceManager& m;
    ~CloseAfter() { m.CloseUpgradeInterface(); }
  } close_after{manager};

  if (!manager.UpgradeTransfer(StartReport())) return FlashOutcome::kStartFailed;
  const std::vector<UpgradeReport> reports = DataReports(image);
  // Counts only the reports that the image fills completely. With full = 4, progress goes 32, 55,
  // 77, 100. A partial last report, or an image smaller than one report, reports only the final
  // 100.
  const std::size_t full = image.size() / (kBlockBytes * kBlocksPerReport);
  for (std::size_t i = 0; i < reports.size(); ++i) {
    // Cancel is checked before each data report; a cancelled transfer sends no end report.
    if (options.cancel != nullptr && options.cancel->load()) return FlashOutcome::kCancelled;
    if (!manager.UpgradeTransfer(reports[i])) return FlashOutcome::kDataFailed;
    // The pause is taken only after the first two data reports.
    if (i < 2 && options.erase_pause.count() > 0) std::this_thread::sleep_for(options.erase_pause);
    if (options.progress && i < full) options.progress(static_cast<int>(10 + (i + 1) * 90 / full));
  }
  if (!manager.UpgradeTransfer(EndReport())) return FlashOutcome::kEndFailed;
  if (options.progress) options.progress(100);
  return FlashOutcome::kDone;
}

}  // namespace qv::update
