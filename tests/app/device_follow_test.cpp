// Following the device: scans at start, plugging and unplugging, the home page's states and
// choice, the mouse's own reports and failed commands.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "device/fake_hid.h"
#include "main_window_fixture.h"
#include "profiles/profile_manager.h"

namespace qv::test {
namespace {

using namespace std::chrono_literals;

using DeviceFollowTest = MainWindowTest;

TEST_F(DeviceFollowTest, StartWithAMouseOnItsCableShowsItOnline) {
  mouse_->PlugCable(kStrixPro, true);
  Start();
  ASSERT_TRUE(WaitIdle());
  EXPECT_TRUE(window_->DevicePresent());
  EXPECT_TRUE(window_->PagesShown());
  EXPECT_EQ(Title(), LookupText(51));
  EXPECT_EQ(window_->CurrentDeviceType(), kStrixPro);
  EXPECT_EQ(manager_->CurrentDeviceType(), kStrixPro);
  // The remembered 101 of this start is replaced by the list's choice.
  EXPECT_EQ(AppContext::Get().ReadSetting("DeviceType"), kStrixPro);
  const auto entry = Entry(kStrixPro);
  ASSERT_TRUE(entry);
  EXPECT_GT(entry->online, 0);
  EXPECT_EQ(entry->mode, 0);
  EXPECT_EQ(entry->version, static_cast<int>(mouse_->Status(kStrixPro)->firmware_version));
  EXPECT_EQ(Entry(kLance)->online, 0);
  // The first device page is shown; the home page keeps the list for when it is chosen.
  EXPECT_EQ(TabIndex(), 1);
  EXPECT_TRUE(window_->GetControl(ctl::kDeviceList)->IsVisible());
  EXPECT_FALSE(window_->GetControl(ctl::kNoDevicePicture)->IsVisible());
  // The model's database is open and its settings were read back once, in full.
  EXPECT_NE(store_.database_path().find("strix_pro_data1.db"), std::string::npos);
  EXPECT_EQ(Sent(protocol::kGetPrepare), 1u);
  EXPECT_EQ(sink_.models, (std::vector<std::string>(sink_.models.size(), "Quorvex Strix Pro")));
  EXPECT_FALSE(sink_.models.empty());
  // Four profiles for a new model, the first one current and shown on the profile button.
  EXPECT_EQ(ListProfiles(window_->Context()).size(), 4u);
  EXPECT_EQ(window_->GetControlAs<DUI::MControlFont>(ctl::kProfileButton)->GetTitle(),
            ProfileDisplayNameOf(window_->Context(), window_->State().current_profile()));
  // The update page's firmware check follows a successful read-back.
  EXPECT_EQ(features_.Tasks(),
            (std::vector<DeviceTask>{task::kFirmwareCheck, task::kSoftwareCheck}));
}

TEST_F(DeviceFollowTest, AMouseBehindItsReceiverShowsOnlineBesideAWiredOne) {
  constexpr std::int32_t kVireoAir = 121;  // receiver only
  mouse_->PlugCable(kStrixPro, true);
  mouse_->PlugReceiver(kVireoAir, true);
  mouse_->PlugReceiver(kShade, true);
  Start();
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(window_->CurrentDeviceType(), kStrixPro);  // the cable still comes first
  EXPECT_EQ(Title(), LookupText(51));
  for (const std::int32_t type : {kVireoAir, kShade}) {
    const auto entry = Entry(type);
    ASSERT_TRUE(entry) << type;
    EXPECT_GT(entry->online, 0) << type;
    EXPECT_EQ(entry->mode, 1) << type;
  }
  EXPECT_GT(Entry(kStrixPro)->online, 0);
  EXPECT_EQ(Entry(kLance)->online, 0);
}

TEST_F(DeviceFollowTest, PlugAndUnplugQueueRescansThatUpdateTheHomePage) {
  Start();
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(Title(), LookupText(50));
  EXPECT_FALSE(Shown(ctl::kDeviceList));
  EXPECT_TRUE(Shown(ctl::kNoDevicePicture));
  EXPECT_FALSE(Shown(ctl::kTabBar));

  mouse_->PlugReceiver(kStrixPro, true);
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(Title(), LookupText(52));
  EXPECT_EQ(Entry(kStrixPro)->mode, 1);
  EXPECT_GT(Entry(kStrixPro)->online, 0);
  EXPECT_TRUE(Shown(ctl::kTabBar));

  // The cable joins the receiver: the wired interface wins.
  mouse_->PlugCable(kStrixPro, true);
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(Title(), LookupText(51));
  EXPECT_EQ(manager_->CurrentConnection(), 0);

  mouse_->PlugCable(kStrixPro, false);
  mouse_->PlugReceiver(kStrixPro, false);
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(Title(), LookupText(50));
  EXPECT_FALSE(window_->DevicePresent());
  EXPECT_FALSE(window_->PagesShown());
  EXPECT_EQ(Entry(kStrixPro)->online, 0);
  EXPECT_TRUE(Shown(ctl::kNoDevicePicture));
  EXPECT_EQ(TabIndex(), 0);
  EXPECT_EQ(window_->TasksRun(), window_->TasksQueued());
}

TEST_F(DeviceFollowTest, DeviceChangeFilter) {
  mouse_->PlugCable(kLance, true);
  Start();
  ASSERT_TRUE(WaitIdle());
  struct Case {
    const char* name;
    bool arrived;
    std::vector<DeviceTask> queued;
  };
  const Case cases[] = {
      // Removal: only interface 2 of a catalogue identity counts; case does not matter.
      {"HID#VID_1209&PID_0A60&MI_02#hidraw9", false, {task::kRemoval}},
      {"hid#vid_1209&pid_0a60&mi_02#hidraw9", false, {task::kRemoval}},
      {"HID#VID_1209&PID_0A60&MI_01#hidraw9", false, {}},
      {"HID#VID_1209&PID_0A60#hidraw9", false, {}},
      {"HID#VID_046D&PID_C077&MI_02#hidraw9", false, {}},
      // Arrival of something that is not there (or not ours) queues nothing.
      {"HID#VID_046D&PID_C077&MI_00#hidraw9", true, {}},
      {"HID#VID_1209&PID_0A5B&MI_02#hidraw99", true, {}},
  };
  for (const Case& c : cases) {
    const std::uint64_t before = window_->TasksQueued();
    std::vector<DeviceTask> queued;
    window_->HandleDeviceChange({c.arrived, c.name, ""});
    queued = window_->Tasks().Snapshot();
    EXPECT_EQ(window_->TasksQueued() - before, c.queued.size()) << c.name;
    ASSERT_TRUE(WaitIdle());
  }
  // A real arrival of the receiver's command interface (PID_0A5B, leading zero kept).
  const std::uint64_t before = window_->TasksQueued();
  mouse_->PlugReceiver(kStrixPro, true);  // four interfaces arrive, one is ours
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(window_->TasksQueued() - before, 1u);
}

TEST_F(DeviceFollowTest, RemovalWithoutAnyDeviceIsIgnored) {
  Start();
  ASSERT_TRUE(WaitIdle());
  const std::uint64_t before = window_->TasksQueued();
  window_->HandleDeviceChange({false, "HID#VID_1209&PID_0A60&MI_02#hidraw9", ""});
  EXPECT_EQ(window_->TasksQueued(), before);
}

TEST_F(DeviceFollowTest, AStormOfPlugEventsEndsConsistent) {
  MainWindowOptions options = Options();
  options.timings.removal_settle = 500ms;  // the real settling wait
  Start(std::move(options));
  ASSERT_TRUE(WaitIdle());
  for (int i = 0; i < 50; ++i) {
    mouse_->PlugCable(kLance, i % 2 == 0);  // ends unplugged
    if (i % 7 == 0) std::this_thread::sleep_for(1ms);
  }
  ASSERT_TRUE(WaitIdle(30s));
  EXPECT_EQ(window_->TasksRun(), window_->TasksQueued());  // nothing lost, nothing twice
  EXPECT_EQ(Title(), LookupText(50));
  EXPECT_FALSE(window_->DevicePresent());
  EXPECT_EQ(Entry(kLance)->online, 0);

  for (int i = 0; i < 51; ++i) mouse_->PlugCable(kLance, i % 2 == 0);  // ends plugged
  ASSERT_TRUE(WaitIdle(30s));
  EXPECT_EQ(window_->TasksRun(), window_->TasksQueued());
  EXPECT_EQ(Title(), LookupText(51));
  EXPECT_GT(Entry(kLance)->online, 0);
  EXPECT_EQ(window_->CurrentDeviceType(), kLance);
}

TEST_F(DeviceFollowTest, UnplugInTheMiddleOfAJobLeavesNoDeviceShown) {
  struct Case {
    const char* name;
    std::uint8_t pull_at;   // the cable goes while this command is on its way
    DeviceTask then_queue;  // a task queued once the start is done (0: none)
  };
  for (const Case& c : {Case{"read-back at start", protocol::kGetReportRate, 0},
                        Case{"DPI task", protocol::kSetDpiStages, task::kDpiValues},
                        Case{"profile switch", protocol::kSetReportRate, task::kProfileSwitch}}) {
    SCOPED_TRACE(c.name);
    mouse_->PlugCable(kLance, true);
    std::atomic<int> pulls{0};
    std::atomic<bool> armed{c.then_queue == 0};
    backend_->on_write = [&](std::uint8_t command) {
      if (armed && command == c.pull_at && pulls.fetch_add(1) == 0)
        mouse_->PlugCable(kLance, false);
    };
    Start();
    ASSERT_TRUE(WaitIdle());
    if (c.then_queue != 0) {
      armed = true;
      window_->QueueTask(c.then_queue);
      ASSERT_TRUE(WaitIdle());
    }
    EXPECT_EQ(pulls.load(), 1);
    EXPECT_EQ(Title(), LookupText(50));
    EXPECT_FALSE(window_->DevicePresent());
    EXPECT_EQ(Entry(kLance)->online, 0);
    EXPECT_EQ(window_->TasksRun(), window_->TasksQueued());
    backend_->on_write = nullptr;
    window_.reset();
  }
}

TEST_F(DeviceFollowTest, ChoosingAWirelessModelReadsItsSettingsBack) {
  mouse_->PlugReceiver(kStrixPro, true);
  mouse_->PlugReceiver(kShade, true);
  Start();
  ASSERT_TRUE(WaitIdle());
  ASSERT_GT(Entry(kStrixPro)->online, 0);
  ASSERT_GT(Entry(kShade)->online, 0);
  const std::int32_t other = window_->CurrentDeviceType() == kShade ? kStrixPro : kShade;

  sink_.models.clear();
  backend_->ClearWrites();
  window_->SelectTab(0);
  ASSERT_TRUE(Choose(*window_, other));
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(Title(), LookupText(52));
  EXPECT_EQ(window_->CurrentDeviceType(), other);
  EXPECT_EQ(manager_->CurrentDeviceType(), other);
  EXPECT_EQ(AppContext::Get().ReadSetting("DeviceType"), other);
  EXPECT_EQ(Sent(protocol::kGetDeviceInfo), 1u);  // task 4 read the settings back
  EXPECT_EQ(sink_.models.size(), 1u);             // the description of the new model
  EXPECT_EQ(TabIndex(), 1);
  EXPECT_TRUE(Shown(ctl::kTabBar));

  // The same model again: its description is not reloaded, but its settings are read again.
  sink_.models.clear();
  window_->SelectTab(0);
  ASSERT_TRUE(Choose(*window_, other));
  ASSERT_TRUE(WaitIdle());
  EXPECT_TRUE(sink_.models.empty());
  EXPECT_EQ(Sent(protocol::kGetDeviceInfo), 2u);
}

TEST_F(DeviceFollowTest, ChoosingAWiredModelOrAMissingOne) {
  mouse_->PlugCable(kLance, true);
  mouse_->PlugCable(kStrixPro, true);
  Start();
  ASSERT_TRUE(WaitIdle());
  const std::int32_t other = window_->CurrentDeviceType() == kLance ? kStrixPro : kLance;
  backend_->ClearWrites();
  window_->SelectTab(0);
  ASSERT_TRUE(Choose(*window_, other));
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(Title(), LookupText(51));
  EXPECT_EQ(window_->CurrentDeviceType(), other);
  EXPECT_EQ(Sent(protocol::kGetDeviceInfo), 0u);  // no task for a wired model

  // A model that is not connected: the message box, and nothing changes.
  std::string caption;
  std::string text;
  host_.AnswerModal("MessageBox", [&](DUI::MWindow& w) {
    auto& box = dynamic_cast<DUI::MDialog&>(w);
    caption = box.GetControlAs<DUI::MText>(35)->GetTitle();
    text = box.GetControlAs<DUI::MText>(36)->GetTitle();
  });
  window_->SelectTab(0);
  ASSERT_TRUE(Choose(*window_, kShade));
  EXPECT_EQ(caption, LookupText(57));
  EXPECT_EQ(text, LookupText(56));
  EXPECT_EQ(window_->CurrentDeviceType(), other);
  EXPECT_EQ(AppContext::Get().ReadSetting("DeviceType"), other);
  EXPECT_EQ(List().GetSelectDevice(), other);
  EXPECT_EQ(Title(), LookupText(51));
}

TEST_F(DeviceFollowTest, StageReportChangesOnlyWhatDiffers) {
  mouse_->PlugCable(kLance, true);
  sim::MouseMemory memory = *mouse_->Memory(kLance);
  memory.dpi.count = 3;
  memory.dpi.index = 1;
  ASSERT_TRUE(mouse_->SetMemory(kLance, memory));
  Start();
  ASSERT_TRUE(WaitIdle());
  const std::int32_t profile = window_->State().current_profile();
  // The page shows 3 stages and stage 0; a marker shows whether the count is written.
  window_->SetLastDpiStage(3, 0);
  store_.SetConfigValue(profile, config_key::kDpiCount, 5);
  backend_->ClearWrites();

  ASSERT_TRUE(mouse_->PressDpiButton(kLance));  // reports 0x23: count 3, stage 2
  ASSERT_TRUE(WaitFor([&] { return window_->State().dpi_stage_index() == 2; }));
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(store_.GetConfigInt(profile, config_key::kDpiIndex), 2);
  EXPECT_EQ(store_.GetConfigInt(profile, config_key::kDpiCount), 5);
  EXPECT_EQ(sink_.rebuilt.load(), 0);
  EXPECT_EQ(sink_.selected_stages, (std::vector<int>{2}));
  EXPECT_EQ(window_->State().last_sent_stage_index(), 2);
  EXPECT_TRUE(backend_->Writes().empty());  // nothing goes back to the mouse

  // One stage only: every press reports the same 0x01; only the first changes anything.
  memory = *mouse_->Memory(kLance);
  memory.dpi.count = 1;
  memory.dpi.index = 0;
  ASSERT_TRUE(mouse_->SetMemory(kLance, memory));
  sink_.selected_stages.clear();
  ASSERT_TRUE(mouse_->PressDpiButton(kLance));
  ASSERT_TRUE(WaitFor([&] { return window_->State().dpi_stage_count() == 1; }));
  ASSERT_TRUE(WaitIdle());
  store_.SetConfigValue(profile, config_key::kDpiCount, 5);
  store_.SetConfigValue(profile, config_key::kDpiIndex, 5);
  ASSERT_TRUE(mouse_->PressDpiButton(kLance));
  std::this_thread::sleep_for(50ms);
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(sink_.rebuilt.load(), 1);
  EXPECT_EQ(sink_.selected_stages, (std::vector<int>{0}));
  EXPECT_EQ(store_.GetConfigInt(profile, config_key::kDpiCount), 5);
  EXPECT_EQ(store_.GetConfigInt(profile, config_key::kDpiIndex), 5);
}

TEST_F(DeviceFollowTest, ConnectionReportsSwitchPagesAndBattery) {
  mouse_->PlugReceiver(kStrixPro, true);
  mouse_->SetBattery(kStrixPro, 0x40, 0x00);
  Start();
  ASSERT_TRUE(WaitIdle());
  ASSERT_EQ(Title(), LookupText(52));
  window_->SetBatteryInfo(0x40, 0x00);

  // C0 00 00 00: the mouse is switched off.
  ASSERT_TRUE(mouse_->SetPowered(kStrixPro, false));
  ASSERT_TRUE(WaitFor([&] { return Title() == LookupText(50); }));
  ASSERT_TRUE(WaitIdle());
  EXPECT_FALSE(window_->PagesShown());
  EXPECT_EQ(TabIndex(), 0);
  EXPECT_FALSE(Shown(ctl::kTabBar));
  EXPECT_FALSE(Shown(ctl::kPageArea));
  EXPECT_EQ(Entry(kStrixPro)->online, 0);
  EXPECT_TRUE(Shown(ctl::kNoDevicePicture));
  // With no mouse the sidebar shows no battery level, not the last one.
  EXPECT_EQ(Battery().GetLevel(), 0);
  EXPECT_EQ(Battery().GetState(), 0x00);

  // Switched on: C0 01 with the battery.
  backend_->ClearWrites();
  ASSERT_TRUE(mouse_->SetPowered(kStrixPro, true));
  ASSERT_TRUE(WaitFor([&] { return Title() == LookupText(52); }));
  ASSERT_TRUE(WaitIdle());
  EXPECT_TRUE(window_->PagesShown());
  EXPECT_TRUE(Shown(ctl::kTabBar));
  EXPECT_EQ(TabIndex(), 1);
  EXPECT_GT(Entry(kStrixPro)->online, 0);
  EXPECT_GE(Sent(protocol::kGetDeviceInfo), 1u);  // read back after the connection

  // C0 01 55 01.
  ASSERT_TRUE(mouse_->SetBattery(kStrixPro, 0x55, 0x01));
  ASSERT_TRUE(WaitFor([&] { return Battery().GetLevel() == 0x55; }));
  EXPECT_EQ(Battery().GetState(), 0x01);
  EXPECT_EQ(Entry(kStrixPro)->battery_level, 0x55);
  EXPECT_EQ(Entry(kStrixPro)->battery_state, 0x01);
  EXPECT_EQ(window_->State().battery_level(), 0x55);
  EXPECT_TRUE(window_->Connected());
  EXPECT_TRUE(window_->PagesShown());
}

TEST_F(DeviceFollowTest, FailedCommandOnTheCableChangesNothingOnScreen) {
  mouse_->PlugCable(kLance, true);
  Start();
  ASSERT_TRUE(WaitIdle());
  const std::string title = Title();
  const auto devices = List().GetDevices();
  const int tab = TabIndex();
  window_->OnCommandFailure();
  Pump();
  EXPECT_EQ(Title(), title);
  EXPECT_EQ(TabIndex(), tab);
  const auto after = List().GetDevices();
  ASSERT_EQ(after.size(), devices.size());
  for (std::size_t i = 0; i < after.size(); ++i) {
    EXPECT_EQ(after[i].online, devices[i].online);
    EXPECT_EQ(after[i].mode, devices[i].mode);
  }
}

TEST_F(DeviceFollowTest, FailedCommandOnTheReceiverMarksTheMouseOnline) {
  mouse_->PlugReceiver(kStrixPro, true);
  Start();
  ASSERT_TRUE(WaitIdle());
  List().SetDeviceState(kStrixPro, 1, 0);
  window_->OnCommandFailure();
  Pump();
  EXPECT_GT(Entry(kStrixPro)->online, 0);
  EXPECT_EQ(Entry(kStrixPro)->mode, 1);
  EXPECT_EQ(Title(), LookupText(52));
}

// The job path: every failed command through the receiver marks the model online, also when
// the device pages are already shown.
TEST_F(DeviceFollowTest, FailedDpiCommandThroughTheReceiverMarksTheMouseOnlineWithPagesShown) {
  mouse_->PlugReceiver(kStrixPro, true);
  Start();
  ASSERT_TRUE(WaitIdle());
  ASSERT_TRUE(window_->PagesShown());
  List().SetDeviceState(kStrixPro, 1, 0);
  mouse_->DropAnswers(1);
  window_->QueueTask(9);
  ASSERT_TRUE(WaitIdle(10s));
  Pump();
  EXPECT_GT(Entry(kStrixPro)->online, 0);
  EXPECT_EQ(Entry(kStrixPro)->mode, 1);
}

TEST_F(DeviceFollowTest, DeviceChangesCloseTransientWindows) {
  Start();
  ASSERT_TRUE(WaitIdle());
  DUI::MDialog palette;
  palette.Create(nullptr, "PaletteDlg", kPopupStyle, 0, {0, 0, 100, 100});
  DUI::MDialog custom_key;
  custom_key.Create(nullptr, "CustomKeyDlg", kPopupStyle, 0, {0, 0, 100, 100});
  DUI::MDialog other;
  other.Create(nullptr, "SomethingElse", kPopupStyle, 0, {0, 0, 100, 100});
  ASSERT_TRUE(palette.IsVisible() && custom_key.IsVisible());

  mouse_->PlugCable(kLance, true);
  ASSERT_TRUE(WaitIdle());
  EXPECT_FALSE(palette.IsVisible());
  EXPECT_FALSE(custom_key.IsVisible());  // WM_CLOSE outside a modal run hides it
  EXPECT_TRUE(other.IsVisible());
}

}  // namespace
}  // namespace qv::test

