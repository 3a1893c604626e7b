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

class X11MacrosTest : public test::X11ProgramTest {
 protected:
  // The program with `args`, ended when `script` returns.
  void RunWith(const std::vector<std::string>& args, const std::function<void()>& script) {
    RunApp(args, [&](QuorvexApp&) { script(); });
  }

  bool Capturing() {
    return OnUi([&] { return Main().HasKeyboardCapture(); });
  }
  // The item data of the macro list's current row, which is the macro id the stored records are
  // read by; 0 when no row is selected (GetCurSel below 0).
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
      // The return value of ReadRecords is not checked, so the comparisons at the end judge only
      // the rows it leaves in `rows`.
      Main().Session().Store().ReadRecords(id, rows);
      return rows;
    });
  }
};


TEST_F(X11MacrosTest, TypedKeysAreRecordedBetweenTheTwoClicks) {
  RunWith({"--simulate=120:wired"}, [&] {
    ASSERT_TRUE(Ready());
    ClickAt(ItemRect(ctl::kTabBar, 3));  // Macros
    ASSERT_TRUE(WaitUntil([&] { return OnUi([&] { return Main().CurrentTabId(); }) == 4; }));
    ClickAt(ControlRect(macro_ctl::kNewMacro));
    // A new macro is added and selected; until then the selection reads 0, so waiting for a
    // positive id also waits for the list to hold the new row.
    ASSERT_TRUE(WaitUntil([&] { return Selected() > 0; }));
    const std::int32_t id = Selected();
    // No delay is set before recording, and the records expected below are only the key presses
    // and releases, with nothing between them.
    ClickAt(ControlRect(macro_ctl::kNoDelay));
    ASSERT_TRUE(WaitUntil([&] {
      return OnUi(
          [&] { return Main().GetControlAs<DUI::MButton>(macro_ctl::kNoDelay)->GetCheck() != 0; });
    }));

    ClickAt(ControlRect(macro_ctl::kRecord));
    ASSERT_TRUE(WaitUntil([&] { return Capturing(); }));
    // While the recorder captures, the tab bar is disabled, so the page cannot be left
    // mid-recording.
    EXPECT_FALSE(OnUi([&] { return Main().GetControl(ctl::kTabBar)->IsEnabled(); }));
    test::PressKey("a");
    test::PressKey("b");
    // Two keys typed make four rows: a press and a release of each.
    ASSERT_TRUE(WaitUntil([&] {
      return OnUi([&] {
        return Main().GetControlAs<DUI::CRecordList>(macro_ctl::kRecordList)->GetItemCount() == 4;
      });
    }));
    // The same button ends the recording; the clicks on it are not recorded, which the exact lists
    // below check.
    ClickAt(ControlRect(macro_ctl::kRecord));
    ASSERT_TRUE(WaitUntil([&] { return !Capturing(); }));
    EXPECT_TRUE(OnUi([&] { return Main().GetControl(ctl::kTabBar)->IsEnabled(); }));

    std::vector<std::pair<int, int>> events;
    std::vector<std::string> texts;
    for (const MacroRecord& r : Stored(id)) {
      events.emplace_back(r.type, r.value);
      texts.push_back(r.desc);
    }
    // Type 2 is a press and 3 a release; the typed lowercase a and b are stored as the codes 'A'
    // and 'B'.
    EXPECT_EQ(events, (std::vector<std::pair<int, int>>{{2, 'A'}, {3, 'A'}, {2, 'B'}, {3, 'B'}}));
    // Each description is an arrow, down for a press and up for a release, then two spaces and the
    // key's name.
    EXPECT_EQ(texts,
              (std::vector<std::string>{"\u2193  A", "\u2191  A", "\u2193  B", "\u2191  B"}));
  });
}

}  // namespace
}  // namespace qv::gui
