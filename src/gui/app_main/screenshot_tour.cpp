/*
 * Drives the running app through a fixed list of steps that save PNG pictures of pages, popups and
 * dialogs into one folder, then asks the app to end. The constructor only queues steps. Tick runs
 * them one at a time from Qt timers: a step that returns false is repeated every kPollMs until its
 * timeout, and kSettleMs passes between steps. Picture steps always report done and count a failed
 * save in failures_, so a missing picture never stalls the tour. Modal pictures arm their timer
 * before opening the dialog, because opening only returns once that timer's callback closes it.
 */
#include "gui/app_main/screenshot_tour.h"

#include <QApplication>
#include <QDir>
#include <QTimer>
#include <cstdio>

#include "app/ui_message_box.h"
#include "core/app_codes.h"
#include "gui/app_main/quorvex_app.h"
#include "gui/renderer.h"
#include "gui/screenshot.h"
#include "i18n/language_text.h"
#include "pages/lighting/palette_dlg.h"
#include "pages/update/update_dialogs.h"
#include "pages/keys/key_page.h"
#include "pages/macros/macro_page.h"
#include "pages/macros/record_edit_dlg.h"
#include "pages/options/options_page.h"
#include "pages/profiles/profile_dlg.h"
#include "sim/virtual_mouse.h"

