#pragma once
// What a device job works with: the shared state, the device manager, the configuration store,
// the application context and a sink for page refreshes. The worker of the main window,
// `quorvexctl` and the tests build one of these and run the same job code on it; only the sink
// differs (the window's pages, nothing, or a recorder).

#include <cstdint>
#include <functional>

#include "core/device_main_def.h"

namespace qv {

class AppContext;
class ConfigStore;
class DeviceManager;
struct Catalogue;

// The page refreshes and displays a job asks for. Every method does nothing by default, so a
// sink overrides only what it shows and new methods do not break existing sinks. Jobs call
// these from the device worker; an implementation that touches the UI must be thread-safe the
// way the toolkit model is.
class PageSink {
 public:
  virtual ~PageSink() = default;

  // Reload a page (or part of it) from the store.
  virtual void RefreshDpiPage() {}
  virtual void RefreshPerformancePage() {}
  virtual void RefreshKeyPage() {}
  virtual void RefreshMacroPage() {}
  virtual void RefreshLightPage() {}
  virtual void RefreshProfileList() {}
  virtual void RefreshHomePage() {}
  // Refill the DPI stage list for the stored count (after a stage-count report of the mouse).
  virtual void RebuildDpiStageList() {}
  // Select a DPI stage on the page (after a stage report of the mouse).
  virtual void SelectDpiStage(int /*index*/) {}

  // A model became the selected model: show its picture, buttons and light tab, lay out the
  // performance options for its flags. Called with the state just stored in DeviceMainDef.
  virtual void ModelChanged(const ModelState& /*model*/) {}

  // Battery display (level and state passed on unchanged).
  virtual void SetBattery(std::uint8_t /*level*/, std::uint8_t /*state*/) {}
  // Connection shown to the user: device pages shown or the home page.
  virtual void SetConnected(bool /*connected*/) {}
  // A command sent through the receiver got no valid answer: the window closes its transient
  // windows and shows the model as reachable through the receiver.
  virtual void CommandFailed() {}
  // Popups; callers check the model's show_dpitips / show_savetips first.
  virtual void ShowDpiPopup(int /*value*/) {}
  virtual void ShowSaveWait() {}
};

// The sink of `quorvexctl` and of tests that do not look at pages.
class NullPageSink final : public PageSink {};

struct DeviceContext {
  DeviceMainDef& state;
  DeviceManager& devices;
  ConfigStore& store;
  AppContext& app;
  PageSink& pages;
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
