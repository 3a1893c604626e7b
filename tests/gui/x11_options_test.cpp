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
#include "x11_program_test.h"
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

class X11OptionsTest : public test::X11ProgramTest {
 protected:
  // The program on the virtual mouse on its cable, ended when `script` returns.
  void RunWith(const std::function<void()>& script) {
    RunApp({"--simulate=120:wired"}, [&](QuorvexApp&) { script(); });
  }
};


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
