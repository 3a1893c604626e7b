// The whole program on a real X display, driven like a user: the suite's display and Qt
// application, a run of the program with a script on a driver thread of its own, and where
// things are on the screen so that real input (xdotool) lands where it is aimed.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "app/device_main_dlg.h"
#include "app/startup.h"
#include "gui/app_main/command_line.h"
#include "gui/app_main/quorvex_app.h"
#include "gui/control_painter.h"
#include "gui/dialog_widget.h"
#include "gui_support.h"
#include "ui_hand_over.h"
#include "x11_session.h"

namespace qv::gui::test {

class X11ProgramTest : public ::testing::Test {
 protected:
  using Clock = std::chrono::steady_clock;

  static void SetUpTestSuite() { app_ = StartX11Suite(skip_reason_); }
  static void TearDownTestSuite() {
    EndX11Suite();
    app_ = nullptr;
  }

  void SetUp() override {
    if (app_ == nullptr) GTEST_SKIP() << "no X display for this test: " << skip_reason_;
    home_ = MakeTestUser("quorvex-x11-test");
  }
  void TearDown() override {
    if (!home_.empty()) std::filesystem::remove_all(home_);
  }

  static StartupResult Start(const std::vector<std::string>& args) {
    StartupOptions options;
    options.arguments = args;
    options.environment = Environment::FromProcess();
    return RunStartup(options);
  }

