/*
 * Checks the firmware upgrade path: the byte layout of the start, end and data reports that carry
 * an image, and FlashImage driving a simulated mouse through DeviceManager. The Flash fixture
 * loads every simulated model into the manager's catalogue, shortens read timeouts and retry
 * delays, and records each progress value. Scan must run before a flash so the manager has the
 * current device. The tests cover a full flash with a rescan, the size limits, a one-byte image,
 * writes refused at each stage, and a mouse reachable only through its receiver.
 */
#include "update/firmware_transfer.h"

#include <gtest/gtest.h>

#include <memory>

#include "device/device_manager.h"
#include "sim/virtual_mouse.h"

namespace qv::update {
namespace {

constexpr std::int32_t kLance = 111;  // cable only; its upgrade interface has its own id
constexpr std::int32_t kStrix = 120;  // cable and receiver

// One image size with the length byte expected in each data report it produces.
struct LayoutCase {
  std::size_t size;
  std::vector<std::uint8_t> lengths;  // byte 2 of each data report
};

TEST(FirmwareReports, LayoutOfStartEndAndDataReports) {
  const UpgradeReport start = StartReport();
  EXPECT_EQ((std::vector<std::uint8_t>(start.begin(), start.begin() + 6)),
            (std::vector<std::uint8_t>{0x05, 0x02, 0x02, 0x00, 0x01, 0xFF}));
  const UpgradeReport end = EndReport();
  EXPECT_EQ((std::vector<std::uint8_t>(end.begin(), end.begin() + 6)),
            (std::vector<std::uint8_t>{0x05, 0x02, 0x06, 0x00, 0x02, 0xFF}));
  EXPECT_EQ(end[63], 0xFF);

  // Each block takes 20 bytes of a report (2 index bytes, 16 image bytes, 2 CRC bytes) and a
  // report holds up to three blocks: 100 bytes make 7 blocks sent as 60, 60, 20; 40 bytes make 3
  // blocks in one report of 60; 1 byte makes one padded block of 20; 4800 bytes make 300 blocks in
  // 100 reports.
  const LayoutCase cases[] = {
      {96, {60, 60}}, {100, {60, 60, 20}}, {40, {60}},
      {20, {40}},     {1, {20}},           {4800, std::vector<std::uint8_t>(100, 60)},
  };
  for (const LayoutCase& c : cases) {
    std::vector<std::uint8_t> image(c.size);
    // Filling with the byte's position gives every block distinct content.
    for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<std::uint8_t>(i);
    const std::vector<UpgradeReport> reports = DataReports(image);
    std::vector<std::uint8_t> lengths;
    for (const UpgradeReport& r : reports) lengths.push_back(r[2]);
    EXPECT_EQ(lengths, c.lengths) << c.size;
  }

  // 100 bytes: the last report holds block 6 with 4 image bytes and 12 bytes 0xFF, and the
  // checksum covers the padding.
  std::vector<std::uint8_t> image(100, 0xAB);
  const UpgradeReport last = DataReports(image).back();
  EXPECT_EQ(last[4], 6);
  EXPECT_EQ(last[5], 0);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(last[6 + i], 0xAB);
  for (int i = 4; i < 16; ++i) EXPECT_EQ(last[6 + i], 0xFF);
  // The CRC covers the 18 bytes from offset 4, the block's two index bytes and its 16 data bytes
  // with the padding, and is stored low byte first at offsets 22 and 23.
  const std::uint16_t crc = Crc16Modbus({last.data() + 4, 18});
  EXPECT_EQ(last[22], crc & 0xFF);
  EXPECT_EQ(last[23], crc >> 8);
  EXPECT_EQ(last[24], 0xFF);  // block 1 absent
  // CRC-16/MODBUS check value.
  const std::string check = "123456789";
  // "123456789" is the standard check input for CRC-16/MODBUS, whose check value is 0x4B37.
  EXPECT_EQ(Crc16Modbus({reinterpret_cast<const std::uint8_t*>(check.data()), check.size()}),
            0x4B37);
}

class Flash : public ::testing::Test {
 protected:
  // Short timings keep failed reads and retries fast, a zero erase pause removes that wait, and
  // progress records every value reported.
  void SetUp() override {
    sim_ = std::make_shared<sim::VirtualMouse>();
    manager_.SetBackend(sim_);
    DeviceTimings t;
    t.answer_reads = 5;
    t.answer_read_timeout_ms = 5;
    t.info_retry_delay = std::chrono::milliseconds(1);
    t.upgrade_retry_delay = std::chrono::milliseconds(0);
    manager_.SetTimings(t);
    for (const sim::ModelDescription& m : sim::DefaultModels())
      for (const CatalogueEntry& e : m.identities) manager_.AddCatalogueEntry(e);
    options_.erase_pause = std::chrono::milliseconds(0);
    options_.progress = [this](int p) { progress_.push_back(p); };
  }
  // Closes what the previous scan opened, enumerates again and selects the type, so the manager
  // sees the simulated devices as they are plugged now.
  void Scan(std::int32_t type) {
    manager_.CloseAll();
    manager_.EnumerateDevices();
    manager_.SetReady(true);
    manager_.SetCurrentDeviceType(type);
  }
  // Model code of the first device of the current type, empty when none was found; the test images
  // are built for it so the mouse accepts them.
  std::string ModelCode() {
    std::vector<DeviceRecord> records;
    manager_.DevicesOfCurrentType(records);
    return records.empty() ? std::string() : records.front().model_code;
  }

