#pragma once
// What the main window asks of the feature pages (keys, DPI and performance, macros, light,
// profiles, options, update). The window is the frame: it routes control notifications, runs
// the device tasks and follows the device; the pages build their controls, store settings and
// do the work of their own tasks. Every operation has a do-nothing default, so the frame runs
// (and is tested) before a page exists.

#include <cstdint>

#include "core/app_codes.h"

namespace qv {

class DeviceMainDlg;

// Page refreshes the device jobs ask for go to the PageSink given to the window (core).

// Which page a control id belongs to (the window's routing table).
enum class PageOwner {
  kKeys,
  kPerformance,    // DPI stages and the report rate, sensor and power groups
  kMouseSettings,  // the desktop's own mouse settings button
  kMacros,
  kLight,
  kOptions,  // application options and update buttons
  kFactoryReset,
};

class FeatureHooks {
 public:
  virtual ~FeatureHooks() = default;

  // UI thread, while the window initialises: the pages' controls inside their page areas,
  // then the popups the pages own (the DPI popup).
  virtual void Build(DeviceMainDlg& /*window*/) {}
  virtual void CreatePopups(DeviceMainDlg& /*window*/) {}
  // UI thread, when the window closes.
  virtual void ClosePopups() {}

  // UI thread: a notification for a control of a page. The result is the window's answer.
  virtual int OnPageMessage(PageOwner /*page*/, int /*id*/, int /*code*/, int /*value*/) {
    return 1;
  }
  // UI thread: messages 1692, 1694, 1705 and 1709 to 1711.
  virtual std::int64_t OnFeatureMessage(unsigned /*msg*/, std::int64_t /*wparam*/,
                                        std::int64_t /*lparam*/) {
    return 0;
  }
  // UI thread: the language changed; apply the pages' texts again.
  virtual void ApplyTexts() {}

  // Worker: the job of a page's task (6, 8, 17, 20, 23, 24, 26, 27), and for task 5 the key
  // and light part that goes before the performance commands. False when the page has none
  // yet; the code is consumed either way.
  virtual bool RunTask(DeviceTask /*code*/) { return false; }

  // Worker, after a read-back: the version lines of the settings page.
  virtual void RefreshVersionDisplay() {}

  // Either thread: the connection changed; stop a macro recording, end a stage edit.
  virtual void StopMacroRecording() {}
  virtual void EndStageEdit() {}
};

}  // namespace qv
