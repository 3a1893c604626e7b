// The lighting page and the colour palette on a real X display (Xvfb with openbox, the xcb
// platform) with the virtual mouse, picked with real pointer input through xdotool from a
// thread of its own while the program's UI thread runs: a preset and a spot of the palette on
// the page reach the store and the mouse; the palette dialog gives back the colour clicked, and
// nothing when it is closed.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <atomic>
#include <chrono>
#include <cmath>
#include <deque>
#include <filesystem>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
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
#include "pages/lighting/light_page.h"
#include "pages/lighting/palette_dlg.h"
#include "store/config_store.h"
#include "ui_hand_over.h"
#include "x11_session.h"

namespace qv::gui {
namespace {

using Clock = std::chrono::steady_clock;
namespace lc = light_ctl;
constexpr std::int32_t kStrixPro = 120;
constexpr int kLightTabIndex = 4;

using test::Later;
using test::OnUi;
using test::RunUiWork;
using test::WaitUntil;

class X11LightingTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { app_ = test::StartX11Suite(skip_reason_); }
  static void TearDownTestSuite() {
    test::EndX11Suite();
    app_ = nullptr;
  }

  void SetUp() override {
    if (app_ == nullptr) GTEST_SKIP() << "no X display for this test: " << skip_reason_;
    home_ = test::MakeTestUser("quorvex-x11-light");
  }
  void TearDown() override {
    if (!home_.empty()) std::filesystem::remove_all(home_);
  }

