#pragma once
// What a device job works with: the shared state, the device manager, the configuration store,
// the application context and a listener for what the job reports. The device session (shared
// by the window and `quorvexctl`) and the tests build one of these and run the same job code on
// it; only the listener differs (the window, nothing, or a recorder).

#include <cstdint>
#include <functional>
#include <vector>

#include "core/device_main_def.h"
#include "device/device_manager.h"

namespace qv {

class AppContext;
class ConfigStore;
struct Catalogue;

// Stored data a job changed; the views of it reload from the store.
enum class StoredData {
  kDpiStages,    // the DPI stage list, its count, index, values and colours
  kPerformance,  // report rate, lift-off, sensor and power options
  kKeys,
  kMacros,
  kLight,
  kProfileName,  // the current profile and its name
  kHome,
};

// What a scan found.
struct DeviceScan {
  std::vector<DeviceRecord> records;  // every opened interface
  bool identified = false;            // one of them is a known model
  std::int32_t selected = 0;          // the model made current (0: none)
  int connection = -1;                // its connection: 0 cable, 1 receiver, -1 none usable
  std::vector<OpenFailure> open_failures;  // interfaces of the catalogue that could not be opened
};

// The receiver reported its mouse switched on or off.
struct ConnectionChange {
  std::int32_t device_type = 0;
  bool connected = false;
  int mode = 1;                 // 0 cable, 1 receiver
  bool became_current = false;  // the model was made the current one by the report
  bool any_online = false;      // a model is online after the change
  int battery_level = 0;    // 0: the report carried no battery values
  int battery_state = 0;
};

// What the device jobs report, as typed events. Every method does nothing by default, so a
// listener overrides only what it shows and new events do not break existing listeners. Jobs
// report from the device worker (or, in quorvexctl, from the thread that runs the command); a
// listener that touches the UI must be thread-safe the way the toolkit model is.
class SessionEvents {
 public:
  virtual ~SessionEvents() = default;

  // Values in the store changed behind the views' back (read-back, profile switch, reset).
  virtual void StoredDataChanged(StoredData /*what*/) {}
  // The mouse reported a new DPI stage count (the stored count changed).
  virtual void DpiStageCountChanged() {}
  // The mouse reported a new current DPI stage.
  virtual void DpiStageChanged(int /*index*/) {}

  // A model became the selected model: its picture, buttons and light tab, the performance
  // options for its flags. Called with the state just stored in DeviceMainDef.
  virtual void ModelChanged(const ModelState& /*model*/) {}

  // Battery of the current model (level and state passed on unchanged).
  virtual void SetBattery(std::uint8_t /*level*/, std::uint8_t /*state*/) {}
  // Connection shown to the user: device pages shown or the home page.
  virtual void SetConnected(bool /*connected*/) {}
  // A command sent through the receiver got no valid answer: the window closes its transient
  // windows and shows the model as reachable through the receiver.
  virtual void CommandFailed() {}
  // Popups; callers check the model's show_dpitips / show_savetips first.
  virtual void ShowDpiPopup(int /*value*/) {}
  virtual void ShowSaveWait() {}

  // A scan ended; the current model and its connection are settled.
  virtual void DevicesScanned(const DeviceScan& /*scan*/) {}
  // A connection report was handled (the current model may have changed with it).
  virtual void ConnectionChanged(const ConnectionChange& /*change*/) {}
  // Dialogs that belong to the device as it was (key capture, menus, messages) must go.
  virtual void CloseTransientWindows() {}
  // The firmware versions of mouse and receiver were read anew.
  virtual void VersionsChanged() {}
};

// The listener of `quorvexctl` and of tests that do not look at what jobs report.
class NullSessionEvents final : public SessionEvents {};

struct DeviceContext {
  DeviceMainDef& state;
  DeviceManager& devices;
  ConfigStore& store;
  AppContext& app;
  SessionEvents& events;
  // The catalogue read by the main window; null until it has been read. SelectModel finds the
  // model's name and file here.
  const Catalogue* catalogue = nullptr;
  // Appends a task code to the worker queue; empty where tasks run directly (quorvexctl).
  std::function<void(std::int32_t)> queue_task;

  std::int32_t profile() const { return state.current_profile(); }
  void QueueTask(std::int32_t task) const {
    if (queue_task) queue_task(task);
  }
};

}  // namespace qv