namespace qv::gui {
namespace {

constexpr int kPollMs = 50;
// Time for a page to lay out and paint, and for running bars to move, before a picture.
constexpr int kSettleMs = 250;
// With kPollMs at 50, a step given this timeout is tried about 400 times before it is given up.
constexpr int kOnlineTimeoutMs = 20000;

// Only created windows count. The first one with a matching title in the manager's list wins.
DUI::MWindow* FindWindowTitled(const std::string& title) {
  for (DUI::MWindow* w : DUI::Manager::GetWindows())
    if (w->IsCreated() && w->GetTitle() == title) return w;
  return nullptr;
}

struct TabShot {
  int index;
  const char* name;
};
// The names follow the pictures' own numbering, so index 5 is "tab-7". Indexes 1 and 3 get extra
// steps in the loop below.
constexpr TabShot kTabs[] = {{0, "tab-1-home"},   {1, "tab-2-keys"},  {2, "tab-3-dpi"},
                             {3, "tab-4-macros"}, {4, "tab-5-light"}, {5, "tab-7-settings"}};

}  // namespace

ScreenshotTour::ScreenshotTour(QuorvexApp& app, std::string folder)
    : app_(app), folder_(std::move(folder)) {
  // The result is not checked; an unwritable folder shows up later as failed saves.
  QDir().mkpath(QString::fromStdString(folder_));
  DeviceMainDlg& window = app_.Window();

  // Nothing is pictured until the home page shows a mouse online. After 20 seconds, Tick counts a
  // failure and goes on anyway.
  Add(
      "the home page to show the mouse online", [this] { return app_.HomeShowsMouseOnline(); },
      kOnlineTimeoutMs);
  for (const TabShot& tab : kTabs) {
    // The index is copied, since tab is a loop variable. window is app_'s main window, referenced
    // by every step.
    Add(std::string("tab ") + tab.name, [&window, index = tab.index] {
      window.SelectTab(index);
      return true;
    });
    AddShot(tab.name, [&window] { return &window; });
    if (tab.index == 3) {
      // A macro with a click and a key, its first event open in the editor.
      Add("a macro with events", [&window] {
        // The step is done only when the click and the row selection both succeed; otherwise Tick
        // repeats it until its timeout.
        if (!window.Click(macro_ctl::kNewMacro)) return false;
        window.SendMessage(kMsgMacroMenuFirst + 1, macro_cmd::kInsertLeftClick);
        window.SendMessage(kMsgMacroMenuFirst + 1, macro_cmd::kInsertDelay);
        return window.SelectItem(macro_ctl::kRecordList, 0);
      });
      AddShot("tab-4-macros-events", [&window] { return &window; });
      AddModalShot(
          "record-edit",
          [&window] { window.SendMessage(kMsgMacroMenuFirst + 1, macro_cmd::kInsertKey); },
          [this](const std::string& path) {
            DUI::MWindow* dialog = FindWindowTitled(RecordEditDlg::kTitle);
            // A missing dialog and a failed save count the same. The dialog is still ended so that
            // open() in AddModalShot can return.
            if (dialog == nullptr || !SaveWindow(*dialog, path)) ++failures_;
            if (dialog) dialog->EndModal(DUI::kIdCancel);
          });
    }
    // Only the Buttons tab (index 1) gets the two panel pictures.
    if (tab.index != 1) continue;
    // The Buttons page's two panels, on the second button (the first keeps its function).
    Add("the key combination panel", [&window] {
      // The selection's result is ignored; the panel click alone decides whether the step is done.
      window.SelectItem(key_ctl::kButtonList, 1);
      return window.Click(key_ctl::kComboButton);
    });
    AddShot("tab-2-keys-combination", [&window] { return &window; });
    Add("the fire-key panel", [&window] { return window.Click(key_ctl::kFireButton); });
    AddShot("tab-2-keys-fire", [&window] { return &window; });
  }

  AddModalShot(
      "tray-menu",
      [&window] {
        // Where a tray at the top right of the screen would open it.
        const DUI::Rect r = window.GetWindowRect();
        // The click point is 260 px left of the window's right edge and 60 px below its top, so
        // the menu opens over the window.
        window.Tray().SetClickPoint({r.right - 260, r.top + 60});
        window.SendMessage(kMsgTray, qv::TrayIcon::kId, kWmRButtonUp);
      },
      [this](const std::string& path) {
        // The menu is found as Qt's active popup rather than by title. Closing it lets the tray
        // message's handling return.
        QWidget* menu = QApplication::activePopupWidget();
        if (menu == nullptr || !SaveWidget(*menu, path)) ++failures_;
        if (menu) menu->close();
      });

  AddModalShot(
      "message-box", [&window] { ShowMessageBox(0, LookupText(57), LookupText(56), &window); },
      [this](const std::string& path) {
        DUI::MWindow* box = FindWindowTitled("MessageBox");
        if (box == nullptr || !SaveWindow(*box, path)) ++failures_;
        if (box) box->EndModal(DUI::kIdOk);
      });

  AddModalShot(
      "profile-list", [&window] { window.OnMessage(ctl::kProfileButton, DUI::kNotifyActivate, 0); },
      [this](const std::string& path) {
        // The cast turns a window with this title but another type into a miss. This dialog is
        // closed with CloseDialog, not EndModal.
        auto* list = dynamic_cast<ProfileDlg*>(FindWindowTitled("ProfileDlg"));
        if (list == nullptr || !SaveWindow(*list, path)) ++failures_;
        if (list) list->CloseDialog();
      });

  AddModalShot(
      "palette-dialog", [&window] { PickColour(window, 0x20A3FF); },
      [this](const std::string& path) {
        DUI::MWindow* palette = FindWindowTitled(MousePaletteDlg::kTitle);
        if (palette == nullptr || !SaveWindow(*palette, path)) ++failures_;
        if (palette) palette->EndModal(DUI::kIdCancel);
      });

  AddModalShot(
      "about", [&window] { window.SendMessage(DUI::kWmCommand, kCmdAbout, 0); },
      [this](const std::string& path) {
        DUI::MWindow* about = FindWindowTitled("About Window");
        if (about == nullptr || !SaveWindow(*about, path)) ++failures_;
        if (about) about->EndModal(DUI::kIdCancel);
      });

  // The popup the DPI button brings, as a stage change on the page shows it.
  Add("DPI popup", [this] {
    PerformancePage* page = app_.Performance();
    // With no performance page the step still passes; the picture step after it gets null and
    // counts the failure.
    if (page == nullptr) return true;
    page->ShowDpiPopup(3200);
    return true;
  });
  AddShot("dpi-popup", [this]() -> DUI::MWindow* {
    PerformancePage* page = app_.Performance();
    return page != nullptr ? &page->DpiPopup() : nullptr;
  });

  Add("save-wait popup", [&window] {
    // The save-wait window is created on demand here, before it is shown.
    window.SaveWait().EnsureCreated(&window);
    window.SaveWait().ShowSaveWait();
    return true;
  });
  AddShot("save-wait", [&window] { return &window.SaveWait(); });

  // The update windows as a download and a firmware transfer show them (no server needed).
  auto process = std::make_shared<UpdateProcessDlg>();
  auto tip = std::make_shared<UpdateTipDlg>();
  Add("software update window", [&window, process] {
    // The save-wait popup from the previous picture is hidden so it does not cover the update
    // window.
    window.SaveWait().ShowWindow(DUI::kSwHide);
    // A failed creation still reports done; the picture step that follows runs regardless.
    if (!process->IsCreated() && !process->CreateCentred(&window)) return true;
    process->SetProgress(LookupText(590), 46);
    process->ShowWindow(DUI::kSwShow);
    return true;
  });
  AddShot("update-process", [process]() -> DUI::MWindow* { return process.get(); });
  Add("firmware update window", [&window, process, tip] {
    // The download window is destroyed before the firmware window appears, so each picture holds
    // one update window.
    process->DestroyWindow();
    if (!tip->IsCreated() && !tip->CreateCentred(&window)) return true;
    tip->SetProgress(LookupText(592), 63);
    tip->ShowWindow(DUI::kSwShow);
    return true;
  });
  AddShot("update-tip", [tip]() -> DUI::MWindow* { return tip.get(); });
  Add("close the update windows", [tip] {
    tip->DestroyWindow();
    return true;
  });

  // AddWidgetShot skips a null widget without a failure. That is the case on real hardware, where
  // there is no device window.
  AddWidgetShot("virtual-devices", [this] { return static_cast<QWidget*>(app_.DeviceWindow()); });

  // The home page with nothing plugged, then everything back as it was.
  if (app_.Mouse() != nullptr) {
    // Shared so that the unplug step can record what was plugged and the replug step can restore
    // exactly that.
    auto plugged = std::make_shared<std::vector<sim::ModelStatus>>();
    Add("unplug every virtual device", [this, plugged] {
      sim::VirtualMouse* mouse = app_.Mouse();
      if (mouse == nullptr) return true;
      *plugged = mouse->Models();
      for (const sim::ModelStatus& m : *plugged) {
        // Both links of every model are pulled, whichever were plugged.
        mouse->PlugCable(m.device_type, false);
        mouse->PlugReceiver(m.device_type, false);
      }
      return true;
    });
    Add(
        "the home page to show no mouse",
        [&window] {
          // The empty home page is recognised by title id 50 with no tasks left and the window not
          // busy. HomeShowsMouseOnline accepts 51 or 52.
          return window.ConnectionTitleId() == 50 && window.Tasks().Empty() && !window.IsBusy();
        },
        kOnlineTimeoutMs);
    AddShot("home-no-mouse", [&window] { return &window; });
    Add("plug the virtual devices back", [this, plugged] {
      sim::VirtualMouse* mouse = app_.Mouse();
      if (mouse == nullptr) return true;
      for (const sim::ModelStatus& m : *plugged) {
        // Only links recorded as plugged come back; one that was unplugged before the tour stays
        // unplugged.
        if (m.cable_plugged) mouse->PlugCable(m.device_type, true);
        if (m.receiver_plugged) mouse->PlugReceiver(m.device_type, true);
      }
      return true;
    });
    Add(
        "the home page to show the mouse online again",
        [this] { return app_.HomeShowsMouseOnline(); }, kOnlineTimeoutMs);
    // A re-scan opens the first device page; the picture is of the home page.
    Add("home tab", [&window] {
      window.SelectTab(0);
      return true;
    });
    AddShot("home-online-again", [&window] { return &window; });
  }

  // Last: the settings page replaces the tab bar and the pages.
  Add("settings page", [&window] {
    window.OnMessage(ctl::kSettings, DUI::kNotifyActivate, 0);
    return true;
  });
  AddShot("settings-page", [&window] { return &window; });

  // The language pass: the next language of the settings page's list, chosen there, rewrites
  // the page and the device pages at once.
  Add("another language", [&window] {
    // With fewer than two languages there is nothing to switch to. The step passes, and the next
    // picture shows the page unchanged.
    auto* box = window.GetControlAs<DUI::MComboBox>(options_ctl::kLanguage);
    if (box == nullptr || box->GetItemCount() < 2) return true;
    // Wraps to the first entry: with 3 languages and entry 2 selected, (2 + 1) % 3 selects entry
    // 0.
    return window.SelectItem(options_ctl::kLanguage, (box->GetCurSel() + 1) % box->GetItemCount());
  });
  AddShot("settings-page-switched", [&window] { return &window; });
  Add("lighting page after the switch", [&window] {
    window.OnMessage(ctl::kSettings, DUI::kNotifyActivate, 0);
    window.SelectTab(4);
    return true;
  });
  AddShot("tab-5-light-switched", [&window] { return &window; });

  // With a zero delay, the first step runs once the event loop turns, which is inside the app's
  // Run and not in this constructor.
  QTimer::singleShot(0, this, &ScreenshotTour::Tick);
}

std::string ScreenshotTour::PathOf(const std::string& name) const {
  // For example, folder "shots" and name "about" give "shots/about.png". A folder ending in '/'
  // gives a double slash.
  return folder_ + "/" + name + ".png";
}

void ScreenshotTour::Add(std::string what, std::function<bool()> run, int timeout_ms) {
  steps_.push_back({std::move(what), std::move(run), timeout_ms});
}

void ScreenshotTour::AddShot(const std::string& name, std::function<DUI::MWindow*()> window) {
  // name and the window getter are captured by value, because the caller's arguments are gone when
  // the step runs.
  Add("picture " + name, [this, name, window] {
    DUI::MWindow* w = window();
    if (w == nullptr || !SaveWindow(*w, PathOf(name))) ++failures_;
    return true;
  });
}

void ScreenshotTour::AddWidgetShot(const std::string& name, std::function<QWidget*()> widget) {
  Add("picture " + name, [this, name, widget] {
    QWidget* w = widget();
    if (w == nullptr) return true;  // nothing of the kind in this run
    if (!SaveWidget(*w, PathOf(name))) ++failures_;
    return true;
  });
}

void ScreenshotTour::AddModalShot(const std::string& name, std::function<void()> open,
                                  std::function<void(const std::string&)> while_open) {
  Add("picture " + name, [this, name, open, while_open] {
    // The modal run below is a nested loop; this timer fires inside it.
    QTimer::singleShot(kSettleMs * 2, this, [this, name, while_open] { while_open(PathOf(name)); });
    open();
    return true;
  });
}

bool ScreenshotTour::SaveWindow(DUI::MWindow& window, const std::string& path) {
  // Pumping the renderer and then Qt's events puts the window's latest drawing in place before the
  // PNG is taken.
  app_.GetRenderer().PumpNow();
  QApplication::processEvents();
  const bool ok = SaveWindowPng(app_.GetRenderer(), window, path);
  // Each path goes to stdout, flushed at once, with a note when the save failed.
  std::printf("%s%s\n", path.c_str(), ok ? "" : "  (not saved)");
  std::fflush(stdout);
  return ok;
}

bool ScreenshotTour::SaveWidget(QWidget& widget, const std::string& path) {
  QApplication::processEvents();
  const bool ok = SaveWidgetPng(widget, path);
  std::printf("%s%s\n", path.c_str(), ok ? "" : "  (not saved)");
  std::fflush(stdout);
  return ok;
}

void ScreenshotTour::Tick() {
  // Past the last step the app is asked to end. Run then returns, and the caller takes the exit
  // code from failures_.
  if (next_ >= steps_.size()) {
    app_.RequestEnd();
    return;
  }
  Step& step = steps_[next_];
  // The clock starts only on a step's first try, so all of its retries count against one timeout.
  if (!step_started_) {
    step_started_ = true;
    step_clock_.start();
  }
  const bool done = step.run();
  if (!done && step_clock_.elapsed() < step.timeout_ms) {
    QTimer::singleShot(kPollMs, this, &ScreenshotTour::Tick);
    return;
  }
  if (!done) {
    std::fprintf(stderr, "quorvex: screenshots: gave up waiting for %s\n", step.what.c_str());
    ++failures_;
  }
  // Whether the step finished or was given up, the tour moves on after kSettleMs, so the next step
  // sees a settled window.
  ++next_;
  step_started_ = false;
  QTimer::singleShot(kSettleMs, this, &ScreenshotTour::Tick);
}

}  // namespace qv::gui
