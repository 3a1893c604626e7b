// The program in-process on a real X display (Xvfb with openbox, the xcb platform) and the
// virtual mouse, driven by real X input through xdotool from a thread of its own while the
// program's UI thread runs its modal loops: after each kind of modal window closes, a click on
// a tab still switches the page; `--quit` ends the program while a modal window is open; popups
// open at the window's place after the window manager moved it.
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
#include "app/tray_icon.h"
#include "core/app_codes.h"
#include "gui/app_main/command_line.h"
#include "gui/app_main/quorvex_app.h"
#include "gui_support.h"
#include "gui/control_painter.h"
#include "gui/dialog_widget.h"
#include "pages/profiles/profile_dlg.h"
#include "ui_hand_over.h"
#include "x11_program_test.h"
#include "x11_session.h"

namespace qv::gui {
namespace {

using Clock = std::chrono::steady_clock;
constexpr std::int32_t kStrixPro = 120;  // cable and receiver

using test::Later;
using test::OnUi;
using test::RunUiWork;
using test::WaitUntil;

class X11ModalTest : public test::X11ProgramTest {
 protected:
  std::size_t ModalDepth() {
    return OnUi([&] { return App().Host().Depth(); });
  }
  int TabId() {
    return OnUi([&] { return Main().CurrentTabId(); });
  }

  // The check after every modal window: a real click on another tab shows its page.
  void ExpectTabClickSwitchesPage(const std::string& after) {
    ASSERT_TRUE(WaitUntil([&] { return ModalDepth() == 1; })) << after << ": still modal";
    const int before = TabId();
    const int index = before == 3 ? 1 : 2;  // tab ids count from 1, indexes from 0
    ClickAt(&Main(), ItemRect(&Main(), ctl::kTabBar, index));
    EXPECT_TRUE(WaitUntil([&] { return TabId() == index + 1; }, 3000))
        << "after " << after << " a click on a tab did nothing (tab " << TabId() << ")";
  }

  void ClickProfileButton() { ClickAt(&Main(), ControlRect(&Main(), ctl::kProfileButton)); }

  void ClickVirtualDeviceButton(const char* what) {
    const auto p = OnUi([&] {
      auto* b = App().DeviceWindow()->findChild<QPushButton*>(
          VirtualDeviceWindow::ControlName(what, kStrixPro));
      return b != nullptr ? b->mapToGlobal(b->rect().center()) : QPoint(-1, -1);
    });
    ASSERT_GE(p.x(), 0) << what;
    test::Click(p.x(), p.y());
  }

  // ---- each kind of modal window, opened and closed as the user does ----

  enum class Kind { kProfilePick, kProfileEscape, kMessageBox, kFileDialog, kMenu };

  // Opens the modal window; true once it is up.
  bool Open(Kind kind) {
    switch (kind) {
      case Kind::kProfilePick:
      case Kind::kProfileEscape:
        ClickProfileButton();
        return WaitUntil([&] { return FindShownWindow("ProfileDlg") != nullptr; });
      case Kind::kMessageBox:
        // "Mouse not connected": the cable pulled in the virtual-device window, then the
        // profile button.
        ClickVirtualDeviceButton("cable");
        if (!WaitUntil([&] {
              return OnUi([&] {
                return Main().ConnectionTitleId() == 50 && !Main().State().device_present();
              });
            })) {
          ADD_FAILURE() << "the main window did not see the cable go";
          return false;
        }
        ClickProfileButton();
        return WaitUntil([&] { return FindShownWindow("MessageBox") != nullptr; });
      case Kind::kFileDialog:
        Later([this] {
          DUI::FileDialogRequest request;
          request.owner = &Main();
          request.save = true;
          request.title = "Export profile test";
          request.filter_name = "Profile (*.xml)";
          request.pattern = "*.xml";
          DUI::Manager::Host().FileDialog(request);
        });
        return WaitUntil([&] {
          std::string out;
          return test::RunProgram(
                     {"xdotool", "search", "--onlyvisible", "--name", "Export profile test"},
                     &out) == 0 &&
                 !out.empty();
        });
      case Kind::kMenu:
        // The tray icon's right click opens its menu.
        Later([this] { Main().PostMessage(kMsgTray, qv::TrayIcon::kId, kWmRButtonUp); });
        return WaitUntil(
            [&] { return OnUi([] { return QApplication::activePopupWidget() != nullptr; }); });
    }
    return false;
  }

