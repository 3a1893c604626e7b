// The virtual mouse as a HID layer: its interfaces, the device information of each model,
// the receiver and the mouse's switch, the DPI button, plugging, faults and threads.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "device/device_filter.h"
#include "device/hid_wait.h"
#include "protocol/answers.h"
#include "sim_harness.h"

namespace qv::sim::test {
namespace {

using namespace qv::protocol;
using namespace std::chrono_literals;

TEST(Interfaces, EachConnectionShowsItsFourCollections) {
  VirtualMouse sim;
  // Nothing plugged means nothing is listed.
  EXPECT_TRUE(sim.Enumerate().empty());
  ASSERT_TRUE(sim.PlugReceiver(kStrix, true));
  const auto all = sim.Enumerate();
  ASSERT_EQ(all.size(), 4u);
  int accepted = 0;
  int upgrade = 0;
  for (const HidDeviceInfo& i : all) {
    EXPECT_EQ(i.vendor_id, 0x1209);
    EXPECT_EQ(i.product_id, 0x0A5B);
    EXPECT_EQ(i.release_number, 0x0102);  // the receiver's own version
    // Of the four collections, exactly one is accepted and one is for upgrades. The accepted one
    // is the command interface.
    if (IsAcceptedCollection(i.usage_page, i.usage)) {
      ++accepted;
      EXPECT_EQ(i.interface_number, kCommandInterface);
    }
    if (IsUpgradeCollection(i.usage_page, i.usage)) ++upgrade;
  }
  EXPECT_EQ(accepted, 1);
  EXPECT_EQ(upgrade, 1);
  EXPECT_TRUE(sim.PlugCable(kStrix, true));
  // The cable reports the mouse firmware 0x0105, not the receiver's 0x0102, and adds four
  // interfaces of its own.
  EXPECT_EQ(FindInterface(sim, 0x0A5A, kCommandInterface)->release_number, 0x0105);
  EXPECT_EQ(sim.Enumerate().size(), 8u);
}

TEST(Interfaces, ModelsWithoutThatConnectionRefuseThePlug) {
  VirtualMouse sim;
  // Lance has no receiver, Vireo Air has no cable, and 999 is no model. The sim also refuses power
  // and battery changes for Lance, and nothing gets listed.
  EXPECT_FALSE(sim.PlugReceiver(kLance, true));
  EXPECT_FALSE(sim.PlugCable(kVireoAir, true));
  EXPECT_FALSE(sim.PlugCable(999, true));
  EXPECT_FALSE(sim.SetPowered(kLance, false));
  EXPECT_FALSE(sim.SetBattery(kLance, 50, 0));
  EXPECT_TRUE(sim.Enumerate().empty());
}

TEST(Interfaces, FindModelByNumberNameOrCode) {
  VirtualMouse sim;
  // A model is found by device type, full name or model code. The lowercase inputs show that case
  // is ignored. "quorvex vireo" gives Vireo, not Vireo Air.
  EXPECT_EQ(sim.FindModel("121"), kVireoAir);
  EXPECT_EQ(sim.FindModel("quorvex vireo"), kVireo);
  EXPECT_EQ(sim.FindModel("sx20"), kStrix);
  // An unknown number or an empty string gives 0.
  EXPECT_EQ(sim.FindModel("130"), 0);
  EXPECT_EQ(sim.FindModel(""), 0);
}

TEST(DeviceInfo, EveryModelOnEveryConnection) {
  struct Case {
    std::int32_t type;
    std::uint16_t pid;
    bool receiver;
    const char* code;
    std::uint8_t sensor;
    int rate_step;
    std::uint8_t battery;
  };
  // Vireo and Vireo Air share the receiver identity 0x0A70. Lance reports battery 0.
  const Case cases[] = {
      {kStrix, 0x0A5A, false, "SX20", 149, 7, 80}, {kStrix, 0x0A5B, true, "SX20", 149, 7, 80},
      {kLance, 0x0A60, false, "LN11", 16, 4, 0},   {kShade, 0x0A61, false, "SH25", 17, 4, 80},
      {kShade, 0x0A62, true, "SH25", 17, 4, 80},   {kVireo, 0x0A63, false, "VR22", 25, 5, 80},
      {kVireo, 0x0A70, true, "VR22", 25, 5, 80},   {kVireoAir, 0x0A70, true, "VA21", 25, 4, 80},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    VirtualMouse sim;
    ASSERT_TRUE(c.receiver ? sim.PlugReceiver(c.type, true) : sim.PlugCable(c.type, true));
    auto h = OpenInterface(sim, c.pid);
    ASSERT_TRUE(h);
    const Bytes answer = Ask(*h, BuildGet(kGetDeviceInfo));
    ASSERT_EQ(answer.size(), 32u);
    EXPECT_EQ(answer[1], 0x00);
    const DeviceInfo info = ParseDeviceInfo(answer);
    EXPECT_EQ(info.model_code, c.code);
    EXPECT_EQ(info.sensor_code, c.sensor);
    EXPECT_EQ(info.rate_step, c.rate_step);
    EXPECT_EQ(info.battery_level, c.battery);
    EXPECT_EQ(info.connected, 1);
  }
}

TEST(DeviceInfo, TwoModelsBehindReceiversOfTheSameIdentity) {
  VirtualMouse sim;
  sim.PlugReceiver(kVireo, true);
  sim.PlugReceiver(kVireoAir, true);
  // Both receivers have the same identity, so skip picks the first or second match in enumeration
  // order, which here follows the plug order.
  auto first = OpenInterface(sim, 0x0A70, kCommandInterface, 0);
  auto second = OpenInterface(sim, 0x0A70, kCommandInterface, 1);
  ASSERT_TRUE(first && second);
  EXPECT_EQ(ParseDeviceInfo(Ask(*first, BuildGet(kGetDeviceInfo))).model_code, "VR22");
  EXPECT_EQ(ParseDeviceInfo(Ask(*second, BuildGet(kGetDeviceInfo))).model_code, "VA21");
}

TEST(DeviceInfo, VersionCommandTellsTheMouseFirmware) {
  VirtualMouse sim;
  sim.PlugReceiver(kVireo, true);
  auto h = OpenInterface(sim, 0x0A70);
  EXPECT_EQ(VersionText(ParseVersion(Ask(*h, BuildGet(kGetVersion)))), "104");
}

TEST(Receiver, SwitchedOffMouseAnswersNothingButTheReceiverReportsItComing) {
  VirtualMouse sim;
  ASSERT_TRUE(sim.SetPowered(kStrix, false));
  ASSERT_TRUE(sim.SetBattery(kStrix, 0x55, 0x01));
  sim.PlugReceiver(kStrix, true);
  auto h = OpenInterface(sim, 0x0A5B);
  ASSERT_TRUE(h);
  // A mouse that is switched off leaves the request unanswered, so Ask returns empty after 30 ms.
  EXPECT_EQ(Ask(*h, BuildGet(kGetDeviceInfo), 30), Bytes{});

  ASSERT_TRUE(sim.SetPowered(kStrix, true));
  const Bytes on = ReadReport(*h).value();
  ASSERT_EQ(on.size(), 32u);
  // Power on sends an unsolicited report: C0 01, then the two battery values given to SetBattery,
  // 0x55 and 0x01.
  EXPECT_EQ(Bytes(on.begin(), on.begin() + 4), (Bytes{0xC0, 0x01, 0x55, 0x01}));
  EXPECT_EQ(ParseDeviceInfo(Ask(*h, BuildGet(kGetDeviceInfo))).model_code, "SX20");

  ASSERT_TRUE(sim.SetPowered(kStrix, false));
  const Bytes off = ReadReport(*h).value();
  EXPECT_EQ(Bytes(off.begin(), off.begin() + 4), (Bytes{0xC0, 0x00, 0x00, 0x00}));
  // Switching to the state it is in reports nothing.
  ASSERT_TRUE(sim.SetPowered(kStrix, false));
  EXPECT_EQ(ReadReport(*h, 20), Bytes{});
}

TEST(Receiver, BatteryChangesAreReportedOnlyWhileTheMouseIsLinked) {
  VirtualMouse sim;
  sim.PlugReceiver(kShade, true);
  auto h = OpenInterface(sim, 0x0A62);
  ASSERT_TRUE(sim.SetBattery(kShade, 40, 2));
  const Bytes report = ReadReport(*h).value();
  // The battery change is reported as C0 01, then level 40 and value 2, and device info then shows
  // 40.
  EXPECT_EQ(Bytes(report.begin(), report.begin() + 4), (Bytes{0xC0, 0x01, 40, 2}));
  EXPECT_EQ(ParseDeviceInfo(Ask(*h, BuildGet(kGetDeviceInfo))).battery_level, 40);

  sim.SetPowered(kShade, false);
  ReadReport(*h);  // C0 00
  ASSERT_TRUE(sim.SetBattery(kShade, 30, 0));
  // Once the mouse is off, a battery change produces no report.
  EXPECT_EQ(ReadReport(*h, 20), Bytes{});
}

TEST(DpiButton, CyclesWithinTheStoredCountAndReportsThroughTheConnectionInUse) {
  VirtualMouse sim;
  sim.PlugReceiver(kStrix, true);
  sim.PlugCable(kStrix, true);
  auto receiver = OpenInterface(sim, 0x0A5B);
  auto cable = OpenInterface(sim, 0x0A5A);
  ASSERT_TRUE(receiver && cable);

  // Factory: 4 stages, stage 1 current → 2, 3, 0, 1.
  const std::uint8_t expected[] = {0x24, 0x34, 0x04, 0x14};
  for (std::uint8_t byte : expected) {
    ASSERT_TRUE(sim.PressDpiButton(kStrix));
    const Bytes r = ReadReport(*cable).value();
    ASSERT_EQ(r.size(), 32u);
    EXPECT_EQ(r[0], kDpiStageReport);
    EXPECT_EQ(r[1], byte);
  }
  EXPECT_EQ(ReadReport(*receiver, 10), Bytes{});  // the cable is preferred

  sim.PlugCable(kStrix, false);
  ASSERT_TRUE(sim.PressDpiButton(kStrix));
  EXPECT_EQ(ReadReport(*receiver).value()[1], 0x24);
  // After four presses the index is back at 1. One more press over the receiver makes it 2, which
  // the get confirms.
  EXPECT_EQ(ParseDpiStages(Ask(*receiver, BuildGet(kGetDpiStages))).index, 2);

  // Switched off and off the cable, the button does nothing.
  sim.SetPowered(kStrix, false);
  ReadReport(*receiver);  // C0 00
  // With neither the cable nor power, the press fails and the stored index stays 2.
  EXPECT_FALSE(sim.PressDpiButton(kStrix));
  EXPECT_EQ(sim.Memory(kStrix)->dpi.index, 2);
}

TEST(DpiButton, SingleStageStaysOnItsStage) {
  VirtualMouse sim;
  sim.PlugCable(kLance, true);
  auto h = OpenInterface(sim, 0x0A60);
  DpiStages one;
  one.count = 1;
  Ask(*h, BuildSetDpiStages(one));
  ASSERT_TRUE(sim.PressDpiButton(kLance));
  // With one stage the press keeps index 0: 0x01 is stage 0 of 1.
  EXPECT_EQ(ReadReport(*h).value()[1], 0x01);
}

TEST(Plugging, EventsNameEveryInterfaceAndUnplugKillsItsHandles) {
  VirtualMouse sim;
  std::vector<DeviceChangeEvent> events;
  sim.SetDeviceChangeCallback([&](const DeviceChangeEvent& e) { events.push_back(e); });

  sim.PlugReceiver(kStrix, true);
  ASSERT_EQ(events.size(), 4u);
  for (int n = 0; n < 4; ++n) {
    EXPECT_TRUE(events[static_cast<std::size_t>(n)].arrived);
    // Each event's interface name carries the identity and the interface number MI_00 to MI_03.
    const std::string tag = "VID_1209&PID_0A5B&MI_0" + std::to_string(n);
    EXPECT_NE(events[static_cast<std::size_t>(n)].interface_name.find(tag), std::string::npos)
        << events[static_cast<std::size_t>(n)].interface_name;
  }
  // Event 2 is interface MI_02, whose path is the one enumeration gives for the command interface.
  const std::string command_path = events[2].path;
  EXPECT_EQ(FindInterface(sim, 0x0A5B, kCommandInterface)->path, command_path);

  auto h = sim.Open(command_path);
  ASSERT_TRUE(h);
  // A reader waiting on the interface wakes with an error when it goes.
  std::atomic<int> result{1};
  std::thread reader([&] {
    std::uint8_t buffer[65];
    result = h->Read(buffer, sizeof buffer, 2000);
  });
  // The pause lets the reader block in Read before the unplug.
  std::this_thread::sleep_for(20ms);
  events.clear();
  sim.PlugReceiver(kStrix, false);
  reader.join();
  EXPECT_EQ(result, -1);
  ASSERT_EQ(events.size(), 4u);
  EXPECT_FALSE(events[2].arrived);
  EXPECT_EQ(events[2].path, command_path);
  EXPECT_NE(events[2].interface_name.find("VID_1209&PID_0A5B&MI_02"), std::string::npos);
  const Request get = BuildGet(kGetDeviceInfo);
  EXPECT_EQ(h->Write(get.bytes.data(), get.length), -1);
  EXPECT_TRUE(sim.Enumerate().empty());
  // After the unplug the dead handle cannot write, nothing is listed, and the old path no longer
  // opens.
  EXPECT_EQ(sim.Open(command_path), nullptr);

  // Plugged in again: new nodes; the old handle stays dead.
  events.clear();
  sim.PlugReceiver(kStrix, true);
  ASSERT_EQ(events.size(), 4u);
  // Plugging in again gives a new path, so the old one is never reused.
  EXPECT_NE(events[2].path, command_path);
  EXPECT_EQ(h->Write(get.bytes.data(), get.length), -1);
  // Plugging what is plugged raises nothing.
  events.clear();
  EXPECT_TRUE(sim.PlugReceiver(kStrix, true));
  EXPECT_TRUE(events.empty());
}

TEST(Plugging, TheCallbackMayCallBackIntoTheSim) {
  VirtualMouse sim;
  std::size_t seen = 0;
  sim.SetDeviceChangeCallback([&](const DeviceChangeEvent&) { seen = sim.Enumerate().size(); });
  sim.PlugCable(kLance, true);
  // seen is overwritten on every event, so 4 shows the last callback's Enumerate listed all four
  // interfaces. Calling back into the sim from the callback returned rather than blocking.
  EXPECT_EQ(seen, 4u);
}

class Faults : public ::testing::Test {
 protected:
  void SetUp() override {
    sim_.PlugCable(kVireo, true);
    handle_ = OpenInterface(sim_, 0x0A63);
    ASSERT_TRUE(handle_);
  }
  VirtualMouse sim_;
  std::unique_ptr<HidHandle> handle_;
};

TEST_F(Faults, DroppedAnswersVanishButTheCommandStillActs) {
  // The next two answers are dropped, but the set command is still applied. The third request's
  // answer shows rate code 4.
  sim_.DropAnswers(2);
  EXPECT_EQ(Ask(*handle_, BuildSetReportRate(4), 20), Bytes{});
  EXPECT_EQ(Ask(*handle_, BuildGet(kGetReportRate), 20), Bytes{});
  EXPECT_EQ(ParseReportRate(Ask(*handle_, BuildGet(kGetReportRate))), 4);
}

TEST_F(Faults, LateAnswersComeAfterTheDelay) {
  sim_.DelayAnswers(80ms);
  Send(*handle_, BuildGet(kGetReportRate));
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(ReadReport(*handle_, 10), Bytes{});
  const Bytes late = ReadReport(*handle_, 1000).value();
  // The answer is due 80 ms after the send, and 70 ms leaves margin for clock granularity.
  EXPECT_GE(std::chrono::steady_clock::now() - start, 70ms);
  ASSERT_FALSE(late.empty());
  EXPECT_EQ(late[0], kGetReportRate);
  // An unsolicited report is not held back by a late answer ahead of it.
  Send(*handle_, BuildGet(kGetReportRate));
  sim_.PressDpiButton(kVireo);
  // The button report comes within 30 ms, ahead of the second delayed answer.
  EXPECT_EQ(ReadReport(*handle_, 30).value()[0], kDpiStageReport);
  sim_.ClearFaults();
  // Clearing faults does not cancel an answer already delayed. It arrives, and after it answers
  // come at once.
  ReadReport(*handle_, 1000);  // the late one
  EXPECT_FALSE(Ask(*handle_, BuildGet(kGetReportRate), 10).empty());
}

TEST_F(Faults, GarbledAnswersLookLikeAnswersWithWrongData) {
  const Bytes good = Ask(*handle_, BuildGet(kGetDpiStages));
  sim_.GarbleAnswers(1);
  const Bytes bad = Ask(*handle_, BuildGet(kGetDpiStages));
  ASSERT_EQ(bad.size(), good.size());
  EXPECT_EQ(bad[0], good[0]);
  EXPECT_EQ(bad[1], 0x00);
  // The garbled answer keeps its length, command byte and status 0x00, so only the parsed data
  // shows the damage.
  EXPECT_NE(ParseDpiStages(bad), ParseDpiStages(good));
  // Only one answer is garbled, and the next matches the good one.
  EXPECT_EQ(Ask(*handle_, BuildGet(kGetDpiStages)), good);
}

TEST(Threads, ReadWaitsForAReportFromAnotherThreadWithoutSpinning) {
  VirtualMouse sim;
  sim.PlugCable(kStrix, true);
  auto h = OpenInterface(sim, 0x0A5A);
  std::thread presser([&] {
    std::this_thread::sleep_for(30ms);
    sim.PressDpiButton(kStrix);
  });
  const auto start = std::chrono::steady_clock::now();
  const Bytes r = ReadReport(*h, 2000).value();
  const auto waited = std::chrono::steady_clock::now() - start;
  presser.join();
  ASSERT_FALSE(r.empty());
  EXPECT_EQ(r[0], kDpiStageReport);
  // The read ends when the press lands at about 30 ms, well inside its 2000 ms limit.
  EXPECT_LT(waited, 1500ms);
  // A read with nothing coming waits its time-out and returns 0.
  const auto before = std::chrono::steady_clock::now();
  EXPECT_EQ(ReadReport(*h, 40), Bytes{});
  // With nothing coming, the read lasts its 40 ms and returns no bytes. 35 ms leaves margin.
  EXPECT_GE(std::chrono::steady_clock::now() - before, 35ms);
}

TEST(Threads, WaitSeesAReportFromAnotherThreadWithoutTakingIt) {
  VirtualMouse sim;
  sim.PlugCable(kStrix, true);
  auto h = OpenInterface(sim, 0x0A5A);
  Waker waker;
  std::thread presser([&] {
    std::this_thread::sleep_for(30ms);
    sim.PressDpiButton(kStrix);
  });
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(h->WaitReadable(10000, waker), 1);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
  presser.join();
  // WaitReadable returned 1 without consuming the report, so a read with time-out 0 still finds
  // it. The next wait then times out with 0.
  EXPECT_EQ(ReadReport(*h, 0).value().at(0), kDpiStageReport);
  EXPECT_EQ(h->WaitReadable(20, waker), 0);
}

TEST(Threads, WaitEndsWhenALateAnswerIsDue) {
  VirtualMouse sim;
  sim.PlugCable(kStrix, true);
  auto h = OpenInterface(sim, 0x0A5A);
  Waker waker;
  sim.DelayAnswers(80ms);
  const auto start = std::chrono::steady_clock::now();
  Send(*h, BuildGet(kGetReportRate));
  // Nothing is queued when it becomes due, yet the wait must not sleep on past it.
  EXPECT_EQ(h->WaitReadable(10000, waker), 1);
  const auto waited = std::chrono::steady_clock::now() - start;
  // The delayed answer is due at 80 ms, and the wait ends then, not at its 10 s limit.
  EXPECT_GE(waited, 75ms);
  EXPECT_LT(waited, 2s);
  EXPECT_EQ(ReadReport(*h, 0).value().at(0), kGetReportRate);
}

TEST(Threads, UnplugEndsAWaitOnItsInterfaces) {
  VirtualMouse sim;
  sim.PlugCable(kStrix, true);
  auto h = OpenInterface(sim, 0x0A5A);
  Waker waker;
  std::thread user([&] {
    std::this_thread::sleep_for(30ms);
    sim.PlugCable(kStrix, false);
  });
  const auto start = std::chrono::steady_clock::now();
  // Unplugging the interface ends the wait with -1 long before its limit.
  EXPECT_EQ(h->WaitReadable(10000, waker), -1);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
  user.join();
}

TEST(Threads, CommandsAndButtonPressesFromManyThreads) {
  VirtualMouse sim;
  sim.PlugCable(kStrix, true);
  std::atomic<int> answered{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    // Each of four threads asks 50 times on its own handle. A reply with no bytes within 500 ms
    // ends that request's loop uncounted, so the total falls short of 200.
    threads.emplace_back([&] {
      auto h = OpenInterface(sim, 0x0A5A);
      for (int i = 0; i < 50; ++i) {
        // Button reports land on every handle; only count the answers.
        Send(*h, BuildGet(kGetDpiStages));
        for (;;) {
          const Bytes r = ReadReport(*h, 500).value_or(Bytes{});
          if (r.empty()) break;
          if (r[0] == kGetDpiStages) {
            ++answered;
            break;
          }
        }
      }
    });
  }
  threads.emplace_back([&] {
    for (int i = 0; i < 40; ++i) sim.PressDpiButton(kStrix);
  });
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(answered, 200);
  // The 40 presses start from the factory index 1 with four stages, so the index ends at (1 + 40)
  // % 4 = 1.
  EXPECT_EQ(sim.Memory(kStrix)->dpi.index, (1 + 40) % 4);
}

TEST(Threads, HandlesOutliveTheSim) {
  std::unique_ptr<HidHandle> h;
  {
    VirtualMouse sim;
    sim.PlugCable(kLance, true);
    h = OpenInterface(sim, 0x0A60);
  }
  std::uint8_t buffer[65];
  // Reading from a handle whose sim is gone returns -1.
  EXPECT_EQ(h->Read(buffer, sizeof buffer, 10), -1);
}

}  // namespace
}  // namespace qv::sim::test

