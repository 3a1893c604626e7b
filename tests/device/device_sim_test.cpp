// The device manager on the virtual mouse: the paths of a real session, end to end.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <utility>
#include <vector>

#include "device/device_filter.h"
#include "device/device_manager.h"
#include "sim/virtual_mouse.h"

namespace qv {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Device types as they appear in DeviceRecord::device_type and are passed to SetCurrentDeviceType;
// the tests below expect type 0 for an interface not tied to a model, such as a receiver whose
// mouse is off.
constexpr std::int32_t kStrix = 120;     // cable and receiver
constexpr std::int32_t kLance = 111;     // cable only
constexpr std::int32_t kVireoAir = 121;  // shares its receiver identity with the Vireo (122)

class DeviceSimTest : public ::testing::Test {
 protected:
  // Each test gets a fresh virtual mouse and manager. The constructor shortens the manager's
  // timeouts and registers every identity of the simulator's default models, keeping a copy in
  // catalogue for the arrival and removal filters used in the hot-plug test.
  DeviceSimTest() {
    DeviceTimings t;  // short slices: the virtual mouse answers at once
    t.answer_read_timeout_ms = 5;
    t.info_retry_delay = std::chrono::milliseconds(0);
    t.notification_timeout_ms = 5;
    t.receiver_read_timeout_ms = 5;
    dm.SetTimings(t);
    for (const sim::ModelDescription& model : sim::DefaultModels())
      for (const CatalogueEntry& identity : model.identities) {
        dm.AddCatalogueEntry(identity);
        catalogue.push_back(identity);
      }
  }

  // Mirrors a full rescan: CloseAll drops the handles of any earlier scan before enumerating, and
  // the tests call SetReady(true) before any command or wait.
  void Scan() {
    dm.CloseAll();
    dm.EnumerateDevices();
    dm.SetReady(true);
  }

  // Returns copies of the matching records, so a later rescan does not change a result already
  // taken.
  std::vector<DeviceRecord> OfType(std::int32_t type) {
    std::vector<DeviceRecord> out;
    for (const DeviceRecord& r : dm.Devices())
      if (r.device_type == type) out.push_back(r);
    return out;
  }

  // Builds a request with the command byte at index 1 and every other byte zero. The tests read
  // the answer back from the same frame after Transact.
  static protocol::Frame Get(std::uint8_t command) {
    protocol::Frame f{};
    f[1] = command;
    return f;
  }