  // Closes it with real input.
  void Close(Kind kind) {
    switch (kind) {
      case Kind::kProfilePick: {
        DUI::MWindow* popup = FindWindow("ProfileDlg");
        ASSERT_NE(popup, nullptr);
        ClickAt(popup, ItemRect(popup, ProfileDlg::kListId, 1));
        EXPECT_TRUE(WaitUntil([&] { return FindWindow("ProfileDlg") == nullptr; }));
        break;
      }
      case Kind::kProfileEscape:
      case Kind::kFileDialog:
      case Kind::kMenu:
        test::PressKey("Escape");
        break;
      case Kind::kMessageBox: {
        DUI::MWindow* box = FindWindow("MessageBox");
        ASSERT_NE(box, nullptr);
        ClickAt(box, ControlRect(box, 33));  // OK
        ASSERT_TRUE(WaitUntil([&] { return FindWindow("MessageBox") == nullptr; }));
        // The cable back in: the pages return.
        ClickVirtualDeviceButton("cable");
        ASSERT_TRUE(Ready());
        break;
      }
    }
  }

  static const char* Name(Kind kind) {
    switch (kind) {
      case Kind::kProfilePick:
        return "a profile picked in the profile popup";
      case Kind::kProfileEscape:
        return "the profile popup closed with Escape";
      case Kind::kMessageBox:
        return "OK in the message box";
      case Kind::kFileDialog:
        return "the file dialog cancelled";
      case Kind::kMenu:
        return "the menu dismissed";
    }
    return "";
  }
};


TEST_F(X11ModalTest, EveryKindOfModalWindowGivesTheMainWindowBackItsClicks) {
  RunApp({"--simulate=120:wired"}, [&](QuorvexApp&) {
    ASSERT_TRUE(Ready());
    ExpectTabClickSwitchesPage("start");
    for (Kind kind : {Kind::kProfilePick, Kind::kProfileEscape, Kind::kMessageBox,
                      Kind::kFileDialog, Kind::kMenu, Kind::kProfilePick}) {
      SCOPED_TRACE(Name(kind));
      ASSERT_TRUE(Open(kind));
      Close(kind);
      ExpectTabClickSwitchesPage(Name(kind));
    }
    // The virtual-device window takes its clicks too.
    const int stage = App().Mouse()->Memory(kStrixPro)->dpi.index;
    ClickVirtualDeviceButton("dpi");
    EXPECT_TRUE(WaitUntil([&] { return App().Mouse()->Memory(kStrixPro)->dpi.index != stage; }));
  });
}

TEST_F(X11ModalTest, QuitFromASecondStartEndsTheProgramWhileAModalWindowIsOpen) {
  for (Kind kind : {Kind::kProfilePick, Kind::kMessageBox, Kind::kFileDialog, Kind::kMenu}) {
    SCOPED_TRACE(Name(kind));
    StartupOutcome quit = StartupOutcome::kRun;
    const Clock::duration after = RunApp(
        {"--simulate=120:wired"},
        [&](QuorvexApp&) {
          ASSERT_TRUE(Ready());
          ASSERT_TRUE(Open(kind));
          quit = Start({"--quit"}).outcome;
        },
        false);
    EXPECT_EQ(quit, StartupOutcome::kOtherQuit);
    EXPECT_LT(after, std::chrono::seconds(5)) << "the run went on with the modal window open";
  }
}

TEST_F(X11ModalTest, ProfilePopupOpensAtTheButtonAfterTheWindowManagerMovedTheWindow) {
  RunApp({"--simulate=120:wired"}, [&](QuorvexApp&) {
    ASSERT_TRUE(Ready());
    const unsigned long main = XWindowOf(&Main());
    const auto before = test::WindowPosition(main);
    ASSERT_TRUE(before.has_value());
    // Moved by the window manager, not by the program's own title bar.
    for (const auto& [dx, dy] : {std::pair{220, -90}, std::pair{60, 120}}) {
      SCOPED_TRACE(std::to_string(dx) + "," + std::to_string(dy));
      test::MoveWindow(main, before->first + dx, before->second + dy);
      // Until the program has heard of the move too: a click is no faster than that.
      ASSERT_TRUE(WaitUntil([&] {
        const auto at = test::WindowPosition(main);
        const QPoint seen = OnUi([&] { return App().GetRenderer().WidgetFor(&Main())->pos(); });
        return at && at->first == before->first + dx && at->second == before->second + dy &&
               seen == QPoint(at->first, at->second);
      }));
      const QRectF button = ControlRect(&Main(), ctl::kProfileButton);
      const auto button_at = ScreenPoint(&Main(), QRectF(button.topLeft(), QSizeF(1, 1)));
      ASSERT_TRUE(button_at.has_value());
      ClickProfileButton();
      DUI::MWindow* popup = nullptr;
      ASSERT_TRUE(WaitUntil([&] { return (popup = FindWindow("ProfileDlg")) != nullptr; }));
      std::optional<std::pair<int, int>> popup_at;
      const int popup_height = ProfileDlg::kHeight;
      // Its left edge on the button's, its bottom 5 pixels above the button.
      EXPECT_TRUE(WaitUntil(
          [&] {
            popup_at = test::WindowPosition(XWindowOf(popup));
            return popup_at && std::abs(popup_at->first - button_at->first) <= 2 &&
                   std::abs(popup_at->second + popup_height + 5 - button_at->second) <= 2;
          },
          3000))
          << "popup at " << (popup_at ? popup_at->first : -1) << ","
          << (popup_at ? popup_at->second : -1) << ", button at " << button_at->first << ","
          << button_at->second;
      test::PressKey("Escape");
      ASSERT_TRUE(WaitUntil([&] { return FindWindow("ProfileDlg") == nullptr; }));
    }
  });
}

// The title bar drags the window through the window manager, and the program (and so every
// popup placed from the main window) follows; a double click maximises and restores.
TEST_F(X11ModalTest, TitleBarDragMovesTheWindowAndADoubleClickMaximisesAndRestores) {
  RunApp({"--simulate=120:wired"}, [&](QuorvexApp&) {
    ASSERT_TRUE(Ready());
    const unsigned long main = XWindowOf(&Main());
    const auto before = test::WindowPosition(main);
    ASSERT_TRUE(before.has_value());
    // A free spot of the title bar, between the title and the window buttons.
    const QRectF spot(700, 20, 1, 1);
    const auto from = ScreenPoint(&Main(), spot);
    ASSERT_TRUE(from.has_value());
    test::DragPointer(*from, {from->first + 160, from->second + 80});
    std::optional<std::pair<int, int>> after;
    // Moved about as far as the pointer went (less the distance that starts a drag), and the
    // program agrees on where.
    EXPECT_TRUE(WaitUntil([&] {
      after = test::WindowPosition(main);
      if (!after || after->first - before->first < 120 || after->second - before->second < 50)
        return false;
      const auto [seen, model] = OnUi([&] {
        return std::pair{App().GetRenderer().WidgetFor(&Main())->pos(), Main().GetWindowRect()};
      });
      return seen == QPoint(after->first, after->second) && model.left == after->first &&
             model.top == after->second;
    })) << "window at " << (after ? after->first : -1) << "," << (after ? after->second : -1)
        << ", was at " << before->first << "," << before->second;
    ASSERT_TRUE(after.has_value());

    const auto at = ScreenPoint(&Main(), spot);
    ASSERT_TRUE(at.has_value());
    test::DoubleClick(at->first, at->second);
    EXPECT_TRUE(WaitUntil([&] {
      return OnUi([&] {
        return Main().IsZoomed() && App().GetRenderer().WidgetFor(&Main())->isMaximized();
      });
    }));
    // The maximised window fills the screen: its title bar is along the top.
    test::DoubleClick(at->first - after->first + 20, 20);
    EXPECT_TRUE(WaitUntil([&] {
      const auto back = test::WindowPosition(main);
      return !OnUi([&] { return Main().IsZoomed(); }) && back && *back == *after;
    }));
  });
}

}  // namespace
}  // namespace qv::gui
