// The performance page of the program in-process on a real X display (Xvfb with openbox, the
// xcb platform) and the virtual mouse: the DPI slider dragged with real X input through xdotool
// stores the new value of the selected stage and the mouse receives it.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <atomic>
#include <chrono>
#include <deque>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <tuple>

#include "app/device_main_dlg.h"
#include "app/startup.h"
#include "core/app_codes.h"
#include "core/dpi_scale.h"
#include "gui/app_main/command_line.h"
#include "gui/app_main/quorvex_app.h"
#include "gui/control_painter.h"
#include "gui/dialog_widget.h"
#include "gui_support.h"
#include "pages/performance/performance_page.h"
#include "sim/mouse_memory.h"
#include "store/config_keys.h"
#include "ui_hand_over.h"
#include "x11_session.h"

namespace qv::gui {
namespace {

using Clock = std::chrono::steady_clock;
constexpr std::int32_t kStrixPro = 120;  // cable and receiver

using test::Later;
using test::OnUi;
using test::RunUiWork;
using test::WaitUntil;

class X11PerformanceTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { app_ = test::StartX11Suite(skip_reason_); }
  static void TearDownTestSuite() {
    test::EndX11Suite();
    app_ = nullptr;
  }

  void SetUp() override {
    if (app_ == nullptr) GTEST_SKIP() << "no X display for this test: " << skip_reason_;
    home_ = test::MakeTestUser("quorvex-x11-perf-test");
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
  Clock::duration RunWith(const std::vector<std::string>& args,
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

  // ---- the main window, seen from the driver thread ----

  QuorvexApp& App() { return *app_under_test_; }
  DeviceMainDlg& Main() { return app_under_test_->Window(); }

  // The X window of a toolkit window's widget and its position on the screen.
  unsigned long XWindowOf(DUI::MWindow* window) {
    return OnUi([&]() -> unsigned long {
      DialogWidget* w = App().GetRenderer().WidgetFor(window);
      return w != nullptr ? static_cast<unsigned long>(w->winId()) : 0;
    });
  }
  // The screen point of a spot in a toolkit window's model coordinates, from where the X
  // server has the window.
  std::optional<std::pair<int, int>> ScreenPoint(DUI::MWindow* window, QRectF model_rect) {
    const unsigned long xid = XWindowOf(window);
    const auto at = test::WindowPosition(xid);
    if (!at) return std::nullopt;
    const QPoint local = OnUi([&] {
      DialogWidget* w = App().GetRenderer().WidgetFor(window);
      return w != nullptr ? w->ToWidget(model_rect).center().toPoint() : QPoint();
    });
    return std::make_pair(at->first + local.x(), at->second + local.y());
  }
  QRectF ControlRect(DUI::MWindow* window, int id) {
    return OnUi([&] {
      auto* d = dynamic_cast<DUI::MDialog*>(window);
      DUI::MControl* c = d != nullptr ? d->GetControl(id) : nullptr;
      return c != nullptr ? ToRectF(c->GetRect()) : QRectF();
    });
  }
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
    test::Click(p->first, p->second);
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
    const auto x = xid != 0 ? test::WindowPosition(xid) : std::nullopt;
    return x && x->first == at.x() && x->second == at.y() ? window : nullptr;
  }
  DUI::MWindow* FindWindow(const std::string& title) {
    return OnUi([&]() -> DUI::MWindow* {
      for (DUI::MWindow* w : DUI::Manager::GetWindows())
        if (w->IsCreated() && w->IsVisible() && w->GetTitle() == title) return w;
      return nullptr;
    });
  }
  std::size_t ModalDepth() {
    return OnUi([&] { return App().Host().Depth(); });
  }
  bool Online() {
    return OnUi([&] { return App().HomeShowsMouseOnline(); });
  }
  // Online, with both windows mapped where the program and the X server agree they are, so
  // that a click lands where it is aimed.
  bool Ready() {
    if (!WaitUntil([&] { return Online(); }, 15000)) return false;
    return WaitUntil([&] {
      for (QWidget* w : OnUi([&] {
             return std::vector<QWidget*>{App().GetRenderer().WidgetFor(&Main()),
                                          App().DeviceWindow()};
           })) {
        if (w == nullptr) return false;
        const auto [visible, xid, at] = OnUi([&] {
          return std::tuple{w->isVisible(), static_cast<unsigned long>(w->winId()),
                            w->geometry().topLeft()};
        });
        const auto x = test::WindowPosition(xid);
        if (!visible || !x || x->first != at.x() || x->second != at.y()) return false;
      }
      return true;
    });
  }
  int TabId() {
    return OnUi([&] { return Main().CurrentTabId(); });
  }

  std::string Stored(std::string_view key) {
    return OnUi([&] {
      std::string value;
      Main().Session().Store().GetConfigValue(Main().State().current_profile(), key, value);
      return value;
    });
  }

  static QApplication* app_;
  static std::string skip_reason_;
  std::filesystem::path home_;
  QuorvexApp* app_under_test_ = nullptr;
};

std::string X11PerformanceTest::skip_reason_;
QApplication* X11PerformanceTest::app_ = nullptr;

TEST_F(X11PerformanceTest, DraggingTheDpiSliderStoresTheStageAndTheMouseGetsIt) {
  RunWith({"--simulate=120:wired"}, [&](QuorvexApp&) {
    ASSERT_TRUE(Ready());
    ClickAt(&Main(), ItemRect(&Main(), ctl::kTabBar, 2));
    ASSERT_TRUE(WaitUntil([&] { return TabId() == 3; }));
    // The second stage, clicked on its value.
    ClickAt(&Main(), ItemRect(&Main(), perf_ctl::kStages, 1));
    ASSERT_TRUE(WaitUntil([&] {
      return OnUi([&] {
        return Main().GetControlAs<DUI::DPIControl>(perf_ctl::kStages)->GetSelectItem() == 1;
      });
    }));
    ASSERT_TRUE(WaitUntil([&] { return App().Mouse()->Memory(kStrixPro)->dpi.index == 1; }));

    // From the knob to 60 % of the track.
    const auto [knob, target] = OnUi([&] {
      auto* slider = Main().GetControlAs<DUI::DPISlider>(perf_ctl::kSlider);
      const QRectF track = SliderTrack(*slider);
      const double frac = static_cast<double>(slider->GetProgress() - slider->GetMin()) /
                          (slider->GetMax() - slider->GetMin());
      const QPointF at(track.left() + frac * track.width(), track.center().y());
      const QPointF to(track.left() + 0.6 * track.width(), track.center().y());
      return std::pair{QRectF(at, QSizeF(1, 1)), QRectF(to, QSizeF(1, 1))};
    });
    const auto from = ScreenPoint(&Main(), knob);
    const auto to = ScreenPoint(&Main(), target);
    ASSERT_TRUE(from && to);
    test::DragPointer(*from, *to);

    // The slider ended about 60 % along: its value is the stage's, stored and on the mouse.
    int value = 0;
    ASSERT_TRUE(WaitUntil([&] {
      value = OnUi([&] {
        auto* stages = Main().GetControlAs<DUI::DPIControl>(perf_ctl::kStages);
        return stages->GetDPIValue(1);
      });
      const auto memory = App().Mouse()->Memory(kStrixPro);
      return value > 0 && Stored(DpiValueKey(1)) == std::to_string(value) && memory &&
             memory->dpi.codes[1] == sim::DpiCodeOf(149, value);
    })) << "stage value "
        << value << ", stored " << Stored(DpiValueKey(1));
    const int position =
        OnUi([&] { return Main().GetControlAs<DUI::DPISlider>(perf_ctl::kSlider)->GetProgress(); });
    EXPECT_NEAR(position, 0.6 * 520, 520 * 0.03);
    EXPECT_EQ(value, DpiScale::For(149).ValueOfRawSliderPosition(position));
    EXPECT_EQ(App().Mouse()->Memory(kStrixPro)->dpi.index, 1);
  });
}

}  // namespace
}  // namespace qv::gui
