// The firmware transfer over report id 5, as the upgrade task sends it.

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "sim/firmware_receiver.h"
#include "sim_harness.h"

namespace qv::sim::test {
namespace {

using Report = std::array<std::uint8_t, kUpgradeReportBytes>;

// A control report has report id 5 in byte 0, 0x02 in byte 1, the kind in byte 2 and the value in
// byte 4, with every other byte 0xFF. Transfer starts with kind 0x02 value 0x01 and ends with kind
// 0x06 value 0x02.
Report Control(std::uint8_t kind, std::uint8_t value) {
  Report r;
  r.fill(0xFF);
  r[0] = 0x05;
  r[1] = 0x02;
  r[2] = kind;
  r[3] = 0x00;
  r[4] = value;
  return r;
}

// The image in data reports of up to three blocks, each with its index and CRC.
std::vector<Report> DataReports(const std::vector<std::uint8_t>& image) {
  std::vector<Report> out;
  std::size_t block = 0;
  for (std::size_t pos = 0; pos < image.size();) {
    Report r;
    r.fill(0xFF);
    r[0] = 0x05;
    r[1] = 0x02;
    r[3] = 0x00;
    std::size_t blocks = 0;
    for (; blocks < 3 && pos < image.size(); ++blocks, ++block, pos += 16) {
      // Each block takes 20 bytes starting at byte 4: the block index low byte first, 16 image
      // bytes padded with 0xFF past the end, then the CRC of those 18 bytes, low byte first. Three
      // blocks fill bytes 4 to 63, and the index keeps counting across reports.
      std::uint8_t* b = r.data() + 4 + 20 * blocks;
      b[0] = static_cast<std::uint8_t>(block & 0xFF);
      b[1] = static_cast<std::uint8_t>(block >> 8);
      for (std::size_t i = 0; i < 16; ++i)
        b[2 + i] = pos + i < image.size() ? image[pos + i] : 0xFF;
      const std::uint16_t crc = Crc16Modbus({b, 18});
      b[18] = static_cast<std::uint8_t>(crc & 0xFF);
      b[19] = static_cast<std::uint8_t>(crc >> 8);
    }
    // Byte 2 holds the payload length, 20 per block. A 100-byte image makes 7 blocks, sent as
    // reports of 3, 3 and 1 blocks, so the last one carries 20.
    r[2] = static_cast<std::uint8_t>(20 * blocks);
    out.push_back(r);
  }
  return out;
}

TEST(Crc16Modbus, KnownValues) {
  const std::string check = "123456789";
  EXPECT_EQ(Crc16Modbus({reinterpret_cast<const std::uint8_t*>(check.data()), check.size()}),
            0x4B37);
  // The CRC starts from 0xFFFF, so empty input returns that start value unchanged.
  EXPECT_EQ(Crc16Modbus({}), 0xFFFF);
}

class Flash : public ::testing::Test {
 protected:
  void SetUp() override {
    sim_.SetDeviceChangeCallback([this](const DeviceChangeEvent& e) { events_.push_back(e); });
    sim_.PlugCable(kStrix, true);
    upgrade_ = OpenInterface(sim_, 0x0A5A, kUpgradeInterface);
    ASSERT_TRUE(upgrade_);
    // Events from the plug in SetUp are cleared, so a test sees only what the flash caused.
    events_.clear();
  }
  // Every upgrade write must be taken whole, all 64 bytes.
  void Write(const Report& r) { ASSERT_EQ(upgrade_->Write(r.data(), r.size()), 64); }
  void Transfer(const std::vector<Report>& data) {
    Write(Control(0x02, 0x01));
    for (const Report& r : data) Write(r);
    Write(Control(0x06, 0x02));
  }