  // mouse is declared before dm, so it is constructed first and can be handed to the manager's
  // constructor.
  std::shared_ptr<sim::VirtualMouse> mouse = std::make_shared<sim::VirtualMouse>();
  DeviceManager dm{mouse};
  std::vector<CatalogueEntry> catalogue;
};

// With both links of one mouse plugged, the cable record carries the model in mode 0, the receiver
// stays at type 0, and commands for the Strix go over the cable.
TEST_F(DeviceSimTest, CableWinsOverTheReceiverOfTheSameMouse) {
  ASSERT_TRUE(mouse->PlugReceiver(kStrix, true));
  ASSERT_TRUE(mouse->PlugCable(kStrix, true));
  Scan();
  ASSERT_EQ(dm.Devices().size(), 2u);  // only the command interfaces are opened
  ASSERT_EQ(OfType(kStrix).size(), 1u);
  EXPECT_EQ(OfType(kStrix)[0].connection_mode, 0);
  EXPECT_EQ(OfType(0).size(), 1u);  // the receiver, left alone

  dm.SetCurrentDeviceType(kStrix);
  EXPECT_EQ(dm.CurrentConnection(), 0);
  auto frame = Get(0x13);
  EXPECT_TRUE(dm.Transact(frame, 33));
  EXPECT_EQ(frame[1], 0x00);
}

// The receiver is plugged with its mouse off, so the scan finds only an unidentified receiver and
// commands fail. Powering the mouse on sends a connection report, after which the record has the
// Strix's type and the connection is mode 1.
TEST_F(DeviceSimTest, MouseSwitchedOnBehindItsReceiverIsIdentifiedByItsConnectionReport) {
  ASSERT_TRUE(mouse->SetPowered(kStrix, false));
  ASSERT_TRUE(mouse->PlugReceiver(kStrix, true));
  Scan();
  ASSERT_EQ(dm.Devices().size(), 1u);
  EXPECT_EQ(dm.Devices()[0].device_type, 0);
  dm.SetCurrentDeviceType(kStrix);
  auto frame = Get(0x13);
  EXPECT_FALSE(dm.Transact(frame, 33));

  ASSERT_TRUE(mouse->SetPowered(kStrix, true));
  protocol::Frame buffer{};
  std::int32_t type = 0;
  // Allows up to 20 reads because other notifications may come first; the loop stops as soon as
  // the connection report is in the buffer.
  for (int i = 0; i < 20 && buffer[0] != protocol::kConnectionReport; ++i)
    dm.ReadNotification(buffer, type);
  EXPECT_EQ(buffer[0], protocol::kConnectionReport);
  EXPECT_EQ(buffer[1], 0x01);
  EXPECT_EQ(type, kStrix);
  EXPECT_EQ(dm.Devices()[0].device_type, kStrix);
  EXPECT_EQ(dm.CurrentConnection(), 1);
  frame = Get(0x13);
  EXPECT_TRUE(dm.Transact(frame, 33));
}

// A DPI press queued before a command must not be taken as the command's answer, and it must still
// be there for ReadNotification afterwards.
TEST_F(DeviceSimTest, DpiButtonPressedDuringACommandReachesTheNotificationHandler) {
  ASSERT_TRUE(mouse->PlugCable(kLance, true));
  Scan();
  dm.SetCurrentDeviceType(kLance);
  ASSERT_TRUE(mouse->PressDpiButton(kLance));
  auto frame = Get(0x13);
  EXPECT_TRUE(dm.Transact(frame, 33));
  EXPECT_NE(frame[0], protocol::kDpiStageReport);

  protocol::Frame buffer{};
  std::int32_t type = 0;
  EXPECT_TRUE(dm.ReadNotification(buffer, type));
  EXPECT_EQ(buffer[0], protocol::kDpiStageReport);
  EXPECT_EQ(type, kLance);
}

// ---- waiting for the mouse --------------------------------------------------------------

// Runs WaitForNotification on a thread of its own.
class Waiter {
 public:
  // The lambda captures this, so a Waiter must stay where it was built, and Join must be called
  // before it is destroyed, because destroying a joinable std::thread terminates the program.
  Waiter(DeviceManager& dm, std::chrono::milliseconds timeout, Waker& waker)
      : thread_([this, &dm, timeout, &waker] {
          const auto start = Clock::now();
          result_ = dm.WaitForNotification(timeout, waker);
          waited_ = Clock::now() - start;
        }) {}
  // Whether it found input, and how long it waited.
  std::pair<bool, Clock::duration> Join() {
    thread_.join();
    return {result_, waited_};
  }

