// The Macros page's recorder on a real X display (Xvfb with openbox, the xcb platform) and the
// virtual mouse, with real input through xdotool: the record button clicked, keys typed, the
// button clicked again, and the macro holds the keys' presses and releases, not the clicks.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <atomic>
#include <chrono>
#include <deque>
#include <filesystem>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <tuple>

#include "app/device_main_dlg.h"
#include "app/startup.h"
#include "gui/app_main/command_line.h"
#include "gui/app_main/quorvex_app.h"
#include "gui/control_painter.h"
#include "gui/dialog_widget.h"
#include "gui_support.h"
#include "pages/macros/macro_page.h"
#include "store/config_store.h"
#include "ui_hand_over.h"
#include "x11_session.h"

namespace qv::gui {
namespace {

using Clock = std::chrono::steady_clock;
constexpr std::int32_t kStrixPro = 120;

using test::Later;
using test::OnUi;
using test::RunUiWork;
using test::WaitUntil;

class X11MacrosTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { app_ = test::StartX11Suite(skip_reason_); }
  static void TearDownTestSuite() {
    test::EndX11Suite();
    app_ = nullptr;
  }

  void SetUp() override {
    if (app_ == nullptr) GTEST_SKIP() << "no X display for this test: " << skip_reason_;
    home_ = test::MakeTestUser("quorvex-x11-macros-test");
  }
  void TearDown() override {
    if (!home_.empty()) std::filesystem::remove_all(home_);
  }

