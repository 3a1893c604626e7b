// The settings read-back on the virtual mouse: what is asked, in which order, what reaches the
// store, and what happens when the mouse does not answer or answers nonsense.

#include <gtest/gtest.h>

#include <string>

#include "perf_fixture.h"
#include "performance/performance_commands.h"
#include "performance/read_back.h"
#include "sim/mouse_memory.h"

namespace qv::test {
namespace {

using performance::ReadBackAfterConnect;
using performance::ReadBackDetails;
using performance::ReadBackOptions;
using performance::ReadBackSettings;
using performance::SynchronisedTypes;

// All read-back tests share one synchronised-model set and one options object, built fresh for
// each test.
class ReadBackTest : public PerfFixture {
 protected:
  ReadBackTest() {
    // The pause is not slept. It is written into the recorder's log, so tests can see exactly
    // where it falls among the commands, and the retries cost no time.
    options.pause = [this](std::chrono::milliseconds ms) {
      recorder->Note("pause " + std::to_string(ms.count()));
    };
  }

  // Each call uses the same synced set, so a second call on the same model sees the first one's
  // result.
  bool ReadBack(ReadBackDetails* details = nullptr) {
    return ReadBackSettings(context, synced, options, details);
  }

  // Sensor 149: code = value/50 − 1.
  static std::uint16_t Code149(int value) { return static_cast<std::uint16_t>(value / 50 - 1); }

  // The models already read back. Tests clear it to force a full read.
  SynchronisedTypes synced;
  ReadBackOptions options;
};

TEST_F(ReadBackTest, EveryGroupOfTheMouseReachesTheCurrentProfile) {
  Connect(kStrix);
  sim::MouseMemory m = Memory(kStrix);
  // These values stand apart from the simulated defaults, so each stored key proves it came from
  // the mouse.
  m.report_rate = 64;
  m.dpi = {
      5,
      3,
      {Code149(400), Code149(850), Code149(1200), Code149(2600), Code149(5000), Code149(26000)}};
  // Colours are stored red-low, so 0x0000FF comes back as "255" and 0x123456 as "1193046".
  m.dpi_colours.colours = {0x0000FF, 0x00FF00, 0xFF0000, 0x123456, 0xFFFFFF, 0x000001};
  m.sensor = {2, 0x08};
  m.power = {36, 0, 1, 10};
  m.light.mode = 2;
  m.light.brightness = 3;
  m.light.speed = 1;
  ASSERT_TRUE(mouse->SetMemory(kStrix, m));
  // A stored record with brightness 9 for mode 2, so the test can check that the read-back
  // replaces it with the mouse's 3.
  LightSetting light;
  light.profile = profile;
  light.mode = 2;
  light.brightness = 9;
  ASSERT_GT(store.InsertLightSetting(light), 0);
  // The battery is set before the read. The battery page's first entry must be this remembered
  // value.
  state.SetBattery(7, 1);

  ReadBackDetails details;
  ASSERT_TRUE(ReadBack(&details));
  // A wired mouse gets one get per group, 0x10 through 0x17 in ascending order, and no
  // link-version request.
  EXPECT_EQ(recorder->Commands(),
            (std::vector<std::uint8_t>{0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17}));
  EXPECT_EQ(details.info_attempts, 1);
  EXPECT_TRUE(details.full);
  EXPECT_EQ(details.groups_failed, 0);

  // DPI values round-trip through Code149: 850 is sent as code 850/50−1 = 16, which reads back as
  // 850.
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"report_rate", "64"},
      {"report_rate_wireless", "64"},
      {"dpi_count", "5"},
      {"dpi_flag", "5"},
      {"dpi_index", "3"},
      {"dpi_group0_value", "400"},
      {"dpi_group1_value", "850"},
      {"dpi_group2_value", "1200"},
      {"dpi_group3_value", "2600"},
      {"dpi_group4_value", "5000"},
      {"dpi_group5_value", "26000"},
      {"dpi_group0_rgb", "255"},
      {"dpi_group1_rgb", "65280"},
      {"dpi_group2_rgb", "16711680"},
      {"dpi_group3_rgb", "1193046"},
      {"dpi_group4_rgb", "16777215"},
      {"dpi_group5_rgb", "1"},
      {"liftoff_height", "2"},
      {"sleep_light", "36"},
      {"sensor_flag", "24"},  // 0x08 from the mouse; 0x10 of the default 53 stays
      {"move_wakeup", "0"},
      {"move_closelight", "1"},
      {"button_respondtime", "10"},
      {"dpi_group6_value", "26000"},  // never read back
  };
  // Streaming the key names the failing setting.
  for (const auto& [key, value] : expected) EXPECT_EQ(Stored(key), value) << key;