 private:
  bool result_ = false;
  Clock::duration waited_{};
  // thread_ is declared last, so result_ and waited_ are initialized before the thread starts and
  // writes them.
  std::thread thread_;
};

// kLongWait is a timeout no wait should reach here; a wait ending under kPrompt shows it was ended
// by input or Wake rather than by timing out.
constexpr auto kLongWait = 10s;
constexpr auto kPrompt = 2s;  // far below kLongWait, even on a busy machine

TEST_F(DeviceSimTest, WaitSleepsUntilTheMouseReportsOrIsWokenOrTimesOut) {
  ASSERT_TRUE(mouse->PlugCable(kStrix, true));
  Scan();
  dm.SetCurrentDeviceType(kStrix);
  Waker waker;

  auto start = Clock::now();
  // With nothing to report, the wait runs its full 60 ms and returns false.
  EXPECT_FALSE(dm.WaitForNotification(60ms, waker));
  EXPECT_GE(Clock::now() - start, 60ms);

  // A button press wakes every waiter at once, and the report is still there to read.
  Waiter first(dm, kLongWait, waker);
  Waiter second(dm, kLongWait, waker);
  // Gives both threads time to enter the wait before the press, so the test shows sleeping waiters
  // being woken rather than input that was already there.
  std::this_thread::sleep_for(30ms);
  ASSERT_TRUE(mouse->PressDpiButton(kStrix));
  for (Waiter* w : {&first, &second}) {
    const auto [input, waited] = w->Join();
    EXPECT_TRUE(input);
    EXPECT_LT(waited, kPrompt);
  }
  protocol::Frame buffer{};
  std::int32_t type = 0;
  // The waits did not consume the report: it is still read here after both have returned.
  EXPECT_TRUE(dm.ReadNotification(buffer, type, 0));
  EXPECT_EQ(buffer[0], protocol::kDpiStageReport);

  Waiter woken(dm, kLongWait, waker);
  std::this_thread::sleep_for(30ms);
  // Wake ends the wait with false, and the waker stays woken afterwards.
  waker.Wake();
  const auto [input, waited] = woken.Join();
  EXPECT_FALSE(input);
  EXPECT_LT(waited, kPrompt);
  EXPECT_TRUE(waker.IsWoken());
}

// A waiter is listening on the same device, yet Transact must finish promptly and keep its own
// answer, which echoes the command in byte 0.
TEST_F(DeviceSimTest, CommandDuringAWaitIsNotHeldUpAndKeepsItsAnswer) {
  ASSERT_TRUE(mouse->PlugCable(kLance, true));
  Scan();
  dm.SetCurrentDeviceType(kLance);
  Waker waker;
  Waiter waiter(dm, kLongWait, waker);
  std::this_thread::sleep_for(30ms);
  const auto start = Clock::now();
  auto frame = Get(0x13);
  EXPECT_TRUE(dm.Transact(frame, 33));
  EXPECT_LT(Clock::now() - start, kPrompt);
  EXPECT_EQ(frame[0], 0x13);
  waker.Wake();  // the answer may or may not have ended it: it was there for a moment
  EXPECT_LT(waiter.Join().second, kPrompt);
}

// The waiter started on the first scan's handles. After CloseAll, a replug and a new enumeration,
// a press on the new interface must still end the wait.
TEST_F(DeviceSimTest, RescanDuringAWaitIsSafeAndTheWaitFollowsTheNewInterface) {
  ASSERT_TRUE(mouse->PlugCable(kStrix, true));
  Scan();
  dm.SetCurrentDeviceType(kStrix);
  Waker waker;
  Waiter waiter(dm, kLongWait, waker);
  std::this_thread::sleep_for(30ms);
  // Unplugged and back: the old handles are dead, the new ones have new nodes.
  dm.CloseAll();
  ASSERT_TRUE(mouse->PlugCable(kStrix, false));
  ASSERT_TRUE(mouse->PlugCable(kStrix, true));
  // The pauses order these steps against the waiting thread, so the press comes only after the new
  // scan has been made ready.
  std::this_thread::sleep_for(20ms);
  dm.EnumerateDevices();
  dm.SetReady(true);
  std::this_thread::sleep_for(20ms);
  ASSERT_TRUE(mouse->PressDpiButton(kStrix));
  const auto [input, waited] = waiter.Join();
  EXPECT_TRUE(input);
  EXPECT_LT(waited, kPrompt);
  protocol::Frame buffer{};
  std::int32_t type = 0;
  EXPECT_TRUE(dm.ReadNotification(buffer, type, 0));
  EXPECT_EQ(buffer[0], protocol::kDpiStageReport);
}

// While the Strix is off behind its receiver, SelectCurrent fails and the wait listens on the
// receiver. Powering on ends the wait with a connection report, and SelectCurrent then succeeds.
TEST_F(DeviceSimTest, WhileTheMouseIsAwayTheWaitListensToTheReceiver) {
  ASSERT_TRUE(mouse->SetPowered(kStrix, false));
  ASSERT_TRUE(mouse->PlugReceiver(kStrix, true));
  Scan();
  dm.SetCurrentDeviceType(kStrix);
  ASSERT_FALSE(dm.SelectCurrent());
  Waker waker;
  Waiter waiter(dm, kLongWait, waker);
  std::this_thread::sleep_for(30ms);
  ASSERT_TRUE(mouse->SetPowered(kStrix, true));
  const auto [input, waited] = waiter.Join();
  EXPECT_TRUE(input);
  EXPECT_LT(waited, kPrompt);
  protocol::Frame buffer{};
  std::int32_t type = 0;
  dm.ReadNotification(buffer, type, 0);
  EXPECT_EQ(buffer[0], protocol::kConnectionReport);
  EXPECT_EQ(buffer[1], 1);
  EXPECT_EQ(type, kStrix);
  EXPECT_TRUE(dm.SelectCurrent());
}

// Only the Vireo Air is plugged in, and its record must carry the Air's own type and model code,
// not those of the Vireo that shares the identity.
TEST_F(DeviceSimTest, TwoModelsOnOneReceiverIdentity) {
  ASSERT_TRUE(mouse->PlugReceiver(kVireoAir, true));
  Scan();
  ASSERT_EQ(dm.Devices().size(), 1u);
  EXPECT_EQ(dm.Devices()[0].device_type, kVireoAir);
  EXPECT_EQ(dm.Devices()[0].model_code, "VA21");
}

// Every mouse that is plugged in is identified, whichever way the others are connected.
TEST_F(DeviceSimTest, EveryPluggedMouseIsIdentified) {
  struct Plug {
    std::int32_t type;
    bool cable;
  };
  struct Case {
    const char* name;
    std::vector<Plug> plugs;
    // The mode is 0 for a cable and 1 for a receiver, as the cases show.
    std::vector<std::pair<std::int32_t, std::int32_t>> identified;  // type and mode, in any order
  };
  const std::vector<Case> cases = {
      {"cable and another model's receiver",
       {{kStrix, true}, {kVireoAir, false}},
       {{kStrix, 0}, {kVireoAir, 1}}},
      {"cable and two receivers",
       {{kLance, true}, {125, false}, {122, false}},
       {{kLance, 0}, {125, 1}, {122, 1}}},
      {"two cables", {{kStrix, true}, {kLance, true}}, {{kStrix, 0}, {kLance, 0}}},
      {"one mouse on cable and receiver", {{kStrix, true}, {kStrix, false}}, {{kStrix, 0}}},
  };
  // Each case swaps in a new simulator on the same manager, so nothing plugged in an earlier case
  // is left. Scan then closes what the earlier case opened.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto sim = std::make_shared<sim::VirtualMouse>();
    dm.SetBackend(sim);
    for (const Plug& p : c.plugs)
      ASSERT_TRUE(p.cable ? sim->PlugCable(p.type, true) : sim->PlugReceiver(p.type, true));
    Scan();
    std::vector<std::pair<std::int32_t, std::int32_t>> identified;
    for (const DeviceRecord& r : dm.Devices())
      if (r.device_type > 0) identified.emplace_back(r.device_type, r.connection_mode);
    EXPECT_THAT(identified, ::testing::UnorderedElementsAreArray(c.identified));
    for (const auto& [type, mode] : c.identified) EXPECT_TRUE(dm.IsTypeAvailable(type)) << type;
  }
}

