// The program in-process on a Wayland compositor (weston, headless) with the Qt wayland platform
// and the virtual mouse: the main window comes up, a tab changes the page, the stage-count
// drop-down and the profile list open as popups of the main window beside their controls, the
// DPI popup opens attached to the main window without taking the focus, and a tooltip is a
// popup of the window it explains. Skips when weston or Qt's wayland platform plugin is missing.
//
// Weston's headless backend has no input devices, so clicks are synthesised in-process (QTest);
// what the compositor is asked to show is real. Without a seat Qt asks for a grabbing popup (the
// drop-down, the profile list) as a window with a parent instead, so for those the test checks
// what the program hands Qt: a popup, its parent, its place relative to the parent.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QHelpEvent>
#include <QLibraryInfo>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/device_main_dlg.h"
#include "app/startup.h"
#include "gui/app_main/command_line.h"
#include "gui/app_main/quorvex_app.h"
#include "gui/control_painter.h"
#include "gui/dialog_widget.h"
#include "gui_support.h"
#include "pages/performance/dpi_msg_dlg.h"
#include "pages/performance/performance_page.h"
#include "x11_session.h"

extern char** environ;

namespace qv::gui {
namespace {

using test::WaitFor;

// A headless weston on a socket of its own, in a runtime folder of its own.
class Weston {
 public:
  ~Weston() { Stop(); }

  bool Start(std::string& error) {
    char pattern[] = "/tmp/quorvex-weston-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) {
      error = "no runtime folder";
      return false;
    }
    runtime_ = pattern;
    ::chmod(runtime_.c_str(), 0700);
    const std::string name = "wayland-test-" + std::to_string(::getpid());
    socket_ = runtime_ + "/" + name;
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
      const std::string var = *e;
      if (var.rfind("XDG_RUNTIME_DIR=", 0) != 0 && var.rfind("WAYLAND_DISPLAY=", 0) != 0 &&
          var.rfind("DISPLAY=", 0) != 0)
        env.push_back(var);
    }
    env.push_back("XDG_RUNTIME_DIR=" + runtime_);
    std::vector<std::string> args = {"weston",
                                     "--backend=headless-backend.so",
                                     "--socket=" + name,
                                     "--width=1920",
                                     "--height=1080",
                                     "--idle-time=0",
                                     "--log=" + runtime_ + "/weston.log"};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    if (posix_spawnp(&pid_, "weston", &actions, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    if (pid_ <= 0) {
      error = "weston did not start";
      return false;
    }
    // Up once its socket is there.
    for (int i = 0; i < 200 && !std::filesystem::exists(socket_); ++i) {
      if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
        pid_ = -1;
        error = "weston ended at start (see its log)";
        return false;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (!std::filesystem::exists(socket_)) {
      error = "weston made no socket";
      return false;
    }
    return true;
  }

  void Stop() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
      pid_ = -1;
    }
    if (!runtime_.empty()) std::filesystem::remove_all(runtime_);
    runtime_.clear();
  }

  // An absolute path: the runtime folder of each test's user is another one.
  const std::string& Socket() const { return socket_; }

