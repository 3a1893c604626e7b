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

class X11LightingTest : public test::X11ProgramTest {
 protected:
  // The program on the virtual mouse on its cable, ended when `script` returns.
  void RunWith(const std::function<void()>& script) {
    RunApp({"--simulate=120:wired"}, [&](QuorvexApp&) { script(); });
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
};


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