// Plugging a cable may raise several events. Each must match a catalogue arrival entry, but the
// manager accepts exactly one of them. On unplug, exactly one event matches a removal entry.
TEST_F(DeviceSimTest, HotPlugEventsPassTheFilterForTheCommandInterfaceOnly) {
  std::vector<DeviceChangeEvent> events;
  mouse->SetDeviceChangeCallback([&events](const DeviceChangeEvent& e) { events.push_back(e); });
  ASSERT_TRUE(mouse->PlugCable(kLance, true));
  ASSERT_FALSE(events.empty());
  int accepted = 0;
  for (const DeviceChangeEvent& e : events) {
    EXPECT_TRUE(e.arrived);
    EXPECT_GE(FindArrivalEntry(e.interface_name, catalogue), 0) << e.interface_name;
    if (dm.IsAcceptedArrival(e.interface_name, e.path)) ++accepted;
  }
  EXPECT_EQ(accepted, 1);

  events.clear();
  ASSERT_TRUE(mouse->PlugCable(kLance, false));
  int removals = 0;
  for (const DeviceChangeEvent& e : events) {
    EXPECT_FALSE(e.arrived);
    if (FindRemovalEntry(e.interface_name, catalogue) >= 0) ++removals;
  }
  EXPECT_EQ(removals, 1);
}

// The upgrade interface is opened from the vendor and product IDs of the current mouse.
TEST_F(DeviceSimTest, FirmwareInterfaceOfTheCurrentMouseOpens) {
  ASSERT_TRUE(mouse->PlugCable(kLance, true));
  Scan();
  dm.SetCurrentDeviceType(kLance);
  std::uint16_t vid = 0, pid = 0;
  ASSERT_TRUE(dm.CurrentIdentity(vid, pid));
  EXPECT_TRUE(dm.OpenUpgradeInterface(vid, pid));
}

// After the cable is pulled, the command fails instead of hanging. A rescan leaves no devices, and
// the current connection is reported as -1.
TEST_F(DeviceSimTest, UnpluggedMouseFailsWithoutHanging) {
  ASSERT_TRUE(mouse->PlugCable(kLance, true));
  Scan();
  dm.SetCurrentDeviceType(kLance);
  ASSERT_TRUE(mouse->PlugCable(kLance, false));
  auto frame = Get(0x13);
  EXPECT_FALSE(dm.Transact(frame, 33));
  Scan();
  EXPECT_TRUE(dm.Devices().empty());
  EXPECT_EQ(dm.CurrentConnection(), -1);
}

}  // namespace
}  // namespace qv
