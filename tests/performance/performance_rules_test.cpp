// The input rules `quorvexctl` shares with the performance page.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/dpi_scale.h"
#include "performance/performance_rules.h"

namespace qv::performance {
namespace {

// Because -1 marks rejection, these tables can never expect an accepted negative value.
struct RuleCase {
  std::string input;
  int expected;  // -1: rejected
};

// Runs every case through one rule. A rejection must come with a non-empty error text, and an
// acceptance must give exactly the expected value, with the rule's error printed if it was
// rejected instead.
void Expect(const std::function<Checked(std::string_view)>& rule,
            const std::vector<RuleCase>& cases) {
  for (const RuleCase& c : cases) {
    // Labels every failure with its input, so one bad row among many can be found.
    SCOPED_TRACE("input \"" + c.input + "\"");
    const Checked r = rule(c.input);
    if (c.expected < 0) {
      EXPECT_FALSE(r.ok());
      EXPECT_FALSE(r.error.empty());
    } else {
      EXPECT_TRUE(r.ok()) << r.error;
      EXPECT_EQ(r.value, c.expected);
    }
  }
}

TEST(PerformanceRulesTest, DpiValuesAreRoundedAndClampedAsThePageDoes) {
  // Builds the scale once from sensor and type, and captures it by value in each returned rule.
  const auto with = [](std::uint16_t sensor, std::int32_t type = 0) {
    return [scale = DpiScale::For(sensor, type)](std::string_view t) {
      return CheckDpiValue(scale, t);
    };
  };
  // For this sensor the cases expect 12345 to become 12300 and 10070 to become 10000, 25000 to be
  // capped at 24000 and 30 to be raised to 50. Text that is not a number is rejected, and so is
  // the empty string.
  Expect(with(17),
         {{"10070", 10000}, {"25000", 24000}, {"30", 50}, {"12345", 12300}, {"abc", -1}, {"", -1}});
  // 7777 lands on 7500 and 99 is raised to 100. Spaces around the number are accepted.
  Expect(with(37), {{"7777", 7500}, {"99", 100}, {" 4321 ", 4300}});
  // A negative input is raised to the minimum rather than rejected. A number past the int range is
  // capped at 8000, not refused.
  Expect(with(4), {{"4999", 4500}, {"9000", 8000}, {"-5", 100}, {"99999999999", 8000}});
  // The same sensor allows 32000 with type 122 but only 30000 with type 120, so the type changes
  // the upper limit.
  Expect(with(25, 122), {{"32000", 32000}, {"32001", 32000}});
  Expect(with(25, 120), {{"32000", 30000}});
  // "8OO" contains letter O's, not zeros, and is rejected.
  Expect(with(0), {{"75", 50}, {"26049", 26000}, {"8OO", -1}});
}

TEST(PerformanceRulesTest, StageCountAndIndex) {
  // For model 120 the stage count runs from 1 to 6. Zero, 7 and words are rejected.
  Expect([](std::string_view t) { return CheckDpiCount(120, t); },
         {{"1", 1}, {"6", 6}, {"0", -1}, {"7", -1}, {"two", -1}});
  // Model 125 accepts 4 stages but refuses 5.
  Expect([](std::string_view t) { return CheckDpiCount(125, t); }, {{"4", 4}, {"5", -1}});
  Expect([](std::string_view t) { return CheckDpiCount(126, t); }, {{"5", -1}});
  // An index must lie in [0, count): with count 4 the index 4 is refused, and so is -1.
  Expect([](std::string_view t) { return CheckDpiIndex(4, t); },
         {{"0", 0}, {"3", 3}, {"4", -1}, {"-1", -1}});
  // A count of zero leaves no valid index at all.
  EXPECT_FALSE(CheckDpiIndex(0, "0").ok());
}

TEST(PerformanceRulesTest, ColoursBecomeColorrefWithRedInTheLowByte) {
  // "#RRGGBB" is reordered so that red lands in the low byte: #123456 gives 0x563412. Decimal
  // input is taken as is, within 0 to 0xFFFFFF, and five hex digits or a non-hex digit are
  // refused.
  Expect(CheckColour, {{"#FF0000", 0x0000FF},
                       {"#0000ff", 0xFF0000},
                       {"#123456", 0x563412},
                       {"255", 255},
                       {"16777215", 0xFFFFFF},
                       {"0", 0},
                       {"16777216", -1},
                       {"-1", -1},
                       {"#12345", -1},
                       {"#12345G", -1},
                       {"red", -1}});
}

TEST(PerformanceRulesTest, ReportRatesFollowTheModelsRateStep) {
  const auto at = [](int step) {
    return [step](std::string_view t) { return CheckReportRate(t, step); };
  };
  // With step 4 each rate maps to 1000 divided by the rate: 125 gives 8 and 500 gives 2. A "Hz"
  // suffix is accepted in any case, with or without a space, and 300 is refused because it is not
  // a listed rate.
  Expect(
      at(4),
      {{"125", 8}, {"250Hz", 4}, {"500 hz", 2}, {"1000", 1}, {"2000", -1}, {"300", -1}, {"", -1}});
  // The three high rates come together, and only with the highest step.
  Expect(at(5), {{"1000", 1}, {"2000", -1}, {"4000", -1}, {"8000", -1}});
  Expect(at(6), {{"1000", 1}, {"2000", -1}, {"4000", -1}, {"8000", -1}});
  // Only step 7 takes the high rates, and their codes grow instead: 2000 gives 16, 4000 gives 32
  // and 8000 gives 64.
  Expect(at(7), {{"125", 8}, {"2000", 16}, {"4000", 32}, {"8000", 64}, {"8000Hz", 64}});
  // A refused rate's error lists the rates the step does offer.
  EXPECT_NE(CheckReportRate("2000", 6).error.find("125, 250, 500, 1000 Hz"), std::string::npos)
      << CheckReportRate("2000", 6).error;
  EXPECT_NE(CheckReportRate("2000", 4).error.find("1000"),
            std::string::npos);  // says what is offered
  // ReportRateHz turns a code back into hertz. A code outside the table, such as 3, gives 0.
  EXPECT_EQ(ReportRateHz(16), 2000);
  EXPECT_EQ(ReportRateHz(3), 0);
}

TEST(PerformanceRulesTest, SensorAndPowerOptions) {
  // Lift-off accepts 1 or 2 with an optional ".0" and an optional "mm". Fractions and 3 are
  // refused.
  Expect(CheckLiftOff, {{"1", 1},
                        {"2", 2},
                        {"1.0", 1},
                        {"2.0mm", 2},
                        {"2 mm", 2},
                        {"1.5", -1},
                        {"3", -1},
                        {"", -1}});
  // Hex input with "0x" is accepted, so "0x1C" equals 28. Among the cases, 1, 32 and negative
  // values are refused.
  Expect(CheckSensorFlags, {{"0", 0},
                            {"12", 12},
                            {"16", 16},
                            {"0x1C", 28},
                            {"28", 28},
                            {"1", -1},
                            {"32", -1},
                            {"-4", -1},
                            {"x", -1}});
  // 2 is raised to 4 and 25 is capped at 20, so out-of-range times are clamped rather than
  // refused.
  Expect(CheckResponseTime, {{"2", 4}, {"25", 20}, {"12", 12}, {"a", -1}});
  // Accepted minutes are stored times six: 5 gives 30. 3 and 0 are refused, so only certain minute
  // values pass, and "min" may follow the number.
  Expect(CheckSleepMinutes,
         {{"1", 6}, {"5", 30}, {"30", 180}, {"5min", 30}, {"3", -1}, {"0", -1}, {"ten", -1}});
  // Words match in any case. "true"/"on"/"1" give 1 and "no"/"OFF"/"0" give 0. Unknown or empty
  // text is refused.
  Expect(
      CheckOnOff,
      {{"on", 1}, {"OFF", 0}, {"1", 1}, {"0", 0}, {"true", 1}, {"no", 0}, {"maybe", -1}, {"", -1}});
}

}  // namespace
}  // namespace qv::performance
