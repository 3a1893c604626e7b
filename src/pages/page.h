#pragma once
// A page of the main window: the controls of one tab, their handlers, the device tasks of the
// page and its views of the store. The window is the frame: it builds each page into its area,
// routes every notification of the page's controls to it, hands it the session's events and
// asks it for the jobs of its task codes.
//
// Threads: Build, Close, OnControl, OnWindowMessage and ApplyTexts run on the UI thread;
// RunTask on the device worker; the session events on the thread of the job that reports them
// (the worker), so a page that touches its controls there relies on the toolkit model's lock.

#include <cstdint>

#include "core/app_codes.h"
#include "core/device_context.h"
#include "session/device_session.h"
#include "ui/ui_types.h"

namespace DUI {
class CArea;
class MDialog;
}  // namespace DUI

namespace qv {

// What a page may ask of the window.
class PageHost {
 public:
  virtual ~PageHost() = default;
  // The main window, where a page creates its controls and popups.
  virtual DUI::MDialog& Window() = 0;
  // The area that holds the page of `id` (its controls are children of it).
  virtual DUI::CArea* PageArea(PageId id) = 0;
  // The device session: shared state, store, device manager and the task queue.
  virtual DeviceSession& Session() = 0;
  // The save-wait popup, when the model asks for it.
  virtual void ShowSaveWait() = 0;
};

class Page : public SessionEvents, public TaskRunner {
 public:
  // The tab the page belongs to; the window routes that tab's controls here.
  virtual PageId Id() const = 0;

  // UI thread, while the window initialises: the page's controls and popups.
  virtual void Build(PageHost& /*host*/) {}
  // UI thread, after Build and on every size change of the window: `area` is the page's
  // rectangle in window coordinates.
  virtual void Layout(const DUI::Rect& /*area*/) {}
  // UI thread, when the window closes: the page's popups go.
  virtual void Close() {}
  // UI thread: a notification for one of the page's controls. The result is the window's answer.
  virtual int OnControl(int /*id*/, int /*code*/, int /*value*/) { return 1; }
  // UI thread: window messages that belong to pages (1692, 1694, 1705 import and export,
  // 1709 to 1711, the about command). 0 when the page does not handle it.
  virtual std::int64_t OnWindowMessage(unsigned /*msg*/, std::int64_t /*wparam*/,
                                       std::int64_t /*lparam*/) {
    return 0;
  }
  // UI thread: the language changed.
  virtual void ApplyTexts() {}
  // Either thread: the mouse went away; stop a macro recording, end a stage edit.
  virtual void ConnectionLost() {}
  // UI thread: the window lost the focus to another window; keys typed there never reach
  // this one, so a recording stops.
  virtual void WindowDeactivated() {}

  // Worker: the job of a task code of this page that the session does not run itself (the
  // session sends the keys, the light and the performance settings of task 5). False when the
  // code is not this page's.
  bool RunTask(DeviceTask /*code*/, std::int32_t /*profile*/) override { return false; }
};

}  // namespace qv
