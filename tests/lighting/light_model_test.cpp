// The rules on a profile's light rows: default rows, colours, and the light report a row makes.

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "lighting/light_model.h"
#include "protocol/commands.h"

namespace qv::lighting {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Returns the request bytes from index `from` through index `to`, both included, so Sent(r, 1, 6)
// yields six bytes; `to` must be below the request's size.
Bytes Sent(const protocol::Request& r, std::size_t from, std::size_t to) {
  return Bytes(r.bytes.begin() + static_cast<std::ptrdiff_t>(from),
               r.bytes.begin() + static_cast<std::ptrdiff_t>(to + 1));
}

// Collects the mode numbers in row order, so a whole default list can be checked with one
// comparison.
std::vector<int> ModesOf(const std::vector<LightSetting>& rows) {
  std::vector<int> modes;
  for (const LightSetting& r : rows) modes.push_back(r.mode);
  return modes;
}

// The rows follow a fixed list order, modes 1 to 5 and then 0, and skip any mode the predicate
// refuses. Mode 1 is the active row when it is offered; otherwise no row is active, and
// ActiveMode's empty result reads as -1 through value_or.
TEST(DefaultLights, OneRowPerOfferedModeInListOrderWithModeOneActive) {
  struct Case {
    const char* what;
    std::set<int> offered;
    std::vector<int> modes;
    int active;  // -1: none
  } cases[] = {
      {"all six", {0, 1, 2, 3, 4, 5}, {1, 2, 3, 4, 5, 0}, 1},
      {"no neon, no wave", {0, 1, 2, 3}, {1, 2, 3, 0}, 1},
      {"without mode 1", {0, 2}, {2, 0}, -1},
      {"no lights", {}, {}, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The first argument becomes each row's profile field. The lambda stands for the modes the
    // device offers.
    const auto rows = DefaultLightSettings(7, [&](int m) { return c.offered.count(m) != 0; });
    EXPECT_EQ(ModesOf(rows), c.modes);
    EXPECT_EQ(ActiveMode(rows).value_or(-1), c.active);
    int active_rows = 0;
    // Summing status counts the active rows, assuming status is 0 or 1: exactly one row when mode
    // 1 is offered, none otherwise.
    for (const LightSetting& r : rows) active_rows += r.status;
    EXPECT_EQ(active_rows, c.active == -1 ? 0 : 1);
  }
}

TEST(DefaultLights, EachRowHasTheDefaultsAndItsModesSettingsMask) {
  const auto rows = DefaultLightSettings(3, [](int) { return true; });
  // With every mode offered there is one row for each of the six modes.
  ASSERT_EQ(rows.size(), 6u);
  // Pairs of config_func and reserved values, indexed in the list order of the rows (modes 1, 2,
  // 3, 4, 5, 0).
  const std::vector<std::pair<std::int32_t, std::int32_t>> mask_and_text = {
      {3, 280}, {0x813, 281}, {0x11, 282}, {3, 283}, {3, 284}, {0, 285}};
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const LightSetting& r = rows[i];
    SCOPED_TRACE(r.mode);
    EXPECT_EQ(r.profile, 3);
    EXPECT_EQ(r.brightness, 4);
    EXPECT_EQ(r.speed, 2);
    EXPECT_EQ(r.direction, 0);
    EXPECT_EQ(r.colorful, 1);
    EXPECT_EQ(r.colorindex, 0);
    EXPECT_EQ(
        (std::vector<std::int32_t>{r.color_value1, r.color_value2, r.color_value3, r.color_value4,
                                   r.color_value5, r.color_value6, r.color_value7}),
        (std::vector<std::int32_t>{255, 65280, 16711680, 16776960, 65535, 16711935, 16777215}));
    EXPECT_EQ(r.config_func, mask_and_text[i].first);
    EXPECT_EQ(r.reserved, mask_and_text[i].second);
  }
  EXPECT_EQ(rows[1].name, "呼吸");
}

TEST(LightModes, KeywordsIgnoreCaseAndUnknownNumbersHaveNoMode) {
  ASSERT_NE(FindModeByKeyword("Breathing"), nullptr);
  EXPECT_EQ(FindModeByKeyword("BREATHING")->mode, 2);
  EXPECT_EQ(FindModeByKeyword("off")->mode, 0);
  // Keywords must match whole; a prefix such as "breath" finds nothing.
  EXPECT_EQ(FindModeByKeyword("breath"), nullptr);
  EXPECT_EQ(FindModeByKeyword(""), nullptr);
  // Numbers outside 0 to 5 have no mode and give null.
  for (int bad : {-1, 6, 255}) EXPECT_EQ(FindMode(bad), nullptr) << bad;
  EXPECT_EQ(FindMode(5)->keyword, "wave");
}

TEST(LightColour, SlotModesTakeTheChosenSlotOthersTheirOneColour) {
  const auto rows = DefaultLightSettings(1, [](int) { return true; });
  LightSetting breathing = rows[1];
  // Slots count from zero, so slot 3 is color_value4. The breathing row (mode 2) keeps one colour
  // per slot, and only the chosen slot changes.
  ApplyColour(breathing, 3, 16714752);
  EXPECT_EQ(breathing.color_value4, 16714752);
  EXPECT_EQ(breathing.color_value1, 255);  // slot 1 keeps its colour
  EXPECT_EQ(breathing.color_value5, 65535);

  LightSetting steady = rows[2];
  // The steady row (mode 3) has a single colour, and its slot 0 writes color_value1.
  ApplyColour(steady, 0, 0x123456);
  EXPECT_EQ(steady.color_value1, 0x123456);
  EXPECT_EQ(steady.color_value2, 65280);
  EXPECT_EQ(SlotColour(steady, 0), 0x123456);
  // A slot past the seven colour values reads as 0.
  EXPECT_EQ(SlotColour(steady, 7), 0);
}

// The light report of a row, bytes 1 to 6 and the mode's data.
TEST(LightReport, BytesFollowTheRow) {
  auto rows = DefaultLightSettings(1, [](int) { return true; });
  LightSetting off = rows[5];
  off.brightness = 3;
  off.speed = 2;
  // Byte 6 packs brightness in the high nibble and speed in the low one: 3 and 2 give 0x32. Byte 4
  // is 0x02 for the off mode; byte 5 is its mode 0.
  EXPECT_EQ(Sent(protocol::BuildSetLight(EffectOf(off)), 1, 6),
            (Bytes{0x05, 0x00, 0x01, 0x02, 0x00, 0x32}));

  LightSetting steady = rows[2];
  steady.color_value1 = 0x0000FF;
  const protocol::Request s = protocol::BuildSetLight(EffectOf(steady));
  EXPECT_EQ(s.length, 65u);
  // Byte 4 grows with the mode's data: 5 for steady, that is 2 plus three colour bytes. The colour
  // 0x0000FF goes out lowest byte first, as FF 00 00.
  EXPECT_EQ(Sent(s, 4, 9), (Bytes{0x05, 0x03, 0x42, 0xFF, 0x00, 0x00}));

  // Breathing carries all seven colours, red, green, blue each; the top byte is dropped.
  LightSetting breathing = rows[1];
  breathing.color_value7 = static_cast<std::int32_t>(0x7F102030);
  const protocol::Request b = protocol::BuildSetLight(EffectOf(breathing));
  // Breathing's byte 4 is 24: 2, plus a count byte (0x07), plus 7 × 3 colour bytes.
  EXPECT_EQ(Sent(b, 4, 7), (Bytes{0x18, 0x02, 0x42, 0x07}));
  EXPECT_EQ(Sent(b, 8, 13), (Bytes{0xFF, 0, 0, 0, 0xFF, 0}));
  // Colour slot 7 starts at byte 8 + 6 × 3 = 26. 0x7F102030 goes out as 30 20 10, without its top
  // byte.
  EXPECT_EQ(Sent(b, 26, 28), (Bytes{0x30, 0x20, 0x10}));
}

// Brightness and speed share byte 6, a nibble each: a stored value beyond a nibble is clamped,
// so it can neither wrap round to a dim value nor spill into the other field.
TEST(LightReport, BrightnessAndSpeedAreClampedIntoTheirNibbles) {
  struct Case {
    std::int32_t brightness, speed;
    std::uint8_t byte6;
  } cases[] = {
      {4, 2, 0x42},  {0, 0, 0x00},   {15, 15, 0xFF},    {16, 2, 0xF2},
      {4, 17, 0x4F}, {-3, -1, 0x00}, {1000, 256, 0xFF},
  };
  // rows[3] is the mode-4 row, the one the first test drops together with mode 5.
  LightSetting neon = DefaultLightSettings(1, [](int) { return true; })[3];
  for (const Case& c : cases) {
    neon.brightness = c.brightness;
    neon.speed = c.speed;
    // Each field is clamped to 0..15 before packing: 16 and 2 give 0xF2, and -3 and -1 give 0x00.
    EXPECT_EQ(protocol::BuildSetLight(EffectOf(neon)).bytes[6], c.byte6)
        << c.brightness << '/' << c.speed;
  }
  // A mode number that does not fit the byte is not taken for another mode.
  neon.mode = 260;
  // Mode 260 keeps only the low byte 4, which is a listed mode, yet byte 4 is expected to be 0
  // rather than mode 4's data length.
  EXPECT_EQ(protocol::BuildSetLight(EffectOf(neon)).bytes[4], 0x00);
}

}  // namespace
}  // namespace qv::lighting