  VirtualMouse sim_;
  std::unique_ptr<HidHandle> upgrade_;
  std::vector<DeviceChangeEvent> events_;
};

TEST_F(Flash, AGoodImageBecomesTheNewVersionAndTheMouseRestarts) {
  // 100 bytes: two full reports and one of a single short block.
  const auto reports = DataReports(MakeFirmwareImage("SX20", 0x0106, 100));
  ASSERT_EQ(reports.size(), 3u);
  EXPECT_EQ(reports[2][2], 20);
  Transfer(reports);
  EXPECT_EQ(sim_.Status(kStrix)->last_flash, FlashResult::kAccepted);
  EXPECT_EQ(sim_.Status(kStrix)->firmware_version, 0x0106);
  EXPECT_EQ(FindInterface(sim_, 0x0A5A, kCommandInterface)->release_number, 0x0106);
  // Every interface left and came back.
  ASSERT_EQ(events_.size(), 8u);
  EXPECT_FALSE(events_[0].arrived);
  EXPECT_TRUE(events_[7].arrived);
  std::uint8_t buffer[64];
  // The handle opened before the restart is dead, so the read fails with -1 instead of timing out.
  EXPECT_EQ(upgrade_->Read(buffer, sizeof buffer, 10), -1);
}

TEST_F(Flash, WithoutRestartTheNextEnumerationShowsTheVersion) {
  sim_.SetRestartAfterFlash(false);
  Transfer(DataReports(MakeFirmwareImage("SX20", 0x0201, 48)));
  // With restart off no interface leaves, yet the next enumeration already shows the new release
  // number.
  EXPECT_TRUE(events_.empty());
  EXPECT_EQ(FindInterface(sim_, 0x0A5A, kCommandInterface)->release_number, 0x0201);
}

TEST_F(Flash, BadTransfersAreRejectedAndKeepTheVersion) {
  const auto image = MakeFirmwareImage("SX20", 0x0107, 200);
  struct Case {
    const char* name;
    std::vector<Report> data;
    bool start = true;
  };
  auto corrupted = DataReports(image);
  // Offset 4 + 20 is the second block of report 1, and + 5 is past its two index bytes, inside the
  // image data.
  corrupted[1][4 + 20 + 5] ^= 0x01;  // one image byte of block 4; its CRC no longer fits
  auto gap = DataReports(image);
  // Dropping report 1 makes the block indices jump from 2 to 6.
  gap.erase(gap.begin() + 1);
  auto swapped = DataReports(image);
  std::swap(swapped[0], swapped[1]);
  const Case cases[] = {
      {"CRC mismatch", corrupted},
      {"missing report", gap},
      {"out of order", swapped},
      {"another model's image", DataReports(MakeFirmwareImage("VR22", 0x0107, 200))},
      {"not an image", DataReports(std::vector<std::uint8_t>(64, 0x11))},
      {"no start", DataReports(image), false},
      {"no data", {}},
  };
  // All cases run on the same sim, one after another. Each must be rejected, keep the factory
  // version 0x0105 and cause no restart events.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.start) Write(Control(0x02, 0x01));
    for (const Report& r : c.data) Write(r);
    Write(Control(0x06, 0x02));
    EXPECT_EQ(sim_.Status(kStrix)->last_flash, FlashResult::kRejected);
    EXPECT_EQ(sim_.Status(kStrix)->firmware_version, 0x0105);
    EXPECT_TRUE(events_.empty());
  }
  // A good transfer after the failures still works: each start begins afresh.
  Transfer(DataReports(image));
  EXPECT_EQ(sim_.Status(kStrix)->firmware_version, 0x0107);
}

TEST_F(Flash, TheReceiverTakesItsOwnImage) {
  // The receiver is plugged next to the cable and has its own upgrade interface, product 0x0A5B.
  sim_.PlugReceiver(kStrix, true);
  auto receiver = OpenInterface(sim_, 0x0A5B, kUpgradeInterface);
  ASSERT_TRUE(receiver);
  const Report start = Control(0x02, 0x01);
  receiver->Write(start.data(), start.size());
  for (const Report& r : DataReports(MakeFirmwareImage("SX20", 0x0110, 40)))
    receiver->Write(r.data(), r.size());
  const Report end = Control(0x06, 0x02);
  receiver->Write(end.data(), end.size());
  // The image goes into the receiver's version, and the mouse firmware stays at its factory
  // 0x0105.
  EXPECT_EQ(sim_.Status(kStrix)->receiver_version, 0x0110);
  EXPECT_EQ(sim_.Status(kStrix)->firmware_version, 0x0105);
}

TEST_F(Flash, TheUpgradeInterfaceTakesOnlyReportFive) {
  Report r = Control(0x02, 0x01);
  r[0] = 0x00;
  // The same start report with report id 0 is refused with -1.
  EXPECT_EQ(upgrade_->Write(r.data(), r.size()), -1);
}

}  // namespace
}  // namespace qv::sim::test