  // The device information sets the sensor's view and the battery display.
  EXPECT_EQ(state.sensor_code(), 149);
  // The sensor's limits are taken from the device information answer, not from the store.
  EXPECT_EQ(state.min_dpi(), 100);
  EXPECT_EQ(state.max_dpi(), 26000);
  EXPECT_EQ(state.slider_offset(), 2);
  EXPECT_EQ(state.rate_capability(), 7);
  EXPECT_EQ(state.connected(), 1);
  EXPECT_EQ(state.dpi_stage_count(), 5);
  EXPECT_EQ(state.dpi_stage_index(), 3);
  ASSERT_FALSE(pages.battery.empty());
  EXPECT_EQ(pages.battery.front(), (std::pair<int, int>{7, 1}));  // remembered, before asking

  // The light state: current and active mode, brightness and speed in its record.
  EXPECT_EQ(state.light_mode(), 2);
  // Mode 2 becomes the active mode, and its record now carries the mouse's brightness 3 and speed
  // 1 instead of 9.
  EXPECT_EQ(store.GetActiveLightMode(profile), 2);
  ASSERT_TRUE(store.ReadLightSetting(profile, 2, light));
  EXPECT_EQ(light.brightness, 3);
  EXPECT_EQ(light.speed, 1);
}

// Round trip: values sent to the mouse must come back unchanged even after the store has been
// overwritten.
TEST_F(ReadBackTest, WhatWasSentComesBackAfterTheStoreChanged) {
  Connect(kStrix);
  const std::vector<std::pair<std::string, std::string>> chosen = {
      {"dpi_count", "3"},
      {"dpi_index", "2"},
      {"dpi_group0_value", "450"},
      {"dpi_group1_value", "3200"},
      {"dpi_group2_value", "25950"},
      {"dpi_group3_value", "100"},
      {"dpi_group4_value", "7000"},
      {"dpi_group5_value", "18000"},
      {"dpi_group0_rgb", "8421504"},
      {"dpi_group5_rgb", "42"},
      {"report_rate", "32"},
      {"liftoff_height", "2"},
      {"sensor_flag", "4"},
      {"sleep_light", "180"},
      {"move_wakeup", "0"},
      {"move_closelight", "0"},
      {"button_respondtime", "20"},
  };
  // The first read-back sets the sensor limits the sending side needs, but it also overwrites the
  // store. That is why the chosen values are stored a second time before sending.
  for (const auto& [key, value] : chosen) Store(key, value);
  ASSERT_TRUE(ReadBack());  // sets the sensor's limits, as the program does first
  for (const auto& [key, value] : chosen) Store(key, value);
  ASSERT_TRUE(performance::SendAllPerformance(context, context.profile()));

  // After the store drifts, the synced set is cleared, because otherwise the next read-back would
  // send only 0x10 and restore nothing.
  for (const auto& [key, value] : chosen) Store(key, "7");  // the store drifts away
  synced.Clear();
  ASSERT_TRUE(ReadBack());
  // Values such as 450 survive the round trip: code 450/50−1 = 8 decodes to 450.
  for (const auto& [key, value] : chosen) EXPECT_EQ(Stored(key), value) << key;
}

TEST_F(ReadBackTest, AFailedGetKeepsItsGroupAndTheModelCountsAsSynchronised) {
  Connect(kStrix);
  Store("dpi_count", "2");
  Store("dpi_group0_value", "1234");
  // Only the 0x13 get goes unanswered. Its keys keep their stored values, and the other groups are
  // still read.
  recorder->Unanswered(0x13);
  ReadBackDetails details;
  ASSERT_TRUE(ReadBack(&details));
  EXPECT_EQ(details.groups_failed, 1);
  EXPECT_EQ(Stored("dpi_count"), "2");
  EXPECT_EQ(Stored("dpi_group0_value"), "1234");
  EXPECT_EQ(Stored("report_rate"), "1");  // the groups after it were still asked
  EXPECT_EQ(Stored("dpi_group1_rgb"), "16711680");
  EXPECT_EQ(Stored("sleep_light"), "6");

  recorder->ClearLog();
  // The model counts as synchronised even though one group failed, so this call stops after 0x10
  // and does not report a full read.
  ASSERT_TRUE(ReadBack(&details));
  EXPECT_EQ(recorder->Commands(), std::vector<std::uint8_t>{0x10});
  EXPECT_FALSE(details.full);
}