namespace qv::sim::test {
namespace {

TEST(Catalogue, ModelsAreGatheredByDeviceTypeWithTheirFacts) {
  std::vector<CatalogueEntry> entries;
  std::vector<NamedModel> names;
  // The names and identities of the default models are pulled apart, then regrouped by
  // DescribeModels.
  for (const ModelDescription& m : DefaultModels()) {
    names.push_back({m.name, m.device_type});
    entries.insert(entries.end(), m.identities.begin(), m.identities.end());
  }
  // A model no name belongs to, with a code the facts table does not know.
  entries.push_back({0x1209, 0x0B00, 130, 1, "ZZ99"});
  names.push_back({"Nameless", 140});  // no identity: no mouse
  const std::vector<ModelDescription> models = DescribeModels(names, entries);
  // There are five default models plus type 130. Type 140 has no identity and is dropped. Strix
  // has two identities, cable 0x0A5A and receiver 0x0A5B.
  ASSERT_EQ(models.size(), 6u);
  EXPECT_EQ(models[0].name, "Quorvex Strix Pro");
  EXPECT_EQ(models[0].identities.size(), 2u);
  EXPECT_EQ(models[0].facts.rate_capability, 0x40);
  EXPECT_EQ(models[4].identities.size(), 1u);  // Vireo Air: the receiver only
  EXPECT_EQ(models[5].name, "130");
  // Type 130 has no name, so its name falls back to the number. The test expects its facts to mark
  // it wireless.
  EXPECT_TRUE(models[5].facts.wireless);

  VirtualMouse sim(models);
  // Type 130 is plugged through a receiver, and its command interface answers device info with the
  // code from its identity.
  ASSERT_TRUE(sim.PlugReceiver(130, true));
  auto h = OpenInterface(sim, 0x0B00);
  ASSERT_TRUE(h);
  EXPECT_EQ(protocol::ParseDeviceInfo(Ask(*h, protocol::BuildGet(protocol::kGetDeviceInfo))).model_code,
            "ZZ99");
}

}  // namespace
}  // namespace qv::sim::test
