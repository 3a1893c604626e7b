#include "session/battery_alerts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qv {
namespace {

struct Reading {
  int level;
  bool charging = false;
};

struct AlertCase {
  const char* name;
  std::vector<Reading> readings;
  // One letter per reading: '-' nothing, 'L' low, 'C' critical.
  std::string expected;
  bool has_battery = true;
};

std::string Play(const AlertCase& c) {
  BatteryAlerts alerts;
  std::string out;
  for (const Reading& r : c.readings) {
    switch (alerts.Update(120, r.level, r.charging, c.has_battery)) {
      case BatteryAlert::kNone: out += '-'; break;
      case BatteryAlert::kLow: out += 'L'; break;
      case BatteryAlert::kCritical: out += 'C'; break;
    }
  }
  return out;
}

class BatteryAlertsTest : public ::testing::TestWithParam<AlertCase> {};

TEST_P(BatteryAlertsTest, WarnsOnceAtEachThresholdUntilCharged) {
  EXPECT_EQ(Play(GetParam()), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Sequences, BatteryAlertsTest,
    ::testing::Values(
        AlertCase{"FallingSlowly", {{50}, {21}, {20}, {19}, {18}, {10}, {9}, {5}, {1}}, "---L--C--"},
        // Reports repeat the same level many times: only the crossing speaks.
        AlertCase{"RepeatedReadings", {{15}, {15}, {15}, {8}, {8}}, "L--C-"},
        // From above 20 % straight below 10 %: one warning, the graver one.
        AlertCase{"StraightToCritical", {{40}, {7}, {6}, {15}}, "-C--"},
        // A level wobbling around the threshold does not warn twice.
        AlertCase{"WobbleAtThreshold", {{19}, {20}, {19}, {21}, {19}}, "L----"},
        // Charging re-arms both warnings and never warns itself.
        AlertCase{"ChargedThenFallingAgain",
                  {{15}, {8}, {8, true}, {12, true}, {60, true}, {19}, {9}},
                  "LC---LC"},
        AlertCase{"LowWhileChargingSaysNothing", {{15, true}, {9, true}, {9}}, "--C"},
        // Charged elsewhere: seen back well above the threshold.
        AlertCase{"ChargedOnAnotherComputer", {{15}, {70}, {18}}, "L-L"},
        // Level 0 is a report without a battery reading; out-of-range levels are ignored.
        AlertCase{"NoReadingInTheReport", {{0}, {0}, {150}, {19}}, "---L"},
        AlertCase{"ModelWithoutBattery", {{15}, {5}}, "--", false}),
    [](const ::testing::TestParamInfo<AlertCase>& param) { return std::string(param.param.name); });

TEST(BatteryAlerts, EachModelHasItsOwnWarnings) {
  BatteryAlerts alerts;
  EXPECT_EQ(alerts.Update(120, 15, false, true), BatteryAlert::kLow);
  EXPECT_EQ(alerts.Update(121, 15, false, true), BatteryAlert::kLow);
  EXPECT_EQ(alerts.Update(120, 14, false, true), BatteryAlert::kNone);
}

TEST(BatteryAlerts, TextsFillModelAndLevelOnce) {
  const auto text = [](int id) -> std::string {
    switch (id) {
      case battery_text::kLowSummary: return "low";
      case battery_text::kLowBody: return "%1 has %2 % left";
      case battery_text::kCriticalSummary: return "empty";
      case battery_text::kCriticalBody: return "%1: %2 %";
      default: return "?";
    }
  };
  const BatteryAlertText low = MakeBatteryAlertText(BatteryAlert::kLow, "Strix", 18, text);
  EXPECT_EQ(low.summary, "low");
  EXPECT_EQ(low.body, "Strix has 18 % left");
  // A name that contains a placeholder is not filled again.
  const BatteryAlertText critical = MakeBatteryAlertText(BatteryAlert::kCritical, "Mouse %2", 7, text);
  EXPECT_EQ(critical.summary, "empty");
  EXPECT_EQ(critical.body, "Mouse %2: 7 %");
}

}  // namespace
}  // namespace qv
