// The main window as a frame: initialisation, routing, tabs, closing, the tray icon and its
// menu, window messages, the second start, the small dialogs and the layout.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <chrono>
#include <thread>

#include "app/app_run.h"
#include "app/ui_message_box.h"
#include "main_window_fixture.h"
#include "platform/single_instance.h"

namespace qv::test {
namespace {

using namespace std::chrono_literals;

using MainFrameTest = MainWindowTest;

// Checked straight after CreateMain: the worker runs, the tray icon is added with the program name
// and text 50 as its tooltip, the five catalogue models are listed in file order, and the tabs
// have ids 1 to 5 and 7, with the first selected.
TEST_F(MainFrameTest, InitialisationFillsTheListAddsTheTrayIconAndStartsHome) {
  Start();
  EXPECT_TRUE(window_->IsWorkerRunning());
  EXPECT_TRUE(window_->Tray().IsAdded());
  // The program, then what it knows of the mouse: none is plugged.
  EXPECT_EQ(window_->Tray().Tooltip(), "Quorvex\n" + LookupText(50));
  EXPECT_EQ(window_->GetTitle(), "Quorvex");
  EXPECT_EQ(window_->GetClientRect(), (DUI::Rect{0, 0, 1300, 788}));
  // One entry per model, in file order.
  std::vector<std::int32_t> types;
  for (const auto& d : List().GetDevices()) types.push_back(d.device_type);
  EXPECT_EQ(types, (std::vector<std::int32_t>{120, 111, 125, 122, 121}));
  auto* tabs = window_->GetControlAs<DUI::MTabCtrl>(ctl::kTabBar);
  std::vector<int> ids;
  for (const auto& item : tabs->GetItems()) ids.push_back(item.id);
  EXPECT_EQ(ids, (std::vector<int>{1, 2, 3, 4, 5, 7}));
  EXPECT_EQ(tabs->GetSelectItem(), 0);
  EXPECT_EQ(window_->GetControlAs<DUI::MText>(ctl::kVersionText)->GetTitle(), "Version: v1.0.3");
  // The state title is read only after the start tasks are done; with no mouse plugged it shows
  // text 50.
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(Title(), LookupText(50));
}

// Each case sends a control id and code to OnMessage and checks both the answer and which page, if
// any, got the call. Pages always answer 1, so 1 with no page call means the window handled it
// itself, and 0 means nobody did; for example, id 67 reaches the keys page with code 2 but not
// with code 29.
TEST_F(MainFrameTest, RoutingTableSendsEachIdToItsPage) {
  Start();
  struct Case {
    int id;
    int code;
    int answer;
    bool page_called;
    PageId page;
  };
  const Case cases[] = {
      {67, 2, 1, true, PageId::kKeys},           {67, 29, 0, false, PageId::kKeys},
      {93, 29, 1, true, PageId::kKeys},          {94, 2, 1, false, PageId::kKeys},
      {97, 2, 1, false, PageId::kKeys},          {116, 8, 1, true, PageId::kPerformance},
      {139, 26, 1, true, PageId::kPerformance},  {145, 2, 1, true, PageId::kPerformance},
      {149, 2, 1, true, PageId::kPerformance}, {175, 2, 1, true, PageId::kMacros},
      {187, 9, 1, true, PageId::kMacros},        {212, 2, 1, true, PageId::kLight},
      {220, 2, 1, false, PageId::kLight},        {233, 27, 1, true, PageId::kLight},
      {287, 2, 1, true, PageId::kSettings},       {46, 2, 1, true, PageId::kSettings},
      {250, 2, 1, true, PageId::kSettings},  {277, 2, 1, true, PageId::kSettings},
      {999, 2, 0, false, PageId::kKeys},         {70, 2, 0, false, PageId::kKeys},
  };
  for (const Case& c : cases) {
    // The record is emptied so each case sees only its own call.
    features_.page_calls.clear();
    EXPECT_EQ(window_->OnMessage(c.id, c.code, 0), c.answer) << "id " << c.id << " code " << c.code;
    if (c.page_called) {
      EXPECT_EQ(features_.page_calls,
                (std::vector<RecordingFeatures::PageCall>{{c.page, c.id, c.code}}))
          << "id " << c.id;
    } else {
      EXPECT_TRUE(features_.page_calls.empty()) << "id " << c.id;
    }
  }
}

TEST_F(MainFrameTest, LinksOpenTheCatalogueAddresses) {
  Start();
  // Each of these ids is answered 1 and opens one catalogue address through open_url; ids 37 and
  // 289 open the same one.
  for (int id : {37, 289, 290, 291}) EXPECT_EQ(window_->OnMessage(id, 2, 0), 1);
  EXPECT_EQ(urls_, (std::vector<std::string>{"https://quorvex.example/", "https://quorvex.example/",
                                             "https://quorvex.example/feedback",
                                             "https://quorvex.example/support/faq"}));
}

TEST_F(MainFrameTest, ProfileButtonAndProfileMessages) {
  // Without a mouse the profile list only says so.
  Start();
  ASSERT_TRUE(WaitIdle());
  host_.AnswerMessageBox(DUI::kIdOk);
  // Without a mouse, the profile button shows one message box, which host_ answers with OK.
  EXPECT_EQ(window_->OnMessage(ctl::kProfileButton, 2, 0), 1);
  EXPECT_EQ(host_.message_boxes().size(), 1u);
  // The first window is destroyed before the mouse is plugged and a second one starts, so two
  // windows never overlap.
  window_.reset();

  // With one, the profile dialog's switch arrives as message 1705: the profile becomes current
  // and active, and task 5 sends every settings group.
  mouse_->PlugCable(kLance, true);
  Start();
  ASSERT_TRUE(WaitIdle());
  ASSERT_EQ(window_->State().current_profile(), 1);
  backend_->ClearWrites();
  // Parameter 0 with profile 3 switches profiles: seven settings groups are written in this order,
  // from the key table to the power options.
  window_->PostMessage(kMsgProfileResult, 0, 3);
  Pump();
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(window_->State().current_profile(), 3);
  EXPECT_EQ(store_.GetActiveProfile(), 3);
  EXPECT_EQ(backend_->Writes(),
            (std::vector<std::uint8_t>{protocol::kSetKeyTable, protocol::kSetLight,
                                       protocol::kSetDpiStages,
                                       protocol::kSetDpiColours, protocol::kSetReportRate,
                                       protocol::kSetSensorOptions, protocol::kSetPowerOptions}));
  EXPECT_EQ(features_.Tasks().back(), task::kProfileSwitch);  // the key part
  // A cancelled import changes nothing.
  host_.AnswerFileDialog(std::nullopt);
  // Parameter 1 is an import; with the file dialog cancelled, profile 3 stays current and keeps a
  // non-empty name.
  window_->PostMessage(kMsgProfileResult, 1, 3);
  Pump();
  EXPECT_EQ(window_->State().current_profile(), 3);
  std::string name;
  ASSERT_TRUE(store_.GetProfileName(3, name));
  EXPECT_NE(name, "");
}

// Export of the selected profile and import into the current one, through the file dialogs.
TEST_F(MainFrameTest, ProfileExportAndImportGoThroughTheFileDialogs) {
  mouse_->PlugCable(kLance, true);
  Start();
  ASSERT_TRUE(WaitIdle());
  // Profile 1 gets report rate 2 before the export, so the later import into profile 2 can be
  // checked against it.
  ASSERT_TRUE(store_.SetConfigValue(1, "report_rate", "2"));
  const std::string file = home_ / "Arena.xml";
  host_.AnswerFileDialog(file);
  // Parameter 2 exports profile 1 through a save dialog filtered to "Profile (*.xml)".
  window_->PostMessage(kMsgProfileResult, 2, 1);
  Pump();
  ASSERT_EQ(host_.file_dialogs().size(), 1u);
  EXPECT_TRUE(host_.file_dialogs()[0].save);
  EXPECT_EQ(host_.file_dialogs()[0].filter_name, "Profile (*.xml)");
  ASSERT_TRUE(std::filesystem::exists(file));

  window_->PostMessage(kMsgProfileResult, 0, 2);  // switch to profile 2, then import into it
  Pump();
  ASSERT_TRUE(WaitIdle());
  backend_->ClearWrites();
  // The import opens a dialog filtered to "MouseKey (*.xml)"; afterwards profile 2 is named Arena,
  // has report rate 2, and, being current, is sent to the mouse.
  host_.AnswerFileDialog(file);
  window_->PostMessage(kMsgProfileResult, 1, 2);
  Pump();
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(host_.file_dialogs().back().filter_name, "MouseKey (*.xml)");
  std::string name;
  ASSERT_TRUE(store_.GetProfileName(2, name));
  EXPECT_EQ(name, "Arena");
  EXPECT_EQ(store_.GetConfigInt(2, "report_rate"), 2);
  EXPECT_EQ(features_.Tasks().back(), task::kProfileSwitch);
  EXPECT_FALSE(backend_->FramesOf(protocol::kSetReportRate).empty());

  // A file that is not a profile says so and changes nothing.
  std::ofstream(home_ / "junk.xml") << "<macro/>";
  std::string said;
  // The text of the message box is captured as it opens, before the box is answered.
  host_.AnswerModal("MessageBox", [&](DUI::MWindow& w) {
    said = dynamic_cast<DUI::MDialog&>(w).GetControlAs<DUI::MText>(CUIMessageBox::kMessageText)->GetTitle();
  });
  host_.AnswerFileDialog(home_ / "junk.xml");
  window_->PostMessage(kMsgProfileResult, 1, 2);
  Pump();
  // The import is refused with a message containing "holds no profile", and profile 2 keeps the
  // name from the earlier import.
  EXPECT_NE(said.find("holds no profile"), std::string::npos) << said;
  ASSERT_TRUE(store_.GetProfileName(2, name));
  EXPECT_EQ(name, "Arena");
}

// Tab index 2 has id 3, so page kPageBase + 3 shows and the others hide; the settings button
// toggles the settings page and hides the tab bar and page area while it shows.
TEST_F(MainFrameTest, TabsSwitchPagesAndLeaveTheSettingsPage) {
  mouse_->PlugCable(kLance, true);
  Start();
  ASSERT_TRUE(WaitIdle());
  ASSERT_TRUE(window_->SelectItem(ctl::kTabBar, 2));
  EXPECT_EQ(window_->CurrentTabId(), 3);
  EXPECT_TRUE(Shown(ctl::kPageBase + 3));
  EXPECT_FALSE(Shown(ctl::kPageBase + 2));
  EXPECT_TRUE(Shown(ctl::kDeviceColumn));

  ASSERT_TRUE(window_->Click(ctl::kSettings));
  EXPECT_TRUE(Shown(ctl::kSettingsPage));
  EXPECT_FALSE(Shown(ctl::kTabBar));
  EXPECT_FALSE(Shown(ctl::kPageArea));

  ASSERT_TRUE(window_->Click(ctl::kSettings));  // the same button leads back
  EXPECT_FALSE(Shown(ctl::kSettingsPage));
  EXPECT_TRUE(Shown(ctl::kTabBar));
  EXPECT_TRUE(Shown(ctl::kPageArea));
  EXPECT_TRUE(Shown(ctl::kDeviceColumn));
  EXPECT_EQ(window_->CurrentTabId(), 3);
  ASSERT_TRUE(window_->Click(ctl::kSettings));
  ASSERT_TRUE(Shown(ctl::kSettingsPage));

  window_->SelectTab(0);  // a tab chosen while the settings page shows
  EXPECT_EQ(window_->CurrentTabId(), 1);
  EXPECT_FALSE(Shown(ctl::kSettingsPage));
  EXPECT_TRUE(Shown(ctl::kTitleText));
  // Only the home tab drops the device column; tab 3 kept it.
  EXPECT_FALSE(Shown(ctl::kDeviceColumn));  // the home page has no device column frame
  EXPECT_TRUE(Shown(ctl::kPageBase + 1));
}

// Exit mode 1 hides the window to the tray; an unwritten mode or mode 2 ends the process once and
// removes the tray icon.
TEST_F(MainFrameTest, CloseButtonFollowsExitMode) {
  struct Case {
    const char* name;
    std::int32_t exit_mode;  // 0: not written
    bool ends;
  };
  for (const Case& c : {Case{"hide", 1, false}, Case{"missing", 0, true}, Case{"other", 2, true}}) {
    SCOPED_TRACE(c.name);
    if (c.exit_mode != 0) AppContext::Get().WriteSetting("exit_mode", c.exit_mode);
    ended_ = 0;
    Start();
    window_->ShowWindow(DUI::kSwShow);
    ASSERT_TRUE(window_->Click(ctl::kClose));
    EXPECT_EQ(ended_.load(), c.ends ? 1 : 0);
    EXPECT_EQ(window_->Tray().IsAdded(), !c.ends);
    if (!c.ends) {
      EXPECT_FALSE(window_->IsVisible());
      // A left click on the tray icon brings it back.
      window_->PostMessage(kMsgTray, 0, kWmLButtonDown);
      // The pump delivers the posted tray click, which shows the hidden window again.
      Pump();
      EXPECT_TRUE(window_->IsVisible());
    }
    window_.reset();
    // The setting is set back to 0 so the next case starts without it.
    AppContext::Get().WriteSetting("exit_mode", 0);
  }
}

// The observer stores a value only when IsAdded changes, so repeated tooltip updates add nothing;
// the mutex is there because the worker can call it too.
TEST_F(MainFrameTest, TrayMenuOffersAboutAndAnItemThatEndsTheProgram) {
  // Whether the icon is there, at each change of that; the tooltip changes on the worker too.
  std::mutex mutex;
  std::vector<bool> tray_states;
  MainWindowOptions options = Options();
  options.on_tray_changed = [&](const TrayIcon& tray) {
    std::lock_guard lock(mutex);
    if (tray_states.empty() || tray_states.back() != tray.IsAdded()) tray_states.push_back(tray.IsAdded());
  };
  const auto states = [&] {
    std::lock_guard lock(mutex);
    return tray_states;
  };
  Start(std::move(options));
  EXPECT_EQ(states(), (std::vector<bool>{true}));
  // The click point becomes the place where the menu opens.
  window_->Tray().SetClickPoint({900, 700});
  host_.AnswerMenu(0);  // dismissed
  window_->PostMessage(kMsgTray, 0, kWmRButtonUp);
  Pump();
  EXPECT_EQ(ended_.load(), 0);
  ASSERT_EQ(host_.menus().size(), 1u);
  // The menu holds exactly About and then Exit, with texts from the language files.
  ASSERT_EQ(host_.menus()[0].items.size(), 2u);
  EXPECT_EQ(host_.menus()[0].items[0].command, kCmdAbout);
  EXPECT_EQ(host_.menus()[0].items[0].text, LookupText(kTextAbout));
  EXPECT_EQ(host_.menus()[0].items[1].command, kCmdExit);
  EXPECT_EQ(host_.menus()[0].items[1].text, LookupText(12));
  EXPECT_EQ(host_.menus()[0].at, (DUI::Point{900, 700}));

  // Choosing Exit ends the process once and removes the icon, so the observer has seen true, then
  // false.
  host_.AnswerMenu(kCmdExit);
  window_->PostMessage(kMsgTray, 0, kWmRButtonUp);
  Pump();
  EXPECT_EQ(ended_.load(), 1);
  EXPECT_FALSE(window_->Tray().IsAdded());
  EXPECT_EQ(states(), (std::vector<bool>{true, false}));
  window_.reset();  // the observer's vector outlives no call
}

TEST_F(MainFrameTest, EndMessageNeedsItsMagicNumber) {
  Start();
  // The end message is ignored unless its last parameter equals kEndMagic; 611 does nothing.
  window_->PostMessage(kMsgEnd, 0, 611);
  Pump();
  EXPECT_EQ(ended_.load(), 0);
  window_->PostMessage(kMsgEnd, 0, kEndMagic);
  Pump();
  EXPECT_EQ(ended_.load(), 1);
}

// With no end handler, Exit ends the modal run instead; once RunMain returns, the end has been
// requested, the worker has stopped, the tray icon is removed and the window is destroyed.
TEST_F(MainFrameTest, WithoutAnEndHandlerTheModalRunEndsAndShutsDownInOrder) {
  // -hide: the window runs hidden with the tray icon present; the tray menu ends the run.
  MainWindowOptions options = Options();
  options.end_process = nullptr;
  window_ = std::make_unique<DeviceMainDlg>(std::move(options));
  ASSERT_TRUE(window_->CreateMain());
  bool was_hidden = false;
  bool tray_there = false;
  host_.AnswerModal(
      "Quorvex",
      [&](DUI::MWindow& w) {
        was_hidden = !w.IsVisible();
        tray_there = window_->Tray().IsAdded();
        // Exit is sent from inside the modal callback, while the run is active, so it ends that
        // run.
        window_->OnWindowMessage(DUI::kWmCommand, kCmdExit, 0);
      },
      DUI::kIdNone);
  window_->RunMain(true);
  EXPECT_TRUE(was_hidden);
  EXPECT_TRUE(tray_there);
  EXPECT_TRUE(window_->EndRequested());
  EXPECT_FALSE(window_->IsWorkerRunning());
  EXPECT_FALSE(window_->Tray().IsAdded());
  EXPECT_FALSE(window_->IsCreated());
}

// The first instance is connected to the window; activation requests from later starts show the
// hidden window, and a quit request ends the process through end_process.
TEST_F(MainFrameTest, LaterStartsBringTheRunningWindowToTheFront) {
  const std::string run = home_ / "run/";
  CreateFolder(run);
  SingleInstance first(run, "Quorvex");
  ASSERT_EQ(first.Acquire(), SingleInstance::Result::kFirst);
  Start();
  window_->ConnectInstance(first);
  window_->ShowWindow(DUI::kSwHide);

  // A second and a third start at the same moment.
  std::thread second(
      [&] { EXPECT_TRUE(SingleInstance(run, "Quorvex").Send(InstanceRequest::kActivate)); });
  std::thread third(
      [&] { EXPECT_TRUE(SingleInstance(run, "Quorvex").Send(InstanceRequest::kActivate)); });
  // Two simultaneous senders both succeed; the window becomes visible and nothing ends.
  second.join();
  third.join();
  EXPECT_TRUE(WaitFor([&] { return window_->IsVisible(); }));
  EXPECT_EQ(ended_.load(), 0);

  EXPECT_TRUE(SingleInstance(run, "Quorvex").Send(InstanceRequest::kQuit));
  EXPECT_TRUE(WaitFor([&] { return ended_.load() == 1; }));

  // After the window closed, a request reaches nobody and harms nothing.
  window_.reset();
  // A send after the window is gone still returns true; the sleep and pump let anything that
  // arrives be handled.
  EXPECT_TRUE(SingleInstance(run, "Quorvex").Send(InstanceRequest::kActivate));
  std::this_thread::sleep_for(50ms);
  Pump();
}

// RunMainWindow with a hidden start: the window opens hidden with the tray icon present,
// activation shows it, ConnectionTitleId reaches 51 once the plugged mouse is found, and Exit from
// the tray menu ends the run, which returns 1 here.
TEST_F(MainFrameTest, RunMainWindowStartsHiddenComesToFrontAndEndsInOrder) {
  const std::string run = home_ / "run/";
  CreateFolder(run);
  StartupResult startup;
  startup.hidden = true;
  startup.exit_code = 1;
  startup.instance = std::make_unique<SingleInstance>(run, "Quorvex");
  ASSERT_EQ(startup.instance->Acquire(), SingleInstance::Result::kFirst);
  DeviceSetup devices = MakeSimulatedDevices(ProgramFolder());
  ASSERT_TRUE(devices.mouse->PlugCable(kLance, true));
  MainWindowOptions options = devices.Options();
  options.store = &store_;

  DeviceMainDlg* seen = nullptr;
  bool hidden_at_start = false;
  bool tray_at_start = false;
  // Polls every millisecond for up to five seconds, pumping UI messages, and checks once more at
  // the end.
  auto pump_until = [](const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + 5s;
    while (!done() && std::chrono::steady_clock::now() < end) {
      DUI::Manager::Pump();
      std::this_thread::sleep_for(1ms);
    }
    return done();
  };
  host_.AnswerModal(
      "Quorvex",
      [&](DUI::MWindow& w) {
        auto& main = dynamic_cast<DeviceMainDlg&>(w);
        seen = &main;
        hidden_at_start = !main.IsVisible();
        tray_at_start = main.Tray().IsAdded();
        EXPECT_TRUE(SingleInstance(run, "Quorvex").Send(InstanceRequest::kActivate));
        EXPECT_TRUE(pump_until([&] { return main.IsVisible(); }));
        EXPECT_TRUE(pump_until([&] { return main.ConnectionTitleId() == 51; }));
        host_.AnswerMenu(kCmdExit);
        main.PostMessage(kMsgTray, 0, kWmRButtonUp);
        EXPECT_TRUE(pump_until([&] { return main.IsModalEnded(); }));
      },
      DUI::kIdNone);
  EXPECT_EQ(RunMainWindow(startup, std::move(options)), 1);
  EXPECT_NE(seen, nullptr);
  EXPECT_TRUE(hidden_at_start);
  EXPECT_TRUE(tray_at_start);
  // The DeviceManager singleton's backend is cleared, so the simulated devices do not stay behind
  // for later tests.
  DeviceManager::Instance().SetBackend(nullptr);
}

TEST_F(MainFrameTest, SaveWaitPopupShowsForTwoSecondsWhenEnabled) {
  Start();
  window_->SetShowSaveWaitOption(false);
  window_->ShowSaveWait();
  // With the option off, ShowSaveWait creates nothing.
  EXPECT_FALSE(window_->SaveWait().IsCreated());

  window_->SetShowSaveWaitOption(true);
  window_->ShowSaveWait();
  SaveWaitDlg& popup = window_->SaveWait();
  ASSERT_TRUE(popup.IsCreated());
  EXPECT_EQ(popup.GetTitle(), "SaveWaitDlg");
  EXPECT_EQ(popup.GetClientRect(), (DUI::Rect{0, 0, 500, 200}));
  EXPECT_TRUE(popup.IsVisible());
  // The popup hides after a 2000ms timer; firing that timer hides it and removes the timer.
  EXPECT_EQ(popup.GetTimerInterval(SaveWaitDlg::kTimer), 2000);
  EXPECT_TRUE(popup.GetControlAs<DUI::MProgress>(SaveWaitDlg::kProgress)->IsRunning());
  EXPECT_EQ(popup.GetControlAs<DUI::MText>(SaveWaitDlg::kText)->GetTitle(), LookupText(630));
  EXPECT_TRUE(popup.FireTimer(SaveWaitDlg::kTimer));
  EXPECT_FALSE(popup.IsVisible());
  EXPECT_FALSE(popup.HasTimer(SaveWaitDlg::kTimer));
}

TEST_F(MainFrameTest, MessageBoxKindsAndAnswers) {
  struct Case {
    int kind;
    std::vector<int> buttons;
    int click;
    int result;
  };
  // Kind 0 shows only button 33, kind 4 shows 33 and 34, and kind 1 shows neither; 33 answers OK
  // and 34 answers Cancel, and with no click the modal's own answer, Cancel, is returned.
  for (const Case& c : {Case{0, {33}, 33, DUI::kIdOk}, Case{4, {33, 34}, 34, DUI::kIdCancel},
                        Case{4, {33, 34}, 33, DUI::kIdOk}, Case{1, {}, 0, DUI::kIdCancel}}) {
    std::vector<int> buttons;
    std::string caption;
    host_.AnswerModal(
        "MessageBox",
        [&](DUI::MWindow& w) {
          auto& box = dynamic_cast<CUIMessageBox&>(w);
          for (int id : {33, 34})
            if (box.GetControl(id)) buttons.push_back(id);
          caption = box.GetControlAs<DUI::MText>(CUIMessageBox::kCaptionText)->GetTitle();
          EXPECT_TRUE(box.IsTopmost());
          if (c.click) box.Click(c.click);
        },
        DUI::kIdCancel);
    EXPECT_EQ(ShowMessageBox(c.kind, "Caption", "Text", nullptr), c.result) << c.kind;
    EXPECT_EQ(buttons, c.buttons) << c.kind;
    EXPECT_EQ(caption, "Caption");
  }
}

// At 1300 by 788 the close button starts 50 from the right edge, and the page area ends 50 above
// the bottom; after resizing to 1600 by 900 and UISize, those become 1550 and 850.
TEST_F(MainFrameTest, LayoutFollowsTheWindowSize) {
  Start();
  struct Case {
    int id;
    DUI::Rect rect;
  };
  for (const Case& c :
       {Case{ctl::kTitleBar, {1, 1, 1299, 50}}, Case{ctl::kBottomBar, {1, 738, 1299, 787}},
        Case{ctl::kClose, {1250, 10, 1280, 40}}, Case{ctl::kMinimize, {1218, 10, 1248, 40}},
        Case{ctl::kSettings, {1186, 10, 1216, 40}}, Case{ctl::kSubtitleText, {52, 10, 460, 40}},
        Case{ctl::kVersionText, {25, 750, 225, 776}}, Case{ctl::kBottomText, {250, 750, 1050, 776}},
        Case{ctl::kDeviceColumn, {1, 50, 201, 738}}, Case{ctl::kTabBar, {1, 120, 191, 480}},
        Case{ctl::kPageArea, {200, 80, 1280, 738}}})
    EXPECT_EQ(window_->GetControl(c.id)->GetRect(), c.rect) << c.id;
  window_->MoveWindow({0, 0, 1600, 900});
  window_->UISize();
  EXPECT_EQ(window_->GetControl(ctl::kClose)->GetRect(), (DUI::Rect{1550, 10, 1580, 40}));
  EXPECT_EQ(window_->GetControl(ctl::kPageArea)->GetRect(), (DUI::Rect{200, 80, 1580, 850}));
  // After maximising, the maximise button shows the restore image.
  window_->OnMessage(ctl::kMaximize, 2, 0);
  EXPECT_EQ(window_->GetControl(ctl::kMaximize)->GetImage(), "sysbtn_restore.png");
}

TEST_F(MainFrameTest, LanguageChangeAppliesTextsAgain) {
  mouse_->PlugCable(kLance, true);
  Start();
  ASSERT_TRUE(WaitIdle());
  const std::string english = Title();
  // After switching to language 1031 and posting the change message, the state title shows text 51
  // and the close button's tooltip shows text 5 in the new language.
  AppContext::Get().SetCurrentLanguage(1031);
  window_->PostMessage(kMsgLanguageChanged);
  Pump();
  EXPECT_EQ(Title(), LookupText(51));
  EXPECT_NE(Title(), english);
  EXPECT_EQ(window_->GetControl(ctl::kClose)->GetTooltip(), LookupText(5));
}

}  // namespace
}  // namespace qv::test
