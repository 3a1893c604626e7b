// The quorvex program in-process, as main() builds it, on the offscreen platform and the
// virtual mouse, with a user of its own (temporary XDG folders): the command line, the start
// until the home page shows the mouse online, the virtual-device window driving the main
// window, a second start and --quit, and the orderly end.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

#include "app/startup.h"
#include "app/ui_message_box.h"
#include "gui/app_main/command_line.h"
#include "gui/app_main/quorvex_app.h"
#include "gui/control_painter.h"
#include "gui/dialog_widget.h"
#include "gui/theme.h"
#include "gui_support.h"
#include "i18n/language_text.h"
#include "options/app_options.h"
#include "platform/app_context.h"
#include "platform/folders.h"
#include "platform/settings_store.h"
#include "sim/sim_state.h"
#include "sim/virtual_mouse.h"

namespace qv::gui {
namespace {

using test::App;
using test::WaitFor;

constexpr std::int32_t kStrixPro = 120;  // cable and receiver
constexpr std::int32_t kLance = 111;     // cable only

CommandLine Parse(const std::vector<std::string>& args) {
  CommandLine line;
  std::string error;
  EXPECT_TRUE(ParseCommandLine(args, line, error)) << error;
  return line;
}

TEST(QuorvexCommandLine, ReadsTheSwitchesAndRejectsBadOnes) {
  struct Case {
    std::vector<std::string> args;
    bool ok;
    const char* error_part;  // in the message when not ok
  };
  const Case cases[] = {
      {{}, true, ""},
      {{"-hide", "-autorun", "-platform", "offscreen"}, true, ""},
      {{"--simulate"}, true, ""},
      {{"--simulate=120:wired,121:receiver-off"}, true, ""},
      {{"--simulate", "--sim-state", "/tmp/m.state"}, true, ""},
      {{"--simulate", "--sim-state=/tmp/m.state"}, true, ""},
      {{"--simulate="}, false, "--simulate"},
      {{"--simulate=120:sideways"}, false, "sideways"},
      {{"--simulate=abc:wired"}, false, "abc"},
      {{"--simulate", "--sim-state"}, false, "--sim-state"},
      {{"--simulate", "--sim-state="}, false, "--sim-state"},
      {{"--sim-state", "/tmp/m.state"}, false, "--simulate"},
      {{"--screenshot-dir"}, false, "--screenshot-dir"},
      {{"--version"}, true, ""},
      {{"--quit", "-style=fusion", "--reverse", "-qwindowtitle", "Q"}, true, ""},
      {{"--bogus"}, false, "unknown option --bogus"},
      {{"-v"}, false, "unknown option -v"},
      {{"--simulate", "extra"}, false, "unexpected argument extra"},
      {{"-platform"}, false, "-platform needs a value"},
  };
  for (const Case& c : cases) {
    CommandLine line;
    std::string error;
    std::string joined;
    for (const std::string& a : c.args) joined += a + ' ';
    EXPECT_EQ(ParseCommandLine(c.args, line, error), c.ok) << joined;
    if (!c.ok) {
      EXPECT_NE(error.find(c.error_part), std::string::npos) << joined << ": " << error;
    }
  }
  const CommandLine line = Parse({"-hide", "--simulate=120:wired,121:receiver-off", "--sim-state",
                                  "m.state", "--screenshot-dir", "shots"});
  EXPECT_TRUE(line.simulate);
  ASSERT_EQ(line.sim_devices.size(), 2u);
  EXPECT_EQ(line.sim_devices[0].device_type, 120);
  EXPECT_EQ(line.sim_devices[0].attach, sim::SimAttach::kWired);
  EXPECT_EQ(line.sim_devices[1].attach, sim::SimAttach::kReceiverOff);
  EXPECT_EQ(line.sim_state, "m.state");
  EXPECT_EQ(line.screenshot_dir, "shots");
  // Start-up sees everything, "-hide" included.
  EXPECT_EQ(line.arguments.front(), "-hide");
}

// What main() answers without starting anything: --version, --help and usage errors.
TEST(QuorvexCommandLine, VersionHelpAndUsageErrorsEndWithTheirExitCodes) {
  struct Case {
    std::vector<std::string> args;
    int exit_code;
    const char* out_part;  // on stdout, or on stderr for an error
  };
  const Case cases[] = {
      {{"--version"}, 0, "quorvex 1.0."},
      {{"--help"}, 0, "--version"},
      {{"--versoin"}, 2, "quorvex: unknown option --versoin"},
      {{"stray"}, 2, "quorvex: unexpected argument stray"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args{"quorvex"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const int code = RunQuorvex(static_cast<int>(args.size()), argv.data());
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(code, c.exit_code) << c.args.front();
    const std::string& where = c.exit_code == 0 ? out : err;
    EXPECT_NE(where.find(c.out_part), std::string::npos) << c.args.front() << ": " << where;
  }
}

// The virtual-device window alone: what each card offers follows the model and its state.
TEST(VirtualDeviceWindowTest, CardsOfferWhatTheModelHasAndShowItsState) {
  App();
  auto mouse = std::make_shared<sim::VirtualMouse>();
  const std::vector<sim::ModelStatus> models = mouse->Models();
  std::int32_t wireless = 0, wired_only = 0;
  for (const sim::ModelStatus& m : models) {
    if (m.has_cable && m.has_receiver && wireless == 0) wireless = m.device_type;
    if (m.has_cable && !m.has_receiver && wired_only == 0) wired_only = m.device_type;
  }
  ASSERT_NE(wireless, 0);
  ASSERT_NE(wired_only, 0);
  VirtualDeviceWindow window(mouse, {});
  auto button = [&](const char* what, std::int32_t type) {
    return window.findChild<QPushButton*>(VirtualDeviceWindow::ControlName(what, type));
  };
  auto text = [&](const char* what, std::int32_t type) {
    return window.findChild<QLabel*>(VirtualDeviceWindow::ControlName(what, type))->text();
  };

  // A mouse with only a cable has neither a receiver nor a switch nor a battery.
  EXPECT_FALSE(button("receiver", wired_only)->isEnabled());
  EXPECT_TRUE(button("power", wired_only)->isHidden());
  EXPECT_FALSE(window.findChild<QSlider*>(VirtualDeviceWindow::ControlName("battery", wired_only))
                   ->isEnabled());

  struct Step {
    const char* click;  // on the wireless model's card
    bool receiver_plugged;
    bool powered;
    bool dpi_enabled;  // the button does something only when the mouse is reachable
    const char* state;
  };
  const Step steps[] = {
      {nullptr, false, true, false, "Not plugged in"},
      {"receiver", true, true, true, "Connected through the receiver"},
      {"power", true, false, false, "Receiver plugged in, mouse switched off"},
      {"power", true, true, true, "Connected through the receiver"},
      {"cable", true, true, true, "Connected by cable, receiver plugged in too"},
      {"receiver", false, true, true, "Connected by cable"},
      {"cable", false, true, false, "Not plugged in"},
  };
  for (const Step& step : steps) {
    if (step.click) button(step.click, wireless)->click();
    const auto status = mouse->Status(wireless);
    const std::string at = step.click ? step.click : "start";
    EXPECT_EQ(status->receiver_plugged, step.receiver_plugged) << at;
    EXPECT_EQ(status->powered, step.powered) << at;
    EXPECT_EQ(button("dpi", wireless)->isEnabled(), step.dpi_enabled) << at;
    EXPECT_EQ(text("state", wireless), QString::fromUtf8(step.state)) << at;
  }

  // The DPI button steps the mouse's stage, and the card shows the new one.
  button("cable", wireless)->click();
  const int before = mouse->Memory(wireless)->dpi.index;
  button("dpi", wireless)->click();
  const auto memory = mouse->Memory(wireless);
  EXPECT_NE(memory->dpi.index, before);
  EXPECT_TRUE(text("stage", wireless)
                  .startsWith(QStringLiteral("DPI stage %1 of %2")
                                  .arg(memory->dpi.index + 1)
                                  .arg(memory->dpi.count)));
}

// The virtual-device window speaks the interface language, and follows a change of it.
TEST(VirtualDeviceWindowTest, TextsFollowTheInterfaceLanguage) {
  App();
  AppContext& context = AppContext::Get();
  const std::string saved_folder = context.program_folder();
  const std::int32_t saved_language = context.current_language();
  context.SetProgramFolder(ProgramFolder());
  auto mouse = std::make_shared<sim::VirtualMouse>();
  const std::int32_t type = mouse->Models().front().device_type;
  struct Case {
    std::int32_t language;
    const char* title;
    const char* state;  // of a mouse not plugged in
    const char* cable;
  };
  const Case cases[] = {
      {1031, "Virtuelle Ger\u00e4te", "Nicht eingesteckt", "Kabel einstecken"},
      {2052, "\u865a\u62df\u8bbe\u5907", "\u672a\u63d2\u5165", "\u63d2\u5165\u6570\u636e\u7ebf"},
      {1033, "Virtual devices", "Not plugged in", "Plug in cable"},
  };
  context.SetCurrentLanguage(cases[0].language);
  VirtualDeviceWindow window(mouse, {});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.language);
    context.SetCurrentLanguage(c.language);
    window.Refresh();
    EXPECT_EQ(window.windowTitle(), QString::fromUtf8(c.title));
    EXPECT_EQ(window.findChild<QLabel*>(VirtualDeviceWindow::ControlName("state", type))->text(),
              QString::fromUtf8(c.state));
    EXPECT_EQ(
        window.findChild<QPushButton*>(VirtualDeviceWindow::ControlName("cable", type))->text(),
        QString::fromUtf8(c.cable));
  }
  context.SetProgramFolder(saved_folder);
  context.SetCurrentLanguage(saved_language);
}

// A user of its own for each test: settings, databases and the single-instance socket.
class QuorvexAppTest : public ::testing::Test {
 protected:
  void SetUp() override {
    App();
    home_ = test::MakeTestUser("quorvex-app-test");
  }
  void TearDown() override { std::filesystem::remove_all(home_); }

