// The device manager on the virtual mouse: what the program sees of the scenarios.

#include <gtest/gtest.h>

#include "device/device_filter.h"
#include "device/device_manager.h"
#include "protocol/answers.h"
#include "sim_harness.h"

namespace qv::sim::test {
namespace {

using namespace qv::protocol;

class WithManager : public ::testing::Test {
 protected:
  void SetUp() override {
    sim_ = std::make_shared<VirtualMouse>();
    manager_.SetBackend(sim_);
    DeviceTimings t;
    t.answer_reads = 5;
    t.answer_read_timeout_ms = 5;
    t.info_retry_delay = std::chrono::milliseconds(1);
    t.notification_timeout_ms = 20;
    t.receiver_read_timeout_ms = 5;
    manager_.SetTimings(t);
    for (const ModelDescription& m : DefaultModels())
      for (const CatalogueEntry& e : m.identities) manager_.AddCatalogueEntry(e);
  }
  // Closes whatever the previous scan opened, enumerates again and marks the manager ready, so
  // each test calls this again after changing what is plugged in.
  void Scan() {
    manager_.CloseAll();
    manager_.EnumerateDevices();
    manager_.SetReady(true);
  }

  std::shared_ptr<VirtualMouse> sim_;
  // Runs before each test: a fresh virtual mouse becomes the manager's backend, and short timings
  // keep reads that get no answer from slowing the tests. Every catalogue identity of the default
  // models is registered so that enumeration can recognise the simulated devices.
  DeviceManager manager_;
};

TEST_F(WithManager, CableAndReceiverTogetherUseTheCable) {
  sim_->PlugReceiver(kStrix, true);
  sim_->PlugCable(kStrix, true);
  // Both connections of the same model are plugged before the scan, so the manager has to pick one
  // of them.
  Scan();
  manager_.SetCurrentDeviceType(kStrix);
  // Connection 0 is expected while both are present, which the test's name calls the cable.
  EXPECT_EQ(manager_.CurrentConnection(), 0);
  Frame f = BuildSetDpiStages({3, 2, {8, 16, 32, 0, 0, 0}}).bytes;
  EXPECT_TRUE(manager_.Transact(f, kShortReport));
  Frame get = BuildGet(kGetDpiStages).bytes;
  // The get frame is transacted in place, so the answer is read back from the same buffer that
  // carried the request.
  ASSERT_TRUE(manager_.Transact(get, kShortReport));
  EXPECT_EQ(get[4], 0x23);
}

TEST_F(WithManager, MouseSwitchedOnBehindItsReceiverIsIdentifiedByTheConnectionReport) {
  // The mouse is unpowered while its receiver is plugged, so the scan finds the receiver but
  // cannot identify a mouse behind it, and device_type stays 0.
  sim_->SetPowered(kVireoAir, false);
  sim_->PlugReceiver(kVireoAir, true);
  Scan();
  ASSERT_EQ(manager_.Devices().size(), 1u);
  EXPECT_EQ(manager_.Devices()[0].device_type, 0);

  // Powering on makes the sim send a connection report; ReadNotification returns it in the buffer
  // and the manager uses it to fill in the device type.
  sim_->SetPowered(kVireoAir, true);
  Frame buffer{};
  std::int32_t type = -1;
  manager_.ReadNotification(buffer, type);
  EXPECT_EQ(buffer[0], kConnectionReport);
  EXPECT_EQ(buffer[1], 0x01);
  EXPECT_EQ(manager_.Devices()[0].device_type, kVireoAir);
}

TEST_F(WithManager, DpiButtonReachesTheWorkerRead) {
  sim_->PlugCable(kShade, true);
  Scan();
  manager_.SetCurrentDeviceType(kShade);
  sim_->PressDpiButton(kShade);
  Frame buffer{};
  std::int32_t type = 0;
  EXPECT_TRUE(manager_.ReadNotification(buffer, type));
  EXPECT_EQ(buffer[0], kDpiStageReport);
  EXPECT_EQ(buffer[1], 0x24);
  EXPECT_EQ(type, kShade);
}

TEST_F(WithManager, DeviceChangeEventsPassTheProgramsFilter) {
  std::vector<DeviceChangeEvent> events;
  std::vector<bool> accepted;
  // Records every arrival and removal notice; removals are marked not accepted without asking the
  // manager.
  sim_->SetDeviceChangeCallback([&](const DeviceChangeEvent& e) {
    events.push_back(e);
    // The program asks the manager from inside the event; the sim's lock is not held.
    accepted.push_back(e.arrived && manager_.IsAcceptedArrival(e.interface_name, e.path));
  });
  sim_->PlugReceiver(kVireo, true);
  // Plugging one receiver raises four events, and only the third is accepted as an arrival.
  ASSERT_EQ(events.size(), 4u);
  EXPECT_EQ(accepted, (std::vector<bool>{false, false, true, false}));

  events.clear();
  sim_->PlugReceiver(kVireo, false);
  const std::vector<CatalogueEntry> catalogue = manager_.Catalogue();
  int removals = 0;
  // Counts the events whose interface name FindRemovalEntry matches in the catalogue, shown by a
  // non-negative result.
  for (const DeviceChangeEvent& e : events) removals += FindRemovalEntry(e.interface_name, catalogue) >= 0;
  EXPECT_EQ(removals, 1);  // only interface 2 leaving reloads
}

TEST_F(WithManager, FirmwareThroughTheUpgradeInterface) {
  sim_->PlugCable(kLance, true);
  Scan();
  ASSERT_TRUE(manager_.OpenUpgradeInterface(0x1209, 0x0A60));
  std::array<std::uint8_t, 64> start;
  // Every byte past the first five stays 0xFF; only the leading bytes are set.
  start.fill(0xFF);
  start[0] = 0x05;
  start[1] = 0x02;
  start[2] = 0x02;
  start[3] = 0x00;
  start[4] = 0x01;
  EXPECT_TRUE(manager_.UpgradeTransfer(start));
}

}  // namespace
}  // namespace qv::sim::test
