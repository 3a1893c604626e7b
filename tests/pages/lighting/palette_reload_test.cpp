// The colour palette over the main window while the device state is reloaded.
#include <gtest/gtest.h>

#include <optional>

#include "app/main_window_fixture.h"
#include "pages/lighting/palette_dlg.h"

namespace qv::test {
namespace {

using PaletteReloadTest = MainWindowTest;

// A device reload while the colour palette is open ends it as cancelled, so its caller goes on.
TEST_F(PaletteReloadTest, AnOpenPaletteEndsCancelledWhenTheDeviceIsReloaded) {
  mouse_->PlugCable(kStrixPro, true);
  Start();
  ASSERT_TRUE(WaitIdle());
  host_.AnswerModal(
      MousePaletteDlg::kTitle,
      [&](DUI::MWindow& w) {
        auto& dlg = static_cast<MousePaletteDlg&>(w);
        dlg.Click(MousePaletteDlg::kPresetFirst + 1);
        window_->QueueTask(task::kStartScan);
        EXPECT_TRUE(WaitFor([&] { return dlg.IsModalEnded(); }));
      },
      DUI::kIdNone);
  EXPECT_EQ(PickColour(*window_, 255), std::nullopt);
  EXPECT_TRUE(host_.failures().empty());
}

}  // namespace
}  // namespace qv::test