 private:
  pid_t pid_ = -1;
  std::string runtime_;
  std::string socket_;
};

bool HasWaylandPlugin() {
  const std::filesystem::path platforms =
      std::filesystem::path(QLibraryInfo::path(QLibraryInfo::PluginsPath).toStdString()) /
      "platforms";
  return std::filesystem::exists(platforms / "libqwayland-generic.so");
}

CommandLine Parse(const std::vector<std::string>& args) {
  CommandLine line;
  std::string error;
  EXPECT_TRUE(ParseCommandLine(args, line, error)) << error;
  return line;
}

class WaylandTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!test::OnPath("weston")) {
      skip_reason_ = "weston is not installed";
      return;
    }
    // Looked for before a QApplication exists (QLibraryInfo needs none).
    if (!HasWaylandPlugin()) {
      skip_reason_ = "Qt's wayland platform plugin is not installed";
      return;
    }
    weston_ = new Weston();
    std::string error;
    if (!weston_->Start(error)) {
      skip_reason_ = error;
      return;
    }
    ::setenv("QT_QPA_PLATFORM", "wayland", 1);
    ::setenv("WAYLAND_DISPLAY", weston_->Socket().c_str(), 1);
    ::unsetenv("DISPLAY");
    // The virtual-device window would get a decoration drawn by Qt; nothing here needs it.
    ::setenv("QT_WAYLAND_DISABLE_WINDOWDECORATION", "1", 1);
    static int argc = 1;
    static char name[] = "wayland_test";
    static char* argv[] = {name, nullptr};
    app_ = new QApplication(argc, argv);
    if (QGuiApplication::platformName() != QLatin1String("wayland")) {
      skip_reason_ = "the wayland platform did not start";
      delete app_;
      app_ = nullptr;
    }
  }
  static void TearDownTestSuite() {
    delete app_;
    app_ = nullptr;
    delete weston_;
    weston_ = nullptr;
  }

  void SetUp() override {
    if (app_ == nullptr) GTEST_SKIP() << "no Wayland compositor for this test: " << skip_reason_;
    home_ = test::MakeTestUser("quorvex-wayland-test");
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

  static Weston* weston_;
  static QApplication* app_;
  static std::string skip_reason_;
  std::filesystem::path home_;
};

Weston* WaylandTest::weston_ = nullptr;
QApplication* WaylandTest::app_ = nullptr;
std::string WaylandTest::skip_reason_;

// The centre of a control's item (a tab) or of the control, in the widget's coordinates.
QPoint CentreOf(DialogWidget& widget, DUI::MControl& control, int item = -1) {
  QRectF r = ToRectF(control.GetRect());
  if (item >= 0) r = ItemRects(control, 0).at(item);
  return widget.ToWidget(r).center().toPoint();
}