  // Runs the program on the UI thread and `script` on a thread of its own; the program ends
  // when the script returns.
  void RunWith(const std::vector<std::string>& args, const std::function<void()>& script) {
    CommandLine line;
    std::string error;
    ASSERT_TRUE(ParseCommandLine(args, line, error)) << error;
    StartupOptions options;
    options.arguments = line.arguments;
    options.environment = Environment::FromProcess();
    StartupResult startup = RunStartup(options);
    ASSERT_EQ(startup.outcome, StartupOutcome::kRun);
    QuorvexApp app(line, startup);
    ASSERT_TRUE(app.Create(error)) << error;
    app_under_test_ = &app;
    std::atomic<bool> driver_done{false};
    std::thread driver([&] {
      script();
      app.RequestEnd();
      driver_done = true;
    });
    QTimer watchdog;
    QObject::connect(&watchdog, &QTimer::timeout, [&] {
      ADD_FAILURE() << "the run did not end by itself";
      app.RequestEnd();
    });
    watchdog.start(90000);
    QTimer ui_work;
    QObject::connect(&ui_work, &QTimer::timeout, [] { RunUiWork(); });
    ui_work.start(5);
    EXPECT_EQ(app.Run(), 0);
    ui_work.stop();
    watchdog.stop();
    while (!driver_done) {
      RunUiWork();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    driver.join();
    RunUiWork();
    app_under_test_ = nullptr;
  }

  QuorvexApp& App() { return *app_under_test_; }
  DeviceMainDlg& Main() { return app_under_test_->Window(); }

  // Online, with the main window mapped where the program and the X server agree it is.
  bool Ready() {
    if (!WaitUntil([&] { return OnUi([&] { return App().HomeShowsMouseOnline(); }); }, 15000))
      return false;
    return WaitUntil([&] {
      const auto [visible, xid, at] = OnUi([&] {
        QWidget* w = App().GetRenderer().WidgetFor(&Main());
        return std::tuple{w != nullptr && w->isVisible(),
                          w != nullptr ? static_cast<unsigned long>(w->winId()) : 0ul,
                          w != nullptr ? w->geometry().topLeft() : QPoint()};
      });
      const auto x = test::WindowPosition(xid);
      return visible && x && x->first == at.x() && x->second == at.y();
    });
  }
  // Clicks the middle of a spot given in the main window's model coordinates.
  void ClickAt(QRectF model_rect) {
    const auto [xid, local] = OnUi([&] {
      DialogWidget* w = App().GetRenderer().WidgetFor(&Main());
      return std::pair{static_cast<unsigned long>(w->winId()),
                       w->ToWidget(model_rect).center().toPoint()};
    });
    const auto at = test::WindowPosition(xid);
    ASSERT_TRUE(at.has_value());
    test::Click(at->first + local.x(), at->second + local.y());
  }
  QRectF ControlRect(int id) {
    return OnUi([&] {
      DUI::MControl* c = Main().GetControl(id);
      return c != nullptr ? ToRectF(c->GetRect()) : QRectF();
    });
  }
  QRectF ItemRect(int id, int index) {
    return OnUi([&] {
      DUI::MControl* c = Main().GetControl(id);
      if (c == nullptr) return QRectF();
      const std::vector<QRectF> items = ItemRects(*c, 0);
      return index < static_cast<int>(items.size()) ? items[index] : QRectF();
    });
  }
  bool Capturing() {
    return OnUi([&] { return Main().HasKeyboardCapture(); });
  }
  std::int32_t Selected() {
    return OnUi([&] {
      auto* list = Main().GetControlAs<DUI::MacroList>(macro_ctl::kMacroList);
      const int index = list->GetCurSel();
      return index >= 0 ? list->GetItemData(index) : 0;
    });
  }
  std::vector<MacroRecord> Stored(std::int32_t id) {
    return OnUi([&] {
      std::vector<MacroRecord> rows;
      Main().Session().Store().ReadRecords(id, rows);
      return rows;
    });
  }

  static QApplication* app_;
  static std::string skip_reason_;
  std::filesystem::path home_;
  QuorvexApp* app_under_test_ = nullptr;
};

QApplication* X11MacrosTest::app_ = nullptr;
std::string X11MacrosTest::skip_reason_;

TEST_F(X11MacrosTest, TypedKeysAreRecordedBetweenTheTwoClicks) {
  RunWith({"--simulate=120:wired"}, [&] {
    ASSERT_TRUE(Ready());
    ClickAt(ItemRect(ctl::kTabBar, 3));  // Macros
    ASSERT_TRUE(WaitUntil([&] { return OnUi([&] { return Main().CurrentTabId(); }) == 4; }));
    ClickAt(ControlRect(macro_ctl::kNewMacro));
    ASSERT_TRUE(WaitUntil([&] { return Selected() > 0; }));
    const std::int32_t id = Selected();
    ClickAt(ControlRect(macro_ctl::kNoDelay));
    ASSERT_TRUE(WaitUntil([&] {
      return OnUi(
          [&] { return Main().GetControlAs<DUI::MButton>(macro_ctl::kNoDelay)->GetCheck() != 0; });
    }));

    ClickAt(ControlRect(macro_ctl::kRecord));
    ASSERT_TRUE(WaitUntil([&] { return Capturing(); }));
    EXPECT_FALSE(OnUi([&] { return Main().GetControl(ctl::kTabBar)->IsEnabled(); }));
    test::PressKey("a");
    test::PressKey("b");
    ASSERT_TRUE(WaitUntil([&] {
      return OnUi([&] {
        return Main().GetControlAs<DUI::CRecordList>(macro_ctl::kRecordList)->GetItemCount() == 4;
      });
    }));
    ClickAt(ControlRect(macro_ctl::kRecord));
    ASSERT_TRUE(WaitUntil([&] { return !Capturing(); }));
    EXPECT_TRUE(OnUi([&] { return Main().GetControl(ctl::kTabBar)->IsEnabled(); }));

    std::vector<std::pair<int, int>> events;
    std::vector<std::string> texts;
    for (const MacroRecord& r : Stored(id)) {
      events.emplace_back(r.type, r.value);
      texts.push_back(r.desc);
    }
    EXPECT_EQ(events, (std::vector<std::pair<int, int>>{{2, 'A'}, {3, 'A'}, {2, 'B'}, {3, 'B'}}));
    EXPECT_EQ(texts,
              (std::vector<std::string>{"\u2193  A", "\u2191  A", "\u2193  B", "\u2191  B"}));
  });
}

}  // namespace
}  // namespace qv::gui