  // Runs the program on the UI thread and `script` on a thread of its own; the program ends
  // when the script returns.
  void RunWith(const std::function<void()>& script) {
    CommandLine line;
    std::string error;
    ASSERT_TRUE(ParseCommandLine({"--simulate=120:wired"}, line, error)) << error;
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
    // A stuck run still ends, and fails.
    QTimer watchdog;
    QObject::connect(&watchdog, &QTimer::timeout, [&] {
      if (watchdog.interval() > 1000) ADD_FAILURE() << "the run did not end by itself";
      watchdog.setInterval(500);
      app.RequestEnd();
      for (DUI::MWindow* w : DUI::Manager::GetWindows())
        if (w != &app.Window() && w->IsModalRunning()) w->EndModal(DUI::kIdCancel);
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

  // The screen point of a spot in a toolkit window's model coordinates.
  std::optional<std::pair<int, int>> ScreenPoint(DUI::MWindow* window, QPointF model_point) {
    const unsigned long xid = OnUi([&]() -> unsigned long {
      DialogWidget* w = App().GetRenderer().WidgetFor(window);
      return w != nullptr ? static_cast<unsigned long>(w->winId()) : 0;
    });
    const auto at = test::WindowPosition(xid);
    if (!at) return std::nullopt;
    const QPoint local = OnUi([&] {
      DialogWidget* w = App().GetRenderer().WidgetFor(window);
      return w != nullptr ? w->ToWidget(QRectF(model_point, QSizeF(0, 0))).center().toPoint()
                          : QPoint();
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
  void ClickAt(DUI::MWindow* window, QPointF model_point) {
    const auto p = ScreenPoint(window, model_point);
    ASSERT_TRUE(p.has_value());
    test::Click(p->first, p->second);
  }
  void ClickControl(DUI::MWindow* window, int id) {
    ClickAt(window, ControlRect(window, id).center());
  }
  // A window other than the main one, once the X server shows it where the program put it.
  DUI::MWindow* FindShownWindow(const std::string& title) {
    DUI::MWindow* window = OnUi([&]() -> DUI::MWindow* {
      for (DUI::MWindow* w : DUI::Manager::GetWindows())
        if (w->IsCreated() && w->IsVisible() && w->GetTitle() == title) return w;
      return nullptr;
    });
    if (window == nullptr) return nullptr;
    const auto [xid, at] = OnUi([&] {
      DialogWidget* w = App().GetRenderer().WidgetFor(window);
      return w != nullptr ? std::pair{static_cast<unsigned long>(w->winId()), w->pos()}
                          : std::pair{0ul, QPoint()};
    });
    const auto x = xid != 0 ? test::WindowPosition(xid) : std::nullopt;
    return x && x->first == at.x() && x->second == at.y() ? window : nullptr;
  }
  // The mouse online and idle, the main window mapped where the program thinks it is.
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

  std::int32_t StoredColour(std::int32_t mode) {
    return OnUi([&] {
      LightSetting row;
      DeviceContext& context = Main().Context();
      return context.store.ReadLightSetting(context.profile(), mode, row) ? row.color_value1 : -1;
    });
  }
  std::optional<std::uint32_t> MouseColour() {
    const auto memory = App().Mouse()->Memory(kStrixPro);
    if (!memory || memory->light.mode != 3) return std::nullopt;
    return memory->light.colours[0];
  }

  static QApplication* app_;
  static std::string skip_reason_;
  std::filesystem::path home_;
  QuorvexApp* app_under_test_ = nullptr;
};

QApplication* X11LightingTest::app_ = nullptr;
std::string X11LightingTest::skip_reason_;

TEST_F(X11LightingTest, APresetAndAPaletteSpotClickedOnThePageAreStoredAndSent) {
  RunWith([&] {
    ASSERT_TRUE(Ready());
    const QRectF tab =
        OnUi([&] { return ItemRects(*Main().GetControl(ctl::kTabBar), 0)[kLightTabIndex]; });
    ClickAt(&Main(), tab.center());
    ASSERT_TRUE(WaitUntil([&] { return OnUi([&] { return Main().CurrentTabId(); }) == 5; }));
    // The steady light: one colour, with the picker.
    ASSERT_TRUE(OnUi([&] {
      auto* modes = Main().GetControlAs<DUI::MComboBox>(lc::kMode);
      for (int i = 0; i < modes->GetItemCount(); ++i)
        if (modes->GetItemData(i) == 3) return Main().SelectItem(lc::kMode, i);
      return false;
    }));
    ASSERT_TRUE(WaitUntil([&] {
      return OnUi([&] { return Main().GetControl(lc::kPalette)->IsShown(); }) &&
             MouseColour().has_value();
    }));

    // The seventh preset: red 255, green 72.
    ClickControl(&Main(), lc::kPresetFirst + 6);
    EXPECT_TRUE(WaitUntil([&] { return StoredColour(3) == 18687; })) << StoredColour(3);
    EXPECT_TRUE(WaitUntil([&] { return MouseColour() == 18687u; }));
    EXPECT_EQ(OnUi([&] { return Main().GetControlAs<DUI::MEdit>(lc::kGreen)->GetEditText(); }),
              "72");

    // A spot of the palette: the colour the palette shows there.
    const QRectF palette = ControlRect(&Main(), lc::kPalette);
    const QPointF spot(std::round(palette.left() + palette.width() * 0.6),
                       std::round(palette.top() + palette.height() * 0.3));
    const std::uint32_t expected = OnUi(
        [&] { return PaletteColourAt(*Main().GetControlAs<DUI::MPalette>(lc::kPalette), spot); });
    ASSERT_NE(expected, 18687u);
    // The save-wait popup of the last change sits over the middle of the window for a while.
    ASSERT_TRUE(WaitUntil([&] { return !OnUi([&] { return Main().SaveWait().IsVisible(); }); }));
    ClickAt(&Main(), spot);
    EXPECT_TRUE(WaitUntil([&] { return StoredColour(3) == static_cast<std::int32_t>(expected); }))
        << StoredColour(3) << " != " << expected;
    EXPECT_TRUE(WaitUntil([&] { return MouseColour() == expected; }));
  });
}

TEST_F(X11LightingTest, ThePaletteDialogGivesBackTheClickedColourOrNothingWhenClosed) {
  RunWith([&] {
    ASSERT_TRUE(Ready());
    for (const bool confirm : {true, false}) {
      SCOPED_TRACE(confirm ? "OK" : "closed");
      std::atomic<bool> done{false};
      std::optional<std::uint32_t> result = 0xABCDEFu;
      // Run from the event loop, not from the hand-over timer: the timer keeps firing inside
      // the dialog's modal loop only when its own callback is not the one running it.
      Later([&] {
        QTimer::singleShot(0, [&] {
          result = PickColour(Main(), 255);
          done = true;
        });
      });
      DUI::MWindow* dialog = nullptr;
      ASSERT_TRUE(WaitUntil([&] { return (dialog = FindShownWindow("PaletteDlg")) != nullptr; }));
      // The second preset: blue.
      ClickControl(dialog, MousePaletteDlg::kPresetFirst + 1);
      ASSERT_TRUE(WaitUntil([&] {
        return OnUi([&] { return static_cast<MousePaletteDlg*>(dialog)->Colour(); }) == 16711680u;
      }));
      ClickControl(dialog, confirm ? MousePaletteDlg::kOkId : MousePaletteDlg::kCloseId);
      ASSERT_TRUE(WaitUntil([&] { return done.load(); }));
      EXPECT_EQ(result, confirm ? std::optional<std::uint32_t>(16711680u) : std::nullopt);
    }
  });
}

}  // namespace
}  // namespace qv::gui
