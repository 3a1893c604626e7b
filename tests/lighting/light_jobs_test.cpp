// The light jobs on the virtual mouse: the light report from the stored row, the light control
// with its read-back, the light part of the settings read-back, loading and resetting a
// profile's rows.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <barrier>
#include <thread>

#include "lighting/light_jobs.h"
#include "lighting/light_model.h"
#include "performance/perf_fixture.h"
#include "performance/read_back.h"
#include "protocol/answers.h"
#include "store/config_store.h"

namespace qv::test {
namespace {

using ::testing::ElementsAre;

constexpr std::array<bool, 6> kAllModes{true, true, true, true, true, true};
constexpr std::array<bool, 6> kNoNeonNoWave{true, true, true, false, false, true};  // 1, 2, 3, 0

class LightJobsTest : public PerfFixture {
 protected:
  void Offer(const std::array<bool, 6>& modes, bool light = true) {
    state.UpdateModel([&](ModelState& m) {
      m.light = light;
      m.light_modes = modes;
    });
  }
  LightSetting Row(std::int32_t mode, std::int32_t p = 0) {
    LightSetting row;
    EXPECT_TRUE(store.ReadLightSetting(p ? p : profile, mode, row)) << mode;
    return row;
  }
  std::optional<std::int32_t> Active(std::int32_t p = 0) {
    std::vector<LightSetting> rows;
    store.ReadLightSettings(p ? p : profile, rows);
    return lighting::ActiveMode(rows);
  }
  Bytes LastWrite() {
    const auto writes = recorder->Writes();
    return writes.empty() ? Bytes{} : writes.back();
  }
};

TEST_F(LightJobsTest, SendLightSendsTheCurrentModesRowAndMarksItActive) {
  Offer(kAllModes);
  Connect(kStrix);
  lighting::LoadLights(context, profile);
  LightSetting steady = Row(3);
  steady.brightness = 3;
  steady.color_value1 = 0x00FF8000;  // red 0x00, green 0x80, blue 0xFF
  ASSERT_TRUE(store.UpdateLightSetting(profile, 3, steady));
  state.set_light_mode(3);

  ASSERT_TRUE(lighting::SendLight(context, profile));
  const Bytes sent = LastWrite();
  ASSERT_EQ(sent.size(), 65u);
  EXPECT_EQ(Bytes(sent.begin() + 1, sent.begin() + 10),
            (Bytes{0x05, 0x00, 0x01, 0x05, 0x03, 0x32, 0x00, 0x80, 0xFF}));
  EXPECT_EQ(Active(), 3);
  EXPECT_EQ(Memory(kStrix).light.mode, 3);
  EXPECT_EQ(Memory(kStrix).light.colours[0], 0xFF8000u);
}

// The row is read before the mode is marked: a mode without a row sends nothing and leaves
// the profile's active mode as it was.
TEST_F(LightJobsTest, ModeWithoutARowSendsNothingAndKeepsTheActiveMode) {
  Offer(kNoNeonNoWave);
  Connect(kLance);
  lighting::LoadLights(context, profile);
  ASSERT_EQ(Active(), 1);
  for (std::int32_t mode : {4, 5, 9, -1}) {
    state.set_light_mode(mode);
    EXPECT_FALSE(lighting::SendLight(context, profile)) << mode;
    EXPECT_EQ(Active(), 1) << mode;
  }
  EXPECT_TRUE(recorder->Writes().empty());
}

TEST_F(LightJobsTest, FailedReportThroughTheReceiverKeepsTheRowAndReportsTheFailure) {
  Offer(kAllModes);
  Connect(kStrix, true);
  lighting::LoadLights(context, profile);
  LightSetting neon = Row(4);
  neon.speed = 7;
  ASSERT_TRUE(store.UpdateLightSetting(profile, 4, neon));
  state.set_light_mode(4);
  recorder->Unanswered(protocol::kSetLight);
  EXPECT_FALSE(lighting::SendLight(context, profile));
  EXPECT_EQ(Row(4).speed, 7);
  EXPECT_EQ(Active(), 4);
  EXPECT_TRUE(state.pages_shown());
}

TEST_F(LightJobsTest, LoadInsertsDefaultsOnceAndTakesTheActiveMode) {
  Offer(kAllModes);
  const lighting::LightView first = lighting::LoadLights(context, profile);
  ASSERT_EQ(first.rows.size(), 6u);
  EXPECT_EQ(first.current_mode, 1);
  ASSERT_TRUE(lighting::SelectLightMode(context, profile, 5));
  const lighting::LightView again = lighting::LoadLights(context, profile);
  EXPECT_EQ(again.rows.size(), 6u);
  EXPECT_EQ(again.current_mode, 5);
  EXPECT_EQ(state.light_mode(), 5);
}

// Both threads may load a profile's lights; the count and the inserts are one step, so each
// mode ends with one row however the loads interleave.
TEST_F(LightJobsTest, LoadsOnTwoThreadsGiveEachModeOneRow) {
  Offer(kAllModes);
  constexpr std::int32_t kProfiles = 60;
  std::barrier both(2);  // the two loads of a profile start together
  const auto load_all = [&] {
    for (std::int32_t p = 100; p < 100 + kProfiles; ++p) {
      both.arrive_and_wait();
      lighting::LoadLights(context, p);
    }
  };
  std::thread a(load_all), b(load_all);
  a.join();
  b.join();
  for (std::int32_t p = 100; p < 100 + kProfiles; ++p) {
    std::vector<LightSetting> rows;
    ASSERT_EQ(store.ReadLightSettings(p, rows), 6) << p;
    EXPECT_EQ(lighting::ActiveMode(rows), 1) << p;
  }
}

TEST_F(LightJobsTest, ResetClearsProfilesOneToFiveAndRefillsTheCurrentOne) {
  Offer(kAllModes);
  for (std::int32_t p : {1, 2, 3, 6}) {
    lighting::LoadLights(context, p);
    LightSetting wave = Row(5, p);
    wave.brightness = 1;
    ASSERT_TRUE(store.UpdateLightSetting(p, 5, wave));
    ASSERT_TRUE(lighting::SelectLightMode(context, p, 5));
  }
  lighting::ResetLights(context, 2);
  EXPECT_EQ(store.CountLightSettings(1), 0);
  EXPECT_EQ(store.CountLightSettings(3), 0);
  EXPECT_EQ(store.CountLightSettings(2), 6);
  EXPECT_EQ(Row(5, 2).brightness, 4);
  EXPECT_EQ(Active(2), 1);

  // A profile with a higher id is not among those a reset clears.
  lighting::ResetLights(context, 6);
  EXPECT_EQ(Row(5, 6).brightness, 1);
  EXPECT_EQ(Active(6), 5);
}

TEST_F(LightJobsTest, LightStateAnswerBecomesTheActiveModeWithItsBrightnessAndSpeed) {
  Offer(kAllModes);
  const protocol::Answer answer = protocol::BuildLightEffectAnswer({5, 4, 10, {}});
  ASSERT_EQ(answer[5], 0x4A);
  // The first read-back of a profile finds its rows there to take the values.
  ASSERT_TRUE(lighting::StoreLightState(context, profile, answer));
  EXPECT_EQ(Active(), 5);
  EXPECT_EQ(state.light_mode(), 5);
  EXPECT_EQ(Row(5).brightness, 4);
  EXPECT_EQ(Row(5).speed, 10);
}

// The mouse may be in a mode the model's rows do not have (a factory mode the description does
// not offer, or a bad answer): the profile keeps its active mode and nothing is stored.
TEST_F(LightJobsTest, LightStateOfAModeWithoutARowChangesNothing) {
  struct Case {
    const char* what;
    std::uint8_t mode;
  } cases[] = {{"mode not offered", 4}, {"no such mode", 6}, {"garbage", 0xC3}};
  Offer(kNoNeonNoWave);
  lighting::LoadLights(context, profile);
  ASSERT_TRUE(lighting::SelectLightMode(context, profile, 3));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    protocol::Answer answer = protocol::BuildLightEffectAnswer({c.mode, 1, 1, {}});
    answer[4] = c.mode;
    EXPECT_FALSE(lighting::StoreLightState(context, profile, answer));
    EXPECT_EQ(Active(), 3);
    EXPECT_EQ(state.light_mode(), 3);
    EXPECT_EQ(Row(3).brightness, 4);
  }
}

TEST_F(LightJobsTest, ReadBackOfAMouseInAModeTheModelDoesNotOfferKeepsModeOneActive) {
  // The Lance's description offers modes 1, 2, 3 and 0; its lights leave the factory in mode 4.
  Offer(kNoNeonNoWave);
  Connect(kLance);
  performance::SynchronisedTypes synced;
  ASSERT_TRUE(performance::ReadBackSettings(context, synced));
  EXPECT_EQ(store.CountLightSettings(profile), 4);
  EXPECT_EQ(Active(), 1);
}

TEST_F(LightJobsTest, LightControlSendsItsCommandThenStoresWhatTheMouseReports) {
  Offer(kAllModes);
  Connect(kStrix);
  lighting::LoadLights(context, profile);
  // The virtual mouse steps from its factory mode 4 to mode 5.
  ASSERT_TRUE(lighting::LightControl(context, profile, std::chrono::milliseconds(0)));
  const auto writes = recorder->Writes();
  ASSERT_EQ(writes.size(), 2u);
  EXPECT_EQ(writes[0].size(), 33u);
  EXPECT_EQ(Bytes(writes[0].begin() + 1, writes[0].begin() + 6),
            (Bytes{0x0E, 0x00, 0x01, 0x01, 0x01}));
  EXPECT_EQ(writes[1][1], protocol::kGetLight);
  EXPECT_EQ(Active(), 5);
  EXPECT_EQ(state.light_mode(), 5);
  EXPECT_EQ(pages.light_refreshes, 1);
}

TEST_F(LightJobsTest, LightControlIgnoresAModeOutOfRangeAndStillReloadsThePage) {
  Offer(kAllModes);
  Connect(kStrix);
  lighting::LoadLights(context, profile);
  recorder->Forge(protocol::kGetLight, protocol::BuildLightEffectAnswer({9, 1, 1, {}}));
  EXPECT_FALSE(lighting::LightControl(context, profile, std::chrono::milliseconds(0)));
  EXPECT_EQ(Active(), 1);
  EXPECT_EQ(state.light_mode(), 1);
  EXPECT_EQ(pages.light_refreshes, 1);

  recorder->Unanswered(protocol::kGetLight);
  EXPECT_FALSE(lighting::LightControl(context, profile, std::chrono::milliseconds(0)));
  EXPECT_EQ(pages.light_refreshes, 2);
}

TEST_F(LightJobsTest, ProfileSwitchSendsTheActiveModeOfTheNewProfile) {
  Offer(kAllModes);
  Connect(kStrix);
  lighting::LoadLights(context, 2);
  ASSERT_TRUE(lighting::SelectLightMode(context, 2, 2));
  state.set_light_mode(3);  // what the page showed for the profile before
  ASSERT_TRUE(lighting::SendProfileLight(context, 2));
  EXPECT_EQ(recorder->Commands(), (std::vector<std::uint8_t>{protocol::kSetLight}));
  EXPECT_EQ(LastWrite()[5], 2);

  // A model without lights sends none.
  recorder->ClearLog();
  Offer(kAllModes, false);
  EXPECT_TRUE(lighting::SendProfileLight(context, 2));
  EXPECT_TRUE(recorder->Writes().empty());
}

}  // namespace
}  // namespace qv::test