namespace qv::test {
namespace {

// A supported mouse whose node may not be opened is not "no mouse": the home page names the
// node, the reason and the udev rule.
TEST_F(DeviceFollowTest, NodeThatCannotBeOpenedIsNamedWithItsReason) {
  auto fake = std::make_shared<FakeBackend>();
  FakeInterface& node = fake->Add("/dev/hidraw7", 0x1209, 0x0A5B, 0xFF01, 0x0010, 0x0102, 2);
  node.openable = false;
  node.open_error = "Permission denied";
  manager_ = std::make_unique<DeviceManager>(fake);
  Start();
  ASSERT_TRUE(WaitIdle());
  EXPECT_FALSE(window_->DevicePresent());
  EXPECT_TRUE(Shown(ctl::kNoDeviceText));
  ASSERT_TRUE(Shown(ctl::kOpenFailureText));
  const std::string hint =
      window_->GetControlAs<DUI::MControlFont>(ctl::kOpenFailureText)->GetTitle();
  EXPECT_NE(hint.find("/dev/hidraw7: Permission denied"), std::string::npos) << hint;
  EXPECT_NE(hint.find("70-quorvex.rules"), std::string::npos) << hint;
}

TEST(OpenFailureHint, EmptyWithoutFailures) {
  EXPECT_EQ(OpenFailureHint({}), "");
  EXPECT_EQ(OpenFailureHint({{"/dev/hidraw1", 0x1209, 0x0A5B, ""}, {"/dev/hidraw2", 0x1209, 0x0A5B, ""}}),
            "Cannot open /dev/hidraw1, /dev/hidraw2. Install the udev rule 70-quorvex.rules (see "
            "the README) and plug the mouse in again.");
}

}  // namespace
}  // namespace qv::test