TEST_F(WaylandTest, PageChangePopupsAndTheDpiPopupOnTheCompositor) {
  const CommandLine line = Parse({"--simulate=120:wired"});
  StartupResult startup = Start(line.arguments);
  ASSERT_EQ(startup.outcome, StartupOutcome::kRun);
  QuorvexApp app(line, startup);
  std::string error;
  ASSERT_TRUE(app.Create(error)) << error;
  DeviceMainDlg& main = app.Window();

  bool exposed = false, page_changed = false, menu_seen = false, menu_closed = false;
  bool popup_shown = false;
  QWindow* menu_parent = nullptr;
  Qt::WindowType menu_type = Qt::Widget;
  QPoint menu_offset, combo_bottom_left;
  QWindow* popup_parent = nullptr;
  Qt::WindowType popup_type = Qt::Widget;
  Qt::WindowFlags popup_flags;
  QRect popup_geometry, main_geometry;
  QWindow* focus_before = nullptr;
  QWindow* focus_after = nullptr;
  QWindow* main_handle = nullptr;
  QWindow* popup_handle = nullptr;
  bool profile_seen = false, profile_closed = false;
  QWindow* profile_parent = nullptr;
  Qt::WindowType profile_type = Qt::Widget;
  QRect profile_geometry;
  QPoint profile_button_top_left;
  bool tip_shown = false;
  QWindow* tip_parent = nullptr;
  QPoint tip_offset, close_button_centre;

  QTimer::singleShot(0, [&] {
    DialogWidget* widget = nullptr;
    exposed = WaitFor(
        [&] {
          app.GetRenderer().PumpNow();
          widget = app.GetRenderer().WidgetFor(&main);
          return app.HomeShowsMouseOnline() && widget != nullptr &&
                 widget->windowHandle() != nullptr && widget->windowHandle()->isExposed();
        },
        15000);
    if (exposed) {
      main_handle = widget->windowHandle();
      main_geometry = widget->geometry();

      // A click on the third tab shows the performance page.
      auto* tabs = main.GetControl(ctl::kTabBar);
      QTest::mouseClick(widget->windowHandle(), Qt::LeftButton, {}, CentreOf(*widget, *tabs, 2));
      page_changed = WaitFor([&] { return main.CurrentTabId() == 3; });

      // The stage-count drop-down: looked at and closed from inside its own loop.
      DUI::MControl* count = main.GetControl(perf_ctl::kCount);
      const QRect field = widget->ControlRect(perf_ctl::kCount);
      combo_bottom_left = field.bottomLeft();
      QTimer::singleShot(0, [&] {
        QMenu* menu = nullptr;
        menu_seen = WaitFor([&] {
          menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
          return menu != nullptr && menu->windowHandle() != nullptr &&
                 menu->windowHandle()->isExposed();
        });
        if (menu != nullptr && menu->windowHandle() != nullptr) {
          menu_parent = menu->windowHandle()->transientParent();
          menu_type = menu->windowHandle()->type();
          menu_offset = menu->geometry().topLeft() - widget->geometry().topLeft();
          menu->close();
        }
      });
      QTest::mouseClick(widget->windowHandle(), Qt::LeftButton, {}, CentreOf(*widget, *count));
      menu_closed = QApplication::activePopupWidget() == nullptr;

      // The profile list drops up from its button as a popup of the main window; a click
      // elsewhere closes it.
      const QRect button = widget->ControlRect(ctl::kProfileButton);
      profile_button_top_left = button.topLeft();
      QTimer::singleShot(0, [&] {
        DialogWidget* list = nullptr;
        profile_seen = WaitFor([&] {
          for (DUI::MWindow* w : DUI::Manager::GetWindows())
            if (w->IsCreated() && w->IsVisible() && w->GetTitle() == "ProfileDlg")
              list = app.GetRenderer().WidgetFor(w);
          return list != nullptr && list->isVisible() && list->windowHandle() != nullptr &&
                 list->windowHandle()->isExposed();
        });
        if (list != nullptr && list->windowHandle() != nullptr) {
          profile_parent = list->windowHandle()->transientParent();
          profile_type = list->windowHandle()->type();
          profile_geometry = list->geometry().translated(-widget->geometry().topLeft());
        }
        QTest::mouseClick(widget->windowHandle(), Qt::LeftButton, {},
                          QPoint(widget->width() / 2, 10));
      });
      QTest::mouseClick(widget->windowHandle(), Qt::LeftButton, {},
                        CentreOf(*widget, *main.GetControl(ctl::kProfileButton)));
      profile_closed = WaitFor([&] {
        for (DUI::MWindow* w : DUI::Manager::GetWindows())
          if (w->IsCreated() && w->IsVisible() && w->GetTitle() == "ProfileDlg") return false;
        return QApplication::activePopupWidget() == nullptr;
      });

      // A new current stage from the page: the DPI popup.
      focus_before = QGuiApplication::focusWindow();
      DPIMsgDlg& dpi = app.Performance()->DpiPopup();
      auto* stages = main.GetControlAs<DUI::DPIControl>(perf_ctl::kStages);
      main.SelectItem(perf_ctl::kStages, stages->GetSelectItem() == 0 ? 1 : 0);
      DialogWidget* popup = nullptr;
      popup_shown = WaitFor([&] {
        app.GetRenderer().PumpNow();
        popup = app.GetRenderer().WidgetFor(&dpi);
        return dpi.IsVisible() && popup != nullptr && popup->isVisible() &&
               popup->windowHandle() != nullptr && popup->windowHandle()->isExposed();
      });
      if (popup != nullptr && popup->windowHandle() != nullptr) {
        popup_handle = popup->windowHandle();
        popup_parent = popup_handle->transientParent();
        popup_type = popup->windowHandle()->type();
        popup_flags = popup->windowHandle()->flags();
        popup_geometry = popup->geometry();
      }
      // Given the time a focus change would take to come back from the compositor.
      WaitFor([] { return false; }, 300);
      focus_after = QGuiApplication::focusWindow();

      // The close button's tooltip, as the pointer resting on it asks for it.
      const QPoint close_at = widget->ControlRect(ctl::kClose).center();
      QHelpEvent help(QEvent::ToolTip, close_at, widget->mapToGlobal(close_at));
      QCoreApplication::sendEvent(widget, &help);
      QWidget* tip = nullptr;
      tip_shown = WaitFor([&] {
        for (QWidget* w : QApplication::topLevelWidgets())
          if (w->inherits("QTipLabel") && w->isVisible()) tip = w;
        return tip != nullptr && tip->windowHandle() != nullptr && tip->windowHandle()->isExposed();
      });
      if (tip != nullptr && tip->windowHandle() != nullptr) {
        tip_parent = tip->windowHandle()->transientParent();
        tip_offset = tip->geometry().topLeft() - widget->geometry().topLeft();
      }
      close_button_centre = close_at;
    }
    app.RequestEnd();
  });
  QTimer watchdog;
  watchdog.setSingleShot(true);
  QObject::connect(&watchdog, &QTimer::timeout, [&] {
    ADD_FAILURE() << "the run did not end by itself";
    if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
    app.RequestEnd();
  });
  watchdog.start(60000);
  EXPECT_EQ(app.Run(), 0);
  watchdog.stop();

  ASSERT_TRUE(exposed) << "the main window never came up on the compositor";
  EXPECT_TRUE(page_changed);

  // A popup of the main window, just below the field (a top-level window would be placed
  // wherever the compositor likes).
  EXPECT_TRUE(menu_seen);
  EXPECT_EQ(menu_type, Qt::Popup);
  EXPECT_EQ(menu_parent, main_handle);
  EXPECT_LE(std::abs(menu_offset.x() - combo_bottom_left.x()), 2) << menu_offset.x();
  EXPECT_GE(menu_offset.y(), combo_bottom_left.y());
  EXPECT_LE(menu_offset.y(), combo_bottom_left.y() + 12);
  EXPECT_TRUE(menu_closed);

  // The profile list: a popup of the main window, its left edge on the button's and its bottom
  // 5 pixels above it; closed by a click on the main window.
  EXPECT_TRUE(profile_seen);
  EXPECT_EQ(profile_type, Qt::Popup);
  EXPECT_EQ(profile_parent, main_handle);
  EXPECT_LE(std::abs(profile_geometry.left() - profile_button_top_left.x()), 2)
      << profile_geometry.left() << " button " << profile_button_top_left.x();
  EXPECT_LE(std::abs(profile_geometry.bottom() + 1 + 5 - profile_button_top_left.y()), 2)
      << profile_geometry.bottom() << " button " << profile_button_top_left.y();
  EXPECT_TRUE(profile_closed);

  // The DPI popup: attached to the main window, inside its bottom-right corner, and never
  // focused.
  EXPECT_TRUE(popup_shown);
  EXPECT_EQ(popup_type, Qt::ToolTip);
  EXPECT_EQ(popup_parent, main_handle);
  EXPECT_TRUE(popup_flags.testFlag(Qt::WindowDoesNotAcceptFocus));
  EXPECT_TRUE(main_geometry.contains(popup_geometry))
      << "popup at " << popup_geometry.x() << "," << popup_geometry.y() << " main "
      << main_geometry.x() << "," << main_geometry.y();
  EXPECT_GT(popup_geometry.center().x(), main_geometry.center().x());
  EXPECT_GT(popup_geometry.center().y(), main_geometry.center().y());
  EXPECT_EQ(focus_after, focus_before);
  EXPECT_TRUE(focus_after == nullptr || focus_after != popup_handle);

  // A tooltip is a popup of the window it explains, near the spot it explains.
  EXPECT_TRUE(tip_shown);
  EXPECT_EQ(tip_parent, main_handle);
  EXPECT_LE((tip_offset - close_button_centre).manhattanLength(), 80)
      << tip_offset.x() << "," << tip_offset.y();
}

}  // namespace
}  // namespace qv::gui