  std::shared_ptr<sim::VirtualMouse> sim_;
  DeviceManager manager_;
  FlashOptions options_;
  std::vector<int> progress_;
};

TEST_F(Flash, ImageReachesTheCabledMouseWithProgressAndItRestartsWithTheNewVersion) {
  sim_->PlugCable(kLance, true);
  Scan(kLance);
  const std::vector<std::uint8_t> image = sim::MakeFirmwareImage(ModelCode(), 0x0106, 4800);
  EXPECT_EQ(FlashImage(manager_, image, options_), FlashOutcome::kDone);
  EXPECT_EQ(sim_->Status(kLance)->last_flash, sim::FlashResult::kAccepted);
  EXPECT_EQ(sim_->Status(kLance)->firmware_version, 0x0106);
  // A 4800-byte image gives 101 progress calls, starting at 10, with the hundredth at 100.
  ASSERT_EQ(progress_.size(), 101u);
  EXPECT_EQ(progress_.front(), 10);
  EXPECT_EQ(progress_[99], 100);
  // Rescanning reads the version the mouse reports after the flash.
  Scan(kLance);
  std::uint32_t release = 0;
  ASSERT_TRUE(manager_.ReleaseOfMode(0, release));
  EXPECT_EQ(release, 0x0106u);
}

// Both refusals come before any upgrade write, so last_flash stays kNone.
TEST_F(Flash, ImagesOfNoBytesAndOverOneMebibyteAreRefusedBeforeAnyWrite) {
  sim_->PlugCable(kLance, true);
  Scan(kLance);
  EXPECT_EQ(FlashImage(manager_, {}, options_), FlashOutcome::kEmptyImage);
  const std::vector<std::uint8_t> big =
      sim::MakeFirmwareImage(ModelCode(), 0x0106, kMaxImageBytes + 1);
  EXPECT_EQ(FlashImage(manager_, big, options_), FlashOutcome::kImageTooLarge);
  EXPECT_EQ(sim_->Status(kLance)->last_flash, sim::FlashResult::kNone);
  // Exactly 1 MiB still fits the 16-bit block index.
  const std::vector<std::uint8_t> full =
      sim::MakeFirmwareImage(ModelCode(), 0x0107, kMaxImageBytes);
  // A null progress callback is allowed.
  options_.progress = nullptr;
  // 1 MiB is 65536 blocks of 16 bytes, so the indices run from 0 to 65535.
  EXPECT_EQ(FlashImage(manager_, full, options_), FlashOutcome::kDone);
  EXPECT_EQ(sim_->Status(kLance)->firmware_version, 0x0107);
}

// FlashImage reports kDone because the transfer went through; whether the image is accepted is the
// mouse's decision, shown in last_flash.
TEST_F(Flash, OneByteImageIsSentAsOnePaddedBlockAndTheMouseJudgesIt) {
  sim_->PlugCable(kLance, true);
  Scan(kLance);
  const std::uint16_t before = sim_->Status(kLance)->firmware_version;
  const std::uint8_t one[] = {0x42};
  EXPECT_EQ(FlashImage(manager_, one, options_), FlashOutcome::kDone);
  // Not an image for this mouse: it says no and keeps its firmware.
  EXPECT_EQ(sim_->Status(kLance)->last_flash, sim::FlashResult::kRejected);
  EXPECT_EQ(sim_->Status(kLance)->firmware_version, before);
}

TEST_F(Flash, BrokenTransferCommitsNothingAndTheNextAttemptWorks) {
  // The loop below does not rescan between attempts, so the simulated mouse is kept from
  // restarting after a flash.
  sim_->SetRestartAfterFlash(false);
  sim_->PlugCable(kLance, true);
  Scan(kLance);
  const std::vector<std::uint8_t> image = sim::MakeFirmwareImage(ModelCode(), 0x0106, 4800);
  const std::uint16_t before = sim_->Status(kLance)->firmware_version;
  struct Fault {
    int after;  // writes taken before the refusals
    FlashOutcome outcome;
  };
  // A 4800-byte image is one start report, 100 data reports and one end report, so after 101 taken
  // writes the next refused one is the end report.
  const Fault faults[] = {
      {0, FlashOutcome::kStartFailed},
      {1, FlashOutcome::kDataFailed},   // the first data report
      {50, FlashOutcome::kDataFailed},  // half-way
      {101, FlashOutcome::kEndFailed},
  };
  for (const Fault& f : faults) {
    // Two refusals in a row defeat the single retry; FlashImage must then stop with nothing
    // committed and the firmware unchanged.
    sim_->FailUpgradeWrites(f.after, 2);  // the write and its retry
    EXPECT_EQ(FlashImage(manager_, image, options_), f.outcome) << f.after;
    EXPECT_EQ(sim_->Status(kLance)->last_flash, sim::FlashResult::kNone) << f.after;
    EXPECT_EQ(sim_->Status(kLance)->firmware_version, before) << f.after;
  }
  // A write refused once but taken on the retry is fine.
  sim_->FailUpgradeWrites(30, 1);
  EXPECT_EQ(FlashImage(manager_, image, options_), FlashOutcome::kDone);
  EXPECT_EQ(sim_->Status(kLance)->firmware_version, 0x0106);
}

// Through the receiver alone the flash is refused as kNotCable before any progress or write, and
// neither the mouse firmware nor the receiver version changes.
TEST_F(Flash, MouseOnItsReceiverIsNotFlashedNorIsTheReceiver) {
  sim_->PlugReceiver(kStrix, true);
  Scan(kStrix);
  ASSERT_EQ(manager_.CurrentConnection(), 1);
  const std::uint16_t receiver_before = sim_->Status(kStrix)->receiver_version;
  const std::vector<std::uint8_t> image = sim::MakeFirmwareImage(ModelCode(), 0x0106, 4800);
  EXPECT_EQ(FlashImage(manager_, image, options_), FlashOutcome::kNotCable);
  EXPECT_EQ(sim_->Status(kStrix)->last_flash, sim::FlashResult::kNone);
  EXPECT_EQ(sim_->Status(kStrix)->receiver_version, receiver_before);
  EXPECT_TRUE(progress_.empty());

  // With the cable in as well, the mouse itself is flashed, not its receiver.
  sim_->PlugCable(kStrix, true);
  Scan(kStrix);
  EXPECT_EQ(FlashImage(manager_, image, options_), FlashOutcome::kDone);
  EXPECT_EQ(sim_->Status(kStrix)->firmware_version, 0x0106);
  EXPECT_EQ(sim_->Status(kStrix)->receiver_version, receiver_before);
}

}  // namespace
}  // namespace qv::update