  static StartupResult Start(const std::vector<std::string>& args) {
    StartupOptions options;
    options.arguments = args;
    options.environment = Environment::FromProcess();
    return RunStartup(options);
  }

  std::filesystem::path home_;
};

TEST_F(QuorvexAppTest, RunsOnTheVirtualMouseFollowsItAndEndsOnQuitFromASecondStart) {
  const std::string state = (home_ / "mouse.state").string();
  const CommandLine line = Parse({"--simulate=120:receiver", "--sim-state", state});
  StartupResult startup = Start(line.arguments);
  ASSERT_EQ(startup.outcome, StartupOutcome::kRun);
  ASSERT_TRUE(startup.instance);

  QuorvexApp app(line, startup);
  std::string error;
  ASSERT_TRUE(app.Create(error)) << error;
  DeviceMainDlg& window = app.Window();
  VirtualDeviceWindow* devices = app.DeviceWindow();
  ASSERT_NE(devices, nullptr);
  EXPECT_TRUE(devices->isVisible());
  EXPECT_TRUE(window.Tray().IsAdded());
  EXPECT_TRUE(app.Tray().IsShown());
  EXPECT_EQ(app.Tray().Tooltip().rfind("Quorvex\n", 0), 0u) << app.Tray().Tooltip();

  bool online = false, widget_shown = false, tab_switched = false, followed_dpi = false;
  bool followed_unplug = false, followed_plug = false, followed_battery = false;
  StartupOutcome second = StartupOutcome::kRun, quit = StartupOutcome::kRun;
  int pressed_index = -1;
  QTimer::singleShot(0, [&] {
    online = WaitFor([&] { return app.HomeShowsMouseOnline(); }, 10000);
    if (online) {
      EXPECT_EQ(window.ConnectionTitleId(), 52);  // through the receiver
      app.GetRenderer().PumpNow();
      DialogWidget* widget = app.GetRenderer().WidgetFor(&window);
      widget_shown = widget != nullptr && widget->isVisible();

      window.SelectTab(2);
      tab_switched = window.CurrentTabId() == 3;

      // The DPI button of the virtual mouse: the main window learns the stage from the
      // mouse's report.
      const int before = window.State().dpi_stage_index();
      devices->findChild<QPushButton*>(VirtualDeviceWindow::ControlName("dpi", kStrixPro))->click();
      pressed_index = app.Mouse()->Memory(kStrixPro)->dpi.index;
      followed_dpi = pressed_index != before &&
                     WaitFor([&] { return window.State().dpi_stage_index() == pressed_index; });

      auto* battery =
          devices->findChild<QSlider*>(VirtualDeviceWindow::ControlName("battery", kStrixPro));
      battery->setValue(35);
      // The Qt tray icon's tooltip follows on the UI thread.
      followed_battery = WaitFor([&] {
        return window.State().battery_level() == 35 &&
               app.Tray().Tooltip().find("Quorvex Strix Pro") != std::string::npos &&
               app.Tray().Tooltip().find("Battery 35 %") != std::string::npos;
      });

      // Unplugging the receiver in the virtual-device window, then plugging it back.
      auto* receiver =
          devices->findChild<QPushButton*>(VirtualDeviceWindow::ControlName("receiver", kStrixPro));
      receiver->click();
      followed_unplug = WaitFor([&] { return window.ConnectionTitleId() == 50; }, 5000);
      receiver->click();
      followed_plug = WaitFor([&] { return app.HomeShowsMouseOnline(); }, 10000);
    }
    // A second start brings this one forward and ends; --quit ends this one.
    second = Start({}).outcome;
    quit = Start({"--quit"}).outcome;
  });
  // A stuck run still ends, and fails below.
  QTimer watchdog;
  watchdog.setSingleShot(true);
  QObject::connect(&watchdog, &QTimer::timeout, [&] { app.RequestEnd(); });
  watchdog.start(40000);

  EXPECT_EQ(app.Run(), 0);
  watchdog.stop();

  EXPECT_TRUE(online);
  EXPECT_TRUE(widget_shown);
  EXPECT_TRUE(tab_switched);
  EXPECT_TRUE(followed_dpi);
  EXPECT_TRUE(followed_battery);
  EXPECT_TRUE(followed_unplug);
  EXPECT_TRUE(followed_plug);
  EXPECT_EQ(second, StartupOutcome::kOtherActivated);
  EXPECT_EQ(quit, StartupOutcome::kOtherQuit);
  // The orderly end: worker stopped, tray icon gone, the mouse's memory kept.
  EXPECT_FALSE(window.IsWorkerRunning());
  EXPECT_FALSE(window.Tray().IsAdded());
  EXPECT_FALSE(app.Tray().IsShown());
  EXPECT_FALSE(devices->isVisible());
  sim::VirtualMouse reloaded;
  EXPECT_TRUE(reloaded.LoadState(state));
  const auto memory = reloaded.Memory(kStrixPro);
  ASSERT_TRUE(memory);
  EXPECT_EQ(memory->dpi.index, pressed_index);
}

TEST_F(QuorvexAppTest, HiddenStartKeepsTheWindowHiddenWithTheTrayIcon) {
  const CommandLine line = Parse({"--simulate=" + std::to_string(kLance) + ":wired", "-hide"});
  StartupResult startup = Start(line.arguments);
  ASSERT_EQ(startup.outcome, StartupOutcome::kRun);
  EXPECT_TRUE(startup.hidden);
  QuorvexApp app(line, startup);
  // A desktop with a tray to sit in (the offscreen platform has none).
  app.SetTrayCheck([] { return true; });
  std::string error;
  ASSERT_TRUE(app.Create(error)) << error;
  bool online = false, hidden = false, shown_after_activate = false;
  QTimer::singleShot(0, [&] {
    online = WaitFor([&] { return app.HomeShowsMouseOnline(); }, 10000);
    EXPECT_EQ(app.Window().ConnectionTitleId(), 51);  // by cable
    hidden = !app.Window().IsVisible() && app.Tray().IsShown();
    // A click on the tray icon brings the window.
    app.Tray().Activate(TrayIcon::kLeftDown);
    shown_after_activate = WaitFor([&] { return app.Window().IsVisible(); });
    app.RequestEnd();
  });
  EXPECT_EQ(app.Run(), 0);
  EXPECT_TRUE(online);
  EXPECT_TRUE(hidden);
  EXPECT_TRUE(shown_after_activate);
}

// With no tray to sit in (a Wayland desktop without a tray host), a hidden start would leave the
// program running out of reach: the window is shown, whoever asked for it hidden, and its close
// button ends the program even when the settings say to hide in the tray.
TEST_F(QuorvexAppTest, HiddenStartWithoutATrayShowsTheWindowAndCloseEnds) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    bool start_minimised_setting;
  };
  const Case cases[] = {
      {"-hide", {"-hide"}, false},
      {"autostart with start minimised", {"-autorun"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = c.args;
    args.insert(args.begin(), "--simulate=" + std::to_string(kLance) + ":wired");
    const CommandLine line = Parse(args);
    // The settings of a user who chose the tray: close to the tray (and start minimised).
    SettingsStore settings((home_ / "config/quorvex/").string());
    ASSERT_TRUE(settings.WriteInt(std::string(options::kExitMode), 1));
    ASSERT_TRUE(
        settings.WriteInt(std::string(options::kAutorunMinimize), c.start_minimised_setting));
    StartupResult startup = Start(line.arguments);
    ASSERT_EQ(startup.outcome, StartupOutcome::kRun);
    ASSERT_TRUE(startup.hidden);
    QuorvexApp app(line, startup);
    app.SetTrayCheck([] { return false; });
    std::string error;
    ASSERT_TRUE(app.Create(error)) << error;
    bool shown = false, widget_shown = false;
    QTimer::singleShot(0, [&] {
      shown =
          WaitFor([&] { return app.HomeShowsMouseOnline() && app.Window().IsVisible(); }, 10000);
      app.GetRenderer().PumpNow();
      DialogWidget* widget = app.GetRenderer().WidgetFor(&app.Window());
      widget_shown = widget != nullptr && widget->isVisible();
      // The close button of the title bar: hiding would leave nothing to click, so it ends.
      app.Window().Click(ctl::kClose);
    });
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [&] {
      ADD_FAILURE() << "the close button did not end the program";
      app.RequestEnd();
    });
    watchdog.start(20000);
    EXPECT_EQ(app.Run(), 0);
    watchdog.stop();
    EXPECT_TRUE(shown);
    EXPECT_TRUE(widget_shown);
    EXPECT_FALSE(app.Window().IsWorkerRunning());
  }
}

// A box the main window shows and one a page asks the modal host for (the profile list with no
// mouse) are the same dialog: same class, same controls in the same places.
TEST_F(QuorvexAppTest, EveryMessageBoxIsTheMainWindowsOwnBox) {
  const CommandLine line = Parse({"--simulate=" + std::to_string(kLance) + ":wired"});
  StartupResult startup = Start(line.arguments);
  ASSERT_EQ(startup.outcome, StartupOutcome::kRun);
  QuorvexApp app(line, startup);
  std::string error;
  ASSERT_TRUE(app.Create(error)) << error;
  std::vector<std::string> boxes;
  std::vector<int> results;
  // Describes each box that opens and presses its first button, as the user would.
  QTimer answerer;
  answerer.setInterval(20);
  QObject::connect(&answerer, &QTimer::timeout, [&] {
    for (DUI::MWindow* w : DUI::Manager::GetWindows()) {
      auto* box = dynamic_cast<DUI::MDialog*>(w);
      if (box == nullptr || w->GetTitle() != "MessageBox" || !w->IsModalRunning()) continue;
      std::string shape = typeid(*box).name();
      for (DUI::MControl* c : box->GetAllControls()) {
        const DUI::Rect r = c->GetRect();
        shape += " " + std::to_string(c->GetId()) + "@" + std::to_string(r.left) + "," +
                 std::to_string(r.top) + "," + std::to_string(r.right) + "," +
                 std::to_string(r.bottom);
      }
      boxes.push_back(shape);
      box->Click(33);
      return;
    }
  });
  QTimer::singleShot(0, [&] {
    // With nothing plugged: a device change closes message boxes, as "no".
    EXPECT_TRUE(WaitFor([&] { return app.HomeShowsMouseOnline(); }, 10000));
    app.Mouse()->PlugCable(kLance, false);
    EXPECT_TRUE(WaitFor([&] {
      return app.Window().ConnectionTitleId() == 50 && app.Window().Tasks().Empty() &&
             !app.Window().IsBusy();
    }));
    WaitFor([] { return false; }, 300);
    answerer.start();
    results.push_back(ShowMessageBox(0, LookupText(57), LookupText(56), &app.Window()));
    DUI::MessageBoxRequest request;
    request.owner = &app.Window();
    request.caption = LookupText(57);
    request.text = LookupText(576);
    results.push_back(DUI::Manager::Host().MessageBox(request));
    app.RequestEnd();
  });
  EXPECT_EQ(app.Run(), 0);
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0], boxes[1]);
  EXPECT_EQ(results, (std::vector<int>{DUI::kIdOk, DUI::kIdOk}));
}

