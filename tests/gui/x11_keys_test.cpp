// The Buttons page's key combination on a real X display (Xvfb with openbox, the xcb platform)
// and the virtual mouse, with real input through xdotool: a key pressed under a German layout
// is stored by its position (the key labelled Z is usage 0x1C, the US Y), and Escape and Tab
// pressed while the field captures are captured, not acted on.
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
#include "keys/key_codes.h"
#include "pages/keys/key_page.h"
#include "protocol/key_table.h"
#include "sim/mouse_memory.h"
#include "store/config_store.h"
#include "ui_hand_over.h"
#include "x11_program_test.h"
#include "x11_session.h"

namespace qv::gui {
namespace {

using Clock = std::chrono::steady_clock;
constexpr std::int32_t kStrixPro = 120;

using test::Later;
using test::OnUi;
using test::RunUiWork;
using test::WaitUntil;

class X11KeysTest : public test::X11ProgramTest {
 protected:
  // Typing needs setxkbmap too, for the layout under test.
  static void SetUpTestSuite() { app_ = test::StartX11Suite(skip_reason_, {"setxkbmap"}); }

  // The program with `args`, ended when `script` returns.
  void RunWith(const std::vector<std::string>& args, const std::function<void()>& script) {
    RunApp(args, [&](QuorvexApp&) { script(); });
  }

  std::string FieldText() {
    return OnUi(
        [&] { return Main().GetControlAs<DUI::MEdit>(key_ctl::kCaptureField)->GetTitle(); });
  }
  bool FieldHasFocus() {
    return OnUi(
        [&] { return Main().GetFocusControl() == Main().GetControl(key_ctl::kCaptureField); });
  }
  bool Capturing() {
    return OnUi([&] { return Main().HasKeyboardCapture(); });
  }
};


TEST_F(X11KeysTest, AKeyUnderAGermanLayoutIsStoredByItsPosition) {
  RunWith({"--simulate=120:wired"}, [&] {
    ASSERT_TRUE(Ready());
    ClickAt(ItemRect(ctl::kTabBar, 1));  // Buttons
    ASSERT_TRUE(WaitUntil([&] { return OnUi([&] { return Main().CurrentTabId(); }) == 2; }));
    ClickAt(ItemRect(key_ctl::kButtonList, 1));  // the right button, key code 1
    ASSERT_TRUE(WaitUntil([&] {
      return OnUi([&] {
               return Main().GetControlAs<DUI::MouseKeyCtrl>(key_ctl::kButtonList)->GetSelectItem();
             }) == 1;
    }));
    ClickAt(ControlRect(key_ctl::kComboButton));
    ASSERT_TRUE(WaitUntil(
        [&] { return OnUi([&] { return Main().GetControl(key_ctl::kComboPanel)->IsShown(); }); }));
    ClickAt(ControlRect(key_ctl::kCaptureField));
    ASSERT_TRUE(WaitUntil([&] { return Capturing(); }));

    ASSERT_EQ(test::RunProgram({"setxkbmap", "de"}), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the new keymap reaches Qt

    // Escape and Tab are captured: the field names them, keeps the focus, the panel stays.
    const struct {
      const char* key;
      int code;
    } captured[] = {{"Escape", 27}, {"Tab", 9}, {"z", 'Y'}};
    for (const auto& c : captured) {
      SCOPED_TRACE(c.key);
      test::PressKey(c.key);
      const std::string name = c.code == 'Y' ? "Z" : keys::UsKeyName(c.code);
      EXPECT_TRUE(WaitUntil([&] { return FieldText() == name; })) << "field: " << FieldText();
      EXPECT_TRUE(FieldHasFocus());
      EXPECT_TRUE(Capturing());
      EXPECT_TRUE(OnUi([&] {
        return Main().IsVisible() && Main().GetControl(key_ctl::kComboPanel)->IsShown();
      }));
    }

    ClickAt(ControlRect(key_ctl::kComboOk));
    EXPECT_FALSE(WaitUntil([&] { return Capturing(); }, 1000)) << "the capture outlived its focus";
    KeyAssignment row;
    ASSERT_TRUE(WaitUntil([&] {
      return OnUi([&] {
        return Main().Session().Store().ReadAssignment(Main().State().current_profile(), 1, row);
      });
    }));
    EXPECT_EQ(row.macro_type, 2);
    EXPECT_EQ(row.macro_value, 0x1C);
    EXPECT_EQ(row.macro_value2, 0);
    EXPECT_EQ(row.macro_desc, "Z");
    // The mouse got the table: its factory entries, and the key at the US Y position.
    protocol::KeyTable expected = protocol::DefaultKeyTable(kStrixPro);
    expected[1] = {0x70, 0x00, 0x1C};
    EXPECT_TRUE(WaitUntil([&] { return App().Mouse()->Memory(kStrixPro)->keys[1][2] == 0x1C; }));
    const protocol::KeyTable held = App().Mouse()->Memory(kStrixPro)->keys;
    for (std::size_t i = 0; i < protocol::kKeyEntriesSent; ++i)
      EXPECT_EQ(held[i], expected[i]) << i;
  });
}

}  // namespace
}  // namespace qv::gui