  // Runs the program on the UI thread and `script` on a thread of its own; the program ends
  // when the script returns (or on `--quit` from the script). Returns how long the run went on
  // after the script finished.
  Clock::duration RunApp(const std::vector<std::string>& args,
                         const std::function<void(QuorvexApp&)>& script, bool end_after = true) {
    const CommandLine line = [&] {
      CommandLine l;
      std::string error;
      EXPECT_TRUE(ParseCommandLine(args, l, error)) << error;
      return l;
    }();
    StartupResult startup = Start(line.arguments);
    EXPECT_EQ(startup.outcome, StartupOutcome::kRun);
    QuorvexApp app(line, startup);
    std::string error;
    EXPECT_TRUE(app.Create(error)) << error;
    app_under_test_ = &app;
    std::atomic<bool> ran{false};
    std::atomic<Clock::rep> script_end{0};
    std::atomic<bool> driver_done{false};
    std::thread driver([&] {
      script(app);
      script_end = Clock::now().time_since_epoch().count();
      if (end_after && !ran) app.RequestEnd();
      driver_done = true;
    });
    // A stuck run still ends, and fails: the end is asked for, and every modal window closed.
    QTimer watchdog;
    QObject::connect(&watchdog, &QTimer::timeout, [&] {
      if (watchdog.interval() > 1000) ADD_FAILURE() << "the run did not end by itself";
      watchdog.setInterval(500);
      app.RequestEnd();
      if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
      if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
      for (DUI::MWindow* w : DUI::Manager::GetWindows())
        if (w != &app.Window() && w->IsModalRunning()) w->EndModal(DUI::kIdCancel);
    });
    watchdog.start(end_after ? 90000 : 10000);
    QTimer ui_work;
    QObject::connect(&ui_work, &QTimer::timeout, [] { RunUiWork(); });
    ui_work.start(5);
    EXPECT_EQ(app.Run(), 0);
    ui_work.stop();
    const Clock::time_point ended = Clock::now();
    ran = true;
    watchdog.stop();
    // The script may still ask the UI thread something after the run ended.
    while (!driver_done) {
      RunUiWork();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    driver.join();
    RunUiWork();
    app_under_test_ = nullptr;
    return ended - Clock::time_point(Clock::duration(script_end.load()));
  }

  // ---- the program, seen from the driver thread ----

  QuorvexApp& App() { return *app_under_test_; }
  DeviceMainDlg& Main() { return app_under_test_->Window(); }

  // The X window of a toolkit window's widget.
  unsigned long XWindowOf(DUI::MWindow* window) {
    return OnUi([&]() -> unsigned long {
      DialogWidget* w = App().GetRenderer().WidgetFor(window);
      return w != nullptr ? static_cast<unsigned long>(w->winId()) : 0;
    });
  }
  // The screen point of the middle of a spot in a toolkit window's model coordinates, from
  // where the X server has the window.
  std::optional<std::pair<int, int>> ScreenPoint(DUI::MWindow* window, QRectF model_rect) {
    const auto at = WindowPosition(XWindowOf(window));
    if (!at) return std::nullopt;
    const QPoint local = OnUi([&] {
      DialogWidget* w = App().GetRenderer().WidgetFor(window);
      return w != nullptr ? w->ToWidget(model_rect).center().toPoint() : QPoint();
    });
    return std::make_pair(at->first + local.x(), at->second + local.y());
  }
  std::optional<std::pair<int, int>> ScreenPoint(DUI::MWindow* window, QPointF model_point) {
    return ScreenPoint(window, QRectF(model_point, QSizeF(0, 0)));
  }
  QRectF ControlRect(DUI::MWindow* window, int id) {
    return OnUi([&] {
      auto* d = dynamic_cast<DUI::MDialog*>(window);
      DUI::MControl* c = d != nullptr ? d->GetControl(id) : nullptr;
      return c != nullptr ? ToRectF(c->GetRect()) : QRectF();
    });
  }
  // Item `index` of a list, tab bar or menu control.
  QRectF ItemRect(DUI::MWindow* window, int id, int index) {
    return OnUi([&] {
      auto* d = dynamic_cast<DUI::MDialog*>(window);
      DUI::MControl* c = d != nullptr ? d->GetControl(id) : nullptr;
      if (c == nullptr) return QRectF();
      const std::vector<QRectF> items = ItemRects(*c, 0);
      return index < static_cast<int>(items.size()) ? items[index] : QRectF();
    });
  }
  void ClickAt(DUI::MWindow* window, QRectF model_rect) {
    const auto p = ScreenPoint(window, model_rect);
    ASSERT_TRUE(p.has_value());
    Click(p->first, p->second);
  }
  void ClickAt(DUI::MWindow* window, QPointF model_point) {
    ClickAt(window, QRectF(model_point, QSizeF(0, 0)));
  }
  void ClickControl(DUI::MWindow* window, int id) { ClickAt(window, ControlRect(window, id)); }
  // The same spots of the main window.
  void ClickAt(QRectF model_rect) { ClickAt(&Main(), model_rect); }
  QRectF ControlRect(int id) { return ControlRect(&Main(), id); }
  QRectF ItemRect(int id, int index) { return ItemRect(&Main(), id, index); }

  DUI::MWindow* FindWindow(const std::string& title) {
    return OnUi([&]() -> DUI::MWindow* {
      for (DUI::MWindow* w : DUI::Manager::GetWindows())
        if (w->IsCreated() && w->IsVisible() && w->GetTitle() == title) return w;
      return nullptr;
    });
  }
  // A toolkit window other than the main one, by its title ("ProfileDlg", "MessageBox"), once
  // the X server shows it where the program put it.
  DUI::MWindow* FindShownWindow(const std::string& title) {
    DUI::MWindow* window = FindWindow(title);
    if (window == nullptr) return nullptr;
    const auto [xid, at] = OnUi([&] {
      DialogWidget* w = App().GetRenderer().WidgetFor(window);
      return w != nullptr ? std::pair{static_cast<unsigned long>(w->winId()), w->pos()}
                          : std::pair{0ul, QPoint()};
    });
    const auto x = xid != 0 ? WindowPosition(xid) : std::nullopt;
    return x && x->first == at.x() && x->second == at.y() ? window : nullptr;
  }

  bool Online() {
    return OnUi([&] { return App().HomeShowsMouseOnline(); });
  }
  // Online, with the main window (and the virtual-device window of a simulation) mapped where
  // the program and the X server agree they are, so that a click lands where it is aimed.
  bool Ready() {
    if (!WaitUntil([&] { return Online(); }, 15000)) return false;
    return WaitUntil([&] {
      const std::vector<QWidget*> windows = OnUi([&] {
        std::vector<QWidget*> out{App().GetRenderer().WidgetFor(&Main())};
        if (App().DeviceWindow() != nullptr) out.push_back(App().DeviceWindow());
        return out;
      });
      for (QWidget* w : windows) {
        if (w == nullptr) return false;
        const auto [visible, xid, at] = OnUi([&] {
          return std::tuple{w->isVisible(), static_cast<unsigned long>(w->winId()),
                            w->geometry().topLeft()};
        });
        const auto x = WindowPosition(xid);
        if (!visible || !x || x->first != at.x() || x->second != at.y()) return false;
      }
      return true;
    });
  }

  inline static QApplication* app_ = nullptr;
  inline static std::string skip_reason_;
  std::filesystem::path home_;
  QuorvexApp* app_under_test_ = nullptr;
};

}  // namespace qv::gui::test