// Every text of the main window shows whole in every shipped language: on each tab with the
// mouse online, and with no mouse; with no mouse the sidebar shows no battery and no profile.
TEST_F(QuorvexAppTest, EveryLanguagesTextsFitTheMainWindow) {
  for (const char* lang : {"en_US.UTF-8", "de_DE.UTF-8", "zh_CN.UTF-8"}) {
    SCOPED_TRACE(lang);
    ::setenv("LANG", lang, 1);
    // A user of its own per language: the language chosen is kept in the settings.
    ::setenv("XDG_CONFIG_HOME", (home_ / lang / "config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home_ / lang / "data").c_str(), 1);
    const CommandLine line = Parse({"--simulate=" + std::to_string(kStrixPro) + ":receiver"});
    StartupResult startup = Start(line.arguments);
    ASSERT_EQ(startup.outcome, StartupOutcome::kRun);
    QuorvexApp app(line, startup);
    std::string error;
    ASSERT_TRUE(app.Create(error)) << error;
    std::vector<std::string> cut;
    ElisionWatcher() = [&](const QString& text) { cut.push_back(FromQString(text)); };
    auto paint = [&](const std::string& where) {
      app.GetRenderer().PumpNow();
      const std::size_t before = cut.size();
      app.GetRenderer().WidgetFor(&app.Window())->grab();
      for (std::size_t i = before; i < cut.size(); ++i) cut[i] += " (" + where + ")";
    };
    QTimer::singleShot(0, [&] {
      EXPECT_TRUE(WaitFor([&] { return app.HomeShowsMouseOnline(); }, 10000));
      for (int tab = 0; tab < 6; ++tab) {
        app.Window().SelectTab(tab);
        paint("tab " + std::to_string(tab + 1));
      }
      app.Mouse()->PlugReceiver(kStrixPro, false);
      EXPECT_TRUE(WaitFor([&] { return app.Window().ConnectionTitleId() == 50; }, 5000));
      paint("no mouse");
      // With no mouse, neither the last battery level nor a placeholder text as profile name.
      auto* battery = app.Window().GetControlAs<DUI::BatteryCtrl>(ctl::kBattery);
      ASSERT_NE(battery, nullptr);
      EXPECT_EQ(battery->GetLevel(), 0);
      auto* profile = app.Window().GetControlAs<DUI::MControlFont>(ctl::kProfileButton);
      ASSERT_NE(profile, nullptr);
      EXPECT_EQ(profile->GetTitle(), "\u2013");
      // Plugged again: the profile's name and the battery level are back.
      app.Mouse()->PlugReceiver(kStrixPro, true);
      EXPECT_TRUE(WaitFor([&] { return app.HomeShowsMouseOnline(); }, 10000));
      EXPECT_NE(profile->GetTitle(), "\u2013");
      EXPECT_TRUE(WaitFor([&] { return battery->GetLevel() > 0; }, 3000));
      EXPECT_FALSE(profile->GetTitle().empty());
      app.RequestEnd();
    });
    EXPECT_EQ(app.Run(), 0);
    ElisionWatcher() = nullptr;
    for (const std::string& text : cut) ADD_FAILURE() << "cut short: " << text;
  }
  ::setenv("LANG", "en_US.UTF-8", 1);
}

TEST_F(QuorvexAppTest, ASimulationTheCatalogueCannotPlayIsRefusedWithItsReason) {
  struct Case {
    const char* spec;
    const char* error_part;
  };
  const Case cases[] = {
      {"--simulate=111:receiver", "has no receiver"},
      {"--simulate=121:wired", "has no cable"},
      {"--simulate=999:wired", "no model of device type 999"},
  };
  for (const Case& c : cases) {
    const CommandLine line = Parse({c.spec});
    StartupResult startup;  // no guard needed: nothing runs
    QuorvexApp app(line, startup);
    std::string error;
    EXPECT_FALSE(app.Create(error)) << c.spec;
    EXPECT_NE(error.find(c.error_part), std::string::npos) << c.spec << ": " << error;
  }
}

// Only a new file or a state file is used for --sim-state: anything else is refused with 2
// before the program starts and left as it was; a state file that cannot take the run's
// changes ends the run with 1.
TEST_F(QuorvexAppTest, StateFileThatIsNotOursIsRefusedAndAFailedSaveFailsTheRun) {
  std::filesystem::create_directories(home_ / "folder");
  const std::string folder = (home_ / "folder").string();
  const std::vector<std::string> refused = {folder, "/proc/version"};
  for (const std::string& path : refused) {
    std::vector<std::string> args = {"quorvex", "--simulate", "--sim-state", path};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    EXPECT_EQ(RunQuorvex(static_cast<int>(argv.size()), argv.data()), 2) << path;
  }
  EXPECT_TRUE(std::filesystem::is_empty(home_ / "folder"));

  const std::string state = (home_ / "read-only.state").string();
  ASSERT_TRUE(sim::VirtualMouse().SaveState(state));
  ::chmod(state.c_str(), 0444);
  const std::optional<std::string> before = sim::ReadWholeFile(state);
  const CommandLine line =
      Parse({"--simulate=" + std::to_string(kLance) + ":wired", "--sim-state", state, "-hide"});
  StartupResult startup = Start(line.arguments);
  ASSERT_EQ(startup.outcome, StartupOutcome::kRun);
  QuorvexApp app(line, startup);
  std::string error;
  ASSERT_TRUE(app.Create(error)) << error;
  QTimer::singleShot(0, [&] {
    app.Mouse()->PressDpiButton(kLance);  // memory the file cannot take
    app.RequestEnd();
  });
  EXPECT_EQ(app.Run(), 1);
  EXPECT_EQ(sim::ReadWholeFile(state), before);
}

// main() of quorvex on the virtual mouse: the simulated user never gets the real user's data
// and settings folders (those of this test's user). Without a display the start ends right after
// start-up has chosen and prepared them.
TEST_F(QuorvexAppTest, SimulationKeepsItsDataAndSettingsApartFromTheUsers) {
  const char* kDisplayVariables[] = {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"};
  std::vector<std::pair<std::string, std::string>> saved;
  for (const char* name : kDisplayVariables) {
    if (const char* value = std::getenv(name)) saved.emplace_back(name, value);
    ::unsetenv(name);
  }
  auto run = [](std::vector<std::string> args) {
    args.insert(args.begin(), "quorvex");
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    return RunQuorvex(static_cast<int>(args.size()), argv.data());
  };
  const std::string state = (home_ / "mouse.state").string();
  const int with_state = run({"--simulate", "--sim-state", state});
  const int temporary = run({"--simulate=111:wired"});
  for (const auto& [name, value] : saved) ::setenv(name.c_str(), value.c_str(), 1);

  EXPECT_EQ(with_state, 1);  // no display
  EXPECT_EQ(temporary, 1);
  EXPECT_FALSE(std::filesystem::exists(home_ / "config"));
  EXPECT_FALSE(std::filesystem::exists(home_ / "data"));
  EXPECT_TRUE(std::filesystem::is_directory(home_ / "mouse.state.d" / "config"));
  EXPECT_TRUE(std::filesystem::is_directory(home_ / "mouse.state.d" / "data"));
}

}  // namespace
}  // namespace qv::gui
