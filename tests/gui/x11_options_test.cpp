// The settings page on a real X display (Xvfb with openbox, the xcb platform) with the virtual
// mouse, driven by real pointer input through xdotool: a language chosen in the page's list
// with real clicks re-applies the texts of every page at once, and the choice is stored.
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

#include <QAction>
#include <QMenu>
#include "app/device_main_dlg.h"
#include "app/startup.h"
#include "gui/app_main/command_line.h"
#include "gui/app_main/quorvex_app.h"
#include "gui/control_painter.h"
#include "gui/dialog_widget.h"
#include "gui_support.h"
#include "i18n/language_text.h"
#include "pages/lighting/light_page.h"
#include "pages/options/options_page.h"
#include "platform/app_context.h"
#include "platform/folders.h"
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

class X11OptionsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { app_ = test::StartX11Suite(skip_reason_); }
  static void TearDownTestSuite() {
    test::EndX11Suite();
    app_ = nullptr;
  }

  void SetUp() override {
    if (app_ == nullptr) GTEST_SKIP() << "no X display for this test: " << skip_reason_;
    home_ = test::MakeTestUser("quorvex-x11-options");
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

  static QApplication* app_;
  static std::string skip_reason_;
  std::filesystem::path home_;
  QuorvexApp* app_under_test_ = nullptr;
};

QApplication* X11OptionsTest::app_ = nullptr;
std::string X11OptionsTest::skip_reason_;

std::string TextIn(int id, std::int32_t language) {
  return LookupText(id, ProgramFolder(), language);
}

TEST_F(X11OptionsTest, ALanguageChosenWithClicksRewritesTheOtherPagesAtOnce) {
  RunWith([&] {
    ASSERT_TRUE(Ready());
    ClickControl(&Main(), ctl::kSettings);
    ASSERT_TRUE(WaitUntil([&] {
      return OnUi([&] { return Main().GetControl(options_ctl::kLanguage)->IsShown(); });
    }));
    for (const std::int32_t language : {1031, 2052}) {
      SCOPED_TRACE(language);
      ClickControl(&Main(), options_ctl::kLanguage);
      // The list drops down as a menu; its entry of the language is clicked where it shows.
      std::optional<std::pair<int, int>> at;
      ASSERT_TRUE(WaitUntil([&] {
        at = OnUi([&]() -> std::optional<std::pair<int, int>> {
          auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
          if (menu == nullptr || !menu->isVisible()) return std::nullopt;
          auto* combo = Main().GetControlAs<DUI::MComboBox>(options_ctl::kLanguage);
          for (QAction* a : menu->actions())
            if (combo->GetItemData(a->data().toInt()) == language) {
              const QPoint p = menu->mapToGlobal(menu->actionGeometry(a).center());
              return std::make_pair(p.x(), p.y());
            }
          return std::nullopt;
        });
        return at.has_value();
      }));
      // Where the X server shows the menu may lag behind a first map; let it settle.
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      test::Click(at->first, at->second);
      ASSERT_TRUE(WaitUntil(
          [&] { return OnUi([&] { return AppContext::Get().current_language(); }) == language; }));
      EXPECT_EQ(OnUi([&] { return AppContext::Get().ReadSetting("LCID"); }), language);
      // The page itself, the frame's tabs and the lighting page, all in the new language.
      OnUi([&] {
        EXPECT_EQ(Main().GetControlAs<DUI::MControlFont>(options_ctl::kAutostart)->GetTitle(),
                  TextIn(604, language));
        const auto items = Main().GetControlAs<DUI::MTabCtrl>(ctl::kTabBar)->GetItems();
        EXPECT_EQ(items[4].text, TextIn(75, language));
        EXPECT_EQ(Main().GetControlAs<DUI::MControlFont>(lc::kTitle)->GetTitle(),
                  TextIn(265, language));
      });
    }
    // Back to the device pages: the lighting page shows its Chinese title.
    ClickControl(&Main(), options_ctl::kReturn);
    ASSERT_TRUE(WaitUntil(
        [&] { return OnUi([&] { return Main().GetControl(ctl::kTabBar)->IsShown(); }); }));
    const QRectF tab =
        OnUi([&] { return ItemRects(*Main().GetControl(ctl::kTabBar), 0)[kLightTabIndex]; });
    ClickAt(&Main(), tab.center());
    ASSERT_TRUE(WaitUntil([&] { return OnUi([&] { return Main().CurrentTabId(); }) == 5; }));
    OnUi([&] {
      EXPECT_TRUE(Main().GetControl(lc::kTitle)->IsShown());
      EXPECT_EQ(Main().GetControlAs<DUI::MControlFont>(lc::kTitle)->GetTitle(), TextIn(265, 2052));
    });
  });
}

}  // namespace
}  // namespace qv::gui