TEST_F(ReadBackTest, TheSameModelIsReadOnlyOnceUntilTheSetIsCleared) {
  Connect(kStrix);
  ASSERT_TRUE(ReadBack());
  recorder->ClearLog();
  ASSERT_TRUE(ReadBack());
  EXPECT_EQ(recorder->Commands(), std::vector<std::uint8_t>{0x10});
  synced.Clear();
  recorder->ClearLog();
  ASSERT_TRUE(ReadBack());
  // Clearing the set brings back all eight gets.
  EXPECT_EQ(recorder->Commands().size(), 8u);
}

TEST_F(ReadBackTest, DeviceInformationIsTriedThreeTimesWithAPauseBeforeTheThird) {
  struct Case {
    int unanswered;
    std::vector<std::string> events;  // up to the first get after 0x10
    bool result;
  };
  // Each row says how many 0x10 requests go unanswered. The first retry follows at once, a 1000 ms
  // pause comes only before the third try, and three misses end the read-back with false.
  const std::vector<Case> cases = {
      {0, {"W10", "W11"}, true},
      {1, {"W10", "W10", "pause 1000", "W11"}, true},
      {2, {"W10", "W10", "pause 1000", "W10", "W11"}, true},
      {3, {"W10", "W10", "pause 1000", "W10"}, false},
  };
  Connect(kStrix);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.unanswered);
    synced.Clear();
    recorder->ClearLog();
    recorder->Unanswered(0x10, c.unanswered);
    EXPECT_EQ(ReadBack(), c.result);
    std::vector<std::string> events = recorder->Events();
    // Later commands follow the first group get. The log is cut to the expected length so that
    // only the retry pattern is compared.
    if (events.size() > c.events.size()) events.resize(c.events.size());
    EXPECT_EQ(events, c.events);
  }
}

TEST_F(ReadBackTest, AMouseThatIsNotConnectedEndsTheReadBack) {
  Connect(kStrix, /*wireless=*/true);
  protocol::DeviceInfo info;
  info.model_code = "SX20";
  info.sensor_code = 149;
  info.connected = 0;
  // A forged device answer says the mouse is not connected. The state is set to connected first,
  // so that the test can see the answer clear it.
  recorder->Forge(0x10, protocol::BuildDeviceInfoAnswer(info));
  state.set_connected(1);
  EXPECT_FALSE(ReadBack());
  // The read-back stops right after the device information request.
  EXPECT_EQ(recorder->Commands(), std::vector<std::uint8_t>{0x10});
  EXPECT_EQ(state.connected(), 0);
  EXPECT_TRUE(state.pages_shown());  // the command-failure handling ran on the receiver
  // The model is not added to the synced set, so a later call tries again.
  EXPECT_FALSE(synced.Contains(kStrix));
}

// Through the receiver one more command, 0x20, follows the eight gets, and its answer becomes the
// wireless version text.
TEST_F(ReadBackTest, ThroughTheReceiverTheLinkVersionIsAskedToo) {
  Connect(kStrix, /*wireless=*/true);
  ReadBackDetails details;
  ASSERT_TRUE(ReadBack(&details));
  const auto commands = recorder->Commands();
  ASSERT_FALSE(commands.empty());
  EXPECT_EQ(commands.back(), 0x20);
  EXPECT_EQ(details.wireless_version, "105");
}

// The line is the first character, a '.', then the last two characters: "1234" gives "1.34". A
// single character is kept as it is. The text VersionText builds from {0x12, 0x34} yields the same
// line.
TEST(WirelessVersionLineTest, FirstDigitThenTheLastTwo) {
  EXPECT_EQ(performance::WirelessVersionLine("Mouse", "105"), "Mouse: 1.05");
  EXPECT_EQ(performance::WirelessVersionLine("Mouse", "1234"), "Mouse: 1.34");
  EXPECT_EQ(performance::WirelessVersionLine("Mouse", protocol::VersionText({0x12, 0x34})),
            "Mouse: 1.34");
  EXPECT_EQ(performance::WirelessVersionLine("Mouse", "7"), "Mouse: 7");
}

