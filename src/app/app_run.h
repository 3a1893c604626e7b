#pragma once
// What main() of quorvex needs after start-up: the HID layer with its device-change events
// (the real ones, or the virtual mouse for --simulate), and one call that runs the main window
// to its orderly end.
//
//   StartupResult startup = RunStartup(options);
//   if (startup.outcome != StartupOutcome::kRun) return startup.exit_code;
//   DeviceSetup devices = simulate ? MakeSimulatedDevices(program_folder) : MakeRealDevices();
//   // the virtual-device window plays the user through devices.mouse
//   return RunMainWindow(startup, devices.Options());

#include <memory>
#include <string>

#include "session/device_events.h"
#include "app/device_main_dlg.h"
#include "app/startup.h"
#include "sim/virtual_mouse.h"

namespace qv {

struct DeviceSetup {
  std::shared_ptr<sim::VirtualMouse> mouse;  // null on real hardware
  std::unique_ptr<DeviceEventSource> events;
  DeviceManager* manager = nullptr;

  // Window options on these devices; the caller may add features, pages and handlers.
  MainWindowOptions Options() const;
};

// The process-wide device manager on hidapi, with the udev watcher.
DeviceSetup MakeRealDevices();
// The virtual mouse with every model of the program folder's catalogue (nothing plugged yet),
// put under the process-wide device manager before its first scan.
DeviceSetup MakeSimulatedDevices(const std::string& program_folder);

// Creates the main window, connects the single-instance requests to it, runs it (hidden with
// -hide, the tray icon present either way) and shuts down in order: worker stopped, tray icon
// removed, window destroyed. Returns the start-up's exit code for a normal run (1).
int RunMainWindow(StartupResult& startup, MainWindowOptions options);

}  // namespace qv
