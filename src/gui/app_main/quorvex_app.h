// What main() of quorvex builds once start-up has decided that this process runs: the HID layer
// (real, with the udev watcher, or the virtual mouse), the Qt renderer of the toolkit model with
// its modal host, the tray icon, the main window and, on the virtual mouse, the virtual-device
// window. Tests and benchmarks build the same thing in-process.
#pragma once

#include <QObject>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "app/app_run.h"
#include "app/device_main_dlg.h"
#include "app/startup.h"
#include "gui/app_main/command_line.h"
#include "gui/app_main/virtual_device_window.h"
#include "gui/desktop_notifier.h"
#include "gui/qt_modal_host.h"
#include "gui/renderer.h"
#include "gui/tray_icon.h"
#include "pages/lighting/light_page.h"
#include "pages/keys/key_page.h"
#include "pages/macros/macro_page.h"
#include "pages/performance/performance_page.h"
#include "pages/options/options_page.h"
#include "pages/update/update_page.h"
#include "platform/settings_store.h"
#include "update/network_runner.h"

namespace qv::gui {

class QuorvexApp {
 public:
  // A QApplication must exist. `startup` is the result of RunStartup with outcome kRun; its
  // single-instance guard is held for the whole run.
  QuorvexApp(const CommandLine& command_line, StartupResult& startup);
  // Shuts down in order if Run did not: the main window closed (worker stopped, tray icon
  // removed), the virtual mouse's memory saved, the toolkit host released.
  ~QuorvexApp();
  QuorvexApp(const QuorvexApp&) = delete;
  QuorvexApp& operator=(const QuorvexApp&) = delete;

  // Creates the devices and the main window (hidden with -hide) and shows the virtual-device
  // window. False with `error` set when the program cannot run (a bad --simulate SPEC for this
  // catalogue, no main window).
  bool Create(std::string& error);
  // Runs the main window until it ends (tray menu, close button, --quit from a second start)
  // and shuts down. Returns the process's exit code.
  int Run();
  // Asks the main window to end, as `quorvex --quit` does.
  void RequestEnd();

  // Whether the desktop shows tray icons, asked instead of Qt's own check (tests). Before Create.
  void SetTrayCheck(std::function<bool()> check) { tray_check_ = std::move(check); }

  DeviceMainDlg& Window() { return *window_; }
  Renderer& GetRenderer() { return renderer_; }
  QtModalHost& Host() { return host_; }
  TrayIcon& Tray() { return tray_; }
  DesktopNotifier& Notifier() { return notifier_; }
  // Null on real hardware.
  VirtualDeviceWindow* DeviceWindow() { return device_window_.get(); }
  PerformancePage* Performance() { return performance_page_.get(); }
  OptionsPage* Options() { return options_page_.get(); }
  sim::VirtualMouse* Mouse() { return devices_.mouse.get(); }

  // The home page shows the selected mouse connected (cable or receiver) and the worker has
  // nothing left to do. UI thread.
  bool HomeShowsMouseOnline();

 private:
  bool PlugSimulatedDevices(std::string& error);
  void Shutdown();

  CommandLine command_line_;
  StartupResult& startup_;
  // Order matters for destruction: the window goes before the tray, host and renderer it uses.
  Renderer renderer_;
  QtModalHost host_{renderer_};
  TrayIcon tray_;
  DesktopNotifier notifier_;
  DeviceSetup devices_;
  std::map<std::int32_t, std::uint8_t> sensor_codes_;
  // The pages outlive the window that routes to them.
  LightPage light_page_;
  std::unique_ptr<KeyPage> key_page_;
  std::unique_ptr<PerformancePage> performance_page_;
  std::unique_ptr<MacroPage> macro_page_;
  std::unique_ptr<OptionsPage> options_page_;
  // Network and file work of the updates, never on the device worker.
  std::unique_ptr<update::NetworkRunner> update_runner_;
  std::unique_ptr<SettingsStore> update_settings_;
  std::unique_ptr<UpdatePage> update_page_;
  std::unique_ptr<DeviceMainDlg> window_;
  std::unique_ptr<VirtualDeviceWindow> device_window_;
  bool shut_down_ = false;
  bool state_saved_ = true;  // false when --sim-state could not be written at the end
  bool tray_warned_ = false;
  std::function<bool()> tray_check_;
};

// The whole of main(): parses the command line, runs start-up (a second start activates or
// quits the first one and returns), checks for a display, and runs the program.
int RunQuorvex(int argc, char** argv);

}  // namespace qv::gui