TEST_F(ReadBackTest, AnswersTheProgramCouldNotHaveWrittenAreNotStored) {
  Connect(kStrix);
  const std::vector<std::pair<std::string, std::string>> before = {
      {"report_rate", "2"},        {"dpi_count", "6"},           {"dpi_index", "1"},
      {"dpi_group0_value", "800"}, {"dpi_group1_value", "1600"}, {"dpi_group2_value", "2400"},
      {"liftoff_height", "1"},     {"sleep_light", "30"},        {"move_wakeup", "1"},
      {"button_respondtime", "8"},
  };
  for (const auto& [key, value] : before) Store(key, value);
  // 20 is 0x10|0x04. The mouse's 0x08 replaces the rest, and the stored 0x10 bit stays, which
  // gives 24.
  Store("sensor_flag", "20");  // 0x10 lives only in the store
  // Rate code 3 has no rate, since ReportRateHz(3) is 0, so the stored rate stays.
  recorder->Forge(0x12, protocol::BuildReportRateAnswer(3));
  // Count 3 with index 5; codes: far beyond the maximum, 0 (reads as 50, below 100), valid.
  recorder->Forge(0x13,
                  protocol::BuildDpiStagesAnswer({3, 5, {0xFFFF, 0, Code149(3000), 0, 0, 0}}));
  // Light mode 9 is forged. The light mode set just before the read must survive it.
  recorder->Forge(0x15, protocol::BuildLightEffectAnswer({9, 1, 1, {}}));
  recorder->Forge(0x16, protocol::BuildSensorOptionsAnswer({7, 0x08}));
  // Of these power values only move_closelight's 0 is in range. The others keep their stored
  // values, as the table below shows.
  recorder->Forge(0x17, protocol::BuildPowerOptionsAnswer({0, 2, 0, 99}));
  state.set_light_mode(3);
  ASSERT_TRUE(ReadBack());

  const std::vector<std::pair<std::string, std::string>> after = {
      {"report_rate", "2"},                                   // unknown rate code
      {"dpi_count", "3"},                                     // a possible count is taken ...
      {"dpi_index", "1"},                                     // ... but not an index beyond it
      {"dpi_group0_value", "800"},                            // beyond the sensor's maximum
      {"dpi_group1_value", "1600"},                           // code 0
      {"dpi_group2_value", "3000"}, {"liftoff_height", "1"},  // 7 mm
      {"sensor_flag", "24"},                                  // 0x08 from the mouse, 0x10 kept
      {"sleep_light", "30"},                                  // 0
      {"move_wakeup", "1"},                                   // 2
      {"move_closelight", "0"},                               // valid
      {"button_respondtime", "8"},                            // 99
  };
  for (const auto& [key, value] : after) EXPECT_EQ(Stored(key), value) << key;
  EXPECT_EQ(state.light_mode(), 3);  // mode 9 does not exist
}

// This model rejects a count of 6, as the stage-count rules show, so the mouse's count and the
// index that goes with it are both ignored.
TEST_F(ReadBackTest, ASmallModelKeepsItsCountWhenTheMouseReportsSixStages) {
  Connect(kShade);
  sim::MouseMemory m = Memory(kShade);
  m.dpi.count = 6;
  m.dpi.index = 5;
  ASSERT_TRUE(mouse->SetMemory(kShade, m));
  Store("dpi_count", "4");
  Store("dpi_index", "0");
  ASSERT_TRUE(ReadBack());
  EXPECT_EQ(Stored("dpi_count"), "4");
  EXPECT_EQ(Stored("dpi_index"), "0");
  // The stage values themselves are still read back, here the simulated factory value for stage 1.
  EXPECT_EQ(Stored("dpi_group1_value"), "800");  // sensor 17: the factory stage values
}

TEST_F(ReadBackTest, AfterConnectOneAttemptKeepsTheBatteryAndSkipsTheLinkVersion) {
  Connect(kStrix, /*wireless=*/true);
  state.SetBattery(55, 1);
  ReadBackDetails details;
  // After connect there is one attempt. The remembered battery level is kept and not sent to the
  // page, and no 0x20 follows even though the mouse is wireless.
  ASSERT_TRUE(ReadBackAfterConnect(context, synced, &details));
  EXPECT_EQ(recorder->Commands(),
            (std::vector<std::uint8_t>{0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17}));
  EXPECT_EQ(state.battery_level(), 55);
  EXPECT_TRUE(pages.battery.empty());
  EXPECT_EQ(state.sensor_code(), 149);
  // Each page is refreshed twice during this call.
  EXPECT_EQ(pages.performance_refreshes, 2);
  EXPECT_EQ(pages.key_refreshes, 2);

  // Not answered: the connected flag it had decides.
  recorder->ClearLog();
  recorder->Unanswered(0x10, 1);
  state.set_connected(0);
  // With no device answer, the result follows the connected flag the state already had: 0 gives
  // false.
  EXPECT_FALSE(ReadBackAfterConnect(context, synced, &details));
  EXPECT_EQ(recorder->Commands(), std::vector<std::uint8_t>{0x10});

  recorder->ClearLog();
  recorder->Unanswered(0x10, 1);
  state.set_connected(1);
  // With the flag at 1 the call succeeds without further gets, because the model is already in the
  // synced set.
  EXPECT_TRUE(ReadBackAfterConnect(context, synced, &details));
  EXPECT_EQ(recorder->Commands(), std::vector<std::uint8_t>{0x10});  // already synchronised
}

}  // namespace
}  // namespace qv::test
