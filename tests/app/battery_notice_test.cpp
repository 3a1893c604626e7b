// Low-battery notifications and the tray's tooltip, on the virtual mouse.
#include <gtest/gtest.h>

#include <mutex>
#include <vector>

#include "main_window_fixture.h"

namespace qv::test {
namespace {

class BatteryNoticeTest : public MainWindowTest {
 protected:
  MainWindowOptions NoticeOptions() {
    MainWindowOptions options = Options();
    options.notify = [this](const DesktopNotice& notice) {
      std::lock_guard lock(mutex_);
      notices_.push_back(notice);
    };
    return options;
  }
  std::vector<DesktopNotice> Notices() {
    std::lock_guard lock(mutex_);
    return notices_;
  }
  std::string Tip() { return window_->Tray().Tooltip(); }
  // The mouse reports a level through its receiver, and the window has shown it.
  void Report(int level, int state) {
    ASSERT_TRUE(mouse_->SetBattery(kStrixPro, static_cast<std::uint8_t>(level), static_cast<std::uint8_t>(state)));
    ASSERT_TRUE(WaitFor([&] { return Battery().GetLevel() == level && Battery().GetState() == state; }));
    ASSERT_TRUE(WaitIdle());
  }

  std::mutex mutex_;
  std::vector<DesktopNotice> notices_;
};

TEST_F(BatteryNoticeTest, WarnsBelowTwentyAndTenOnceUntilCharged) {
  mouse_->PlugReceiver(kStrixPro, true);
  Start(NoticeOptions());
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(Tip(), "Quorvex\nQuorvex Strix Pro\n" + LookupText(52) + " \u00b7 Battery 80 %");

  Report(19, 0);
  ASSERT_EQ(Notices().size(), 1u);
  EXPECT_EQ(Notices()[0].summary, "Mouse battery low");
  EXPECT_EQ(Notices()[0].body, "Quorvex Strix Pro has 19 % battery left. Charge it soon.");
  EXPECT_FALSE(Notices()[0].critical);
  EXPECT_NE(Tip().find("Battery 19 %"), std::string::npos);

  // Lower, but not below 10 %, and the same level again (each read-back repeats it).
  Report(12, 0);
  mouse_->SetPowered(kStrixPro, false);
  mouse_->SetPowered(kStrixPro, true);
  ASSERT_TRUE(WaitFor([&] { return Title() == LookupText(52); }));
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(Notices().size(), 1u);

  Report(9, 0);
  ASSERT_EQ(Notices().size(), 2u);
  EXPECT_EQ(Notices()[1].summary, "Mouse battery almost empty");
  EXPECT_TRUE(Notices()[1].critical);

  // Charging: said in the tooltip, and both warnings may come again afterwards.
  Report(30, 1);
  EXPECT_NE(Tip().find("Battery 30 %, charging"), std::string::npos);
  Report(18, 0);
  ASSERT_EQ(Notices().size(), 3u);
  EXPECT_FALSE(Notices()[2].critical);

  // Switched off: the tooltip no longer names a mouse.
  ASSERT_TRUE(mouse_->SetPowered(kStrixPro, false));
  ASSERT_TRUE(WaitFor([&] { return Title() == LookupText(50); }));
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(Tip(), "Quorvex\n" + LookupText(50));
}

TEST_F(BatteryNoticeTest, NoWarningOnTheCableOrForAModelWithoutBattery) {
  mouse_->PlugCable(kLance, true);
  Start(NoticeOptions());
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(Tip(), "Quorvex\nQuorvex Lance\n" + LookupText(51));
  window_->NoteBattery(kLance, 5, 0, true);
  window_->NoteBattery(kLance, 5, 0, false);
  // A mouse with a battery, on its cable, charges.
  window_->NoteBattery(kStrixPro, 5, 0, true);
  EXPECT_TRUE(Notices().empty());
  EXPECT_EQ(Tip(), "Quorvex\nQuorvex Lance\n" + LookupText(51));
}

TEST_F(BatteryNoticeTest, AnotherModelsRememberedLevelIsNotTakenForTheChosenOnes) {
  mouse_->PlugReceiver(kStrixPro, true);
  mouse_->PlugReceiver(kShade, true);
  Start(NoticeOptions());
  ASSERT_TRUE(WaitIdle());
  const std::int32_t current = window_->CurrentDeviceType();
  const std::int32_t other = current == kShade ? kStrixPro : kShade;
  ASSERT_TRUE(mouse_->SetBattery(current, 15, 0));
  ASSERT_TRUE(WaitFor([&] { return Notices().size() == 1; }));
  ASSERT_TRUE(WaitIdle());

  // The read-back of the newly chosen model first shows the remembered 15 %, then its own 80 %.
  window_->SelectTab(0);
  ASSERT_TRUE(Choose(*window_, other));
  ASSERT_TRUE(WaitIdle());
  ASSERT_EQ(window_->CurrentDeviceType(), other);
  EXPECT_EQ(Battery().GetLevel(), 80);
  EXPECT_EQ(Notices().size(), 1u);
  EXPECT_NE(Tip().find("Battery 80 %"), std::string::npos);
}

}  // namespace
}  // namespace qv::test
