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

class X11PerformanceTest : public test::X11ProgramTest {
 protected:
  std::size_t ModalDepth() {
    return OnUi([&] { return App().Host().Depth(); });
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
};


TEST_F(X11PerformanceTest, DraggingTheDpiSliderStoresTheStageAndTheMouseGetsIt) {
  RunApp({"--simulate=120:wired"}, [&](QuorvexApp&) {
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
