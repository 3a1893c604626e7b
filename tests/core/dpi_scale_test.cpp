// DPI scales: the row of every sensor, the typed-value rule, and that value, slider position
// and device code agree with each other over each row's whole range.

#include "core/dpi_scale.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qv {
namespace {

struct Row {
  std::uint16_t sensor;
  std::int32_t device_type;
  int minimum, maximum, lowest, highest;
  const char* low_label;
  const char* high_label;
  int top, offset;
};

const Row kRows[] = {
    {4, 0, 100, 8000, 100, 8000, "100", "8000", 47, 0},
    {5, 0, 50, 12000, 50, 12000, "50", "12000", 184, 0},
    {16, 0, 100, 4800, 100, 4800, "100", "4800", 48, 0},
    {18, 0, 100, 4800, 100, 4800, "100", "4800", 48, 0},
    {17, 0, 50, 24000, 50, 24000, "50", "24000", 232, 0},
    {25, 121, 50, 26000, 100, 26000, "100", "26000", 170, 0},
    {25, 122, 50, 32000, 100, 32000, "100", "32000", 176, 0},
    {25, 120, 50, 30000, 100, 30000, "100", "30000", 174, 0},
    {25, 0, 50, 30000, 100, 30000, "100", "30000", 174, 0},
    {37, 0, 100, 10000, 100, 10000, "100", "10000", 60, 0},
    {38, 0, 200, 10000, 200, 10000, "200", "10000", 59, 0},
    {53, 0, 100, 16000, 100, 16000, "100", "16000", 160, 0},
    {149, 0, 100, 26000, 100, 26000, "100", "26000", 520, 2},
    {150, 0, 100, 38000, 100, 32000, "100", "32000", 640, 2},
    {0, 0, 50, 26000, 50, 26000, "50", "26000", 520, 0},
    {99, 0, 50, 26000, 50, 26000, "50", "26000", 520, 0},
};

std::string Name(const Row& r) {
  return "sensor " + std::to_string(r.sensor) + " type " + std::to_string(r.device_type);
}

TEST(DpiScale, RowOfEverySensor) {
  for (const Row& r : kRows) {
    SCOPED_TRACE(Name(r));
    const DpiScale s = DpiScale::For(r.sensor, r.device_type);
    EXPECT_EQ(s.sensor_code(), r.sensor);
    EXPECT_EQ(s.minimum(), r.minimum);
    EXPECT_EQ(s.maximum(), r.maximum);
    EXPECT_EQ(s.lowest(), r.lowest);
    EXPECT_EQ(s.highest(), r.highest);
    EXPECT_EQ(s.low_label(), r.low_label);
    EXPECT_EQ(s.high_label(), r.high_label);
    EXPECT_EQ(s.top_position(), r.top);
    EXPECT_EQ(s.position_offset(), r.offset);
    // The slider's top is the highest value (the two step-50 sensors with an offset have a few
    // positions to spare at the top).
    if (r.offset == 0) {
      EXPECT_EQ(s.RawSliderPosition(r.highest), r.top);
    }
    EXPECT_EQ(s.ValueOfRawSliderPosition(r.top), r.highest);
    EXPECT_EQ(s.ValueOfRawSliderPosition(0), r.lowest);
  }
}

TEST(DpiScale, TypedValueIsRoundedDownAndClamped) {
  struct Case {
    std::uint16_t sensor;
    std::int32_t device_type;
    std::vector<std::pair<int, int>> typed_to_stored;
  };
  const Case cases[] = {
      {4, 0, {{0, 100}, {99, 100}, {150, 100}, {3999, 3900}, {4000, 4000}, {4499, 4000}, {4999, 4500},
              {7999, 7500}, {8000, 8000}, {9000, 8000}, {-5, 100}}},
      {5, 0, {{0, 50}, {49, 50}, {99, 50}, {6449, 6400}, {12000, 12000}, {12049, 12000}, {99999, 12000}}},
      {16, 0, {{0, 100}, {199, 100}, {4799, 4700}, {4800, 4800}, {5000, 4800}}},
      {17, 0, {{30, 50}, {99, 50}, {9999, 9950}, {10000, 10000}, {10070, 10000}, {10149, 10100},
               {12999, 12900}, {24000, 24000}, {25000, 24000}}},
      {25, 121, {{50, 100}, {16050, 16000}, {26000, 26000}, {27000, 26000}}},
      {25, 122, {{32000, 32000}, {32099, 32000}, {40000, 32000}}},
      {25, 0, {{30000, 30000}, {32000, 30000}}},
      {37, 0, {{0, 100}, {99, 100}, {5000, 5000}, {5499, 5000}, {7777, 7500}, {10000, 10000}, {12345, 10000}}},
      {38, 0, {{100, 200}, {199, 200}, {250, 200}, {5050, 5000}, {10000, 10000}, {10500, 10000}}},
      {53, 0, {{16000, 16000}, {16001, 16000}, {15999, 15900}}},
      {149, 0, {{0, 100}, {99, 100}, {149, 100}, {151, 150}, {26049, 26000}, {30000, 26000}}},
      {150, 0, {{0, 100}, {31999, 31950}, {32000, 32000}, {38000, 32000}}},
      {99, 0, {{0, 50}, {49, 50}, {75, 50}, {26000, 26000}, {2147483647, 26000}, {-2147483647 - 1, 50}}},
  };
  for (const Case& c : cases) {
    const DpiScale s = DpiScale::For(c.sensor, c.device_type);
    for (const auto& [typed, stored] : c.typed_to_stored)
      EXPECT_EQ(s.RoundTyped(typed), stored) << "sensor " << c.sensor << " type " << c.device_type << " typed " << typed;
  }
}

// Every value the slider can give is a value the mouse can hold: slider position, device code
// and typed-value rounding all lead back to it.
TEST(DpiScale, EveryLegalValueRoundTrips) {
  for (const Row& r : kRows) {
    SCOPED_TRACE(Name(r));
    const DpiScale s = DpiScale::For(r.sensor, r.device_type);
    int previous = 0;
    for (int raw = 0; raw <= r.top; ++raw) {
      const int v = s.ValueOfRawSliderPosition(raw);
      ASSERT_GE(v, previous) << "raw " << raw;
      previous = v;
      EXPECT_EQ(s.RoundTyped(v), v);
      EXPECT_EQ(s.ValueOfRawSliderPosition(s.RawSliderPosition(v)), v) << v;
      EXPECT_EQ(s.ValueOfDeviceCode(s.DeviceCode(v)), v) << v;
    }
  }
}

// Values between two legal values go down to the one below, never up to a much higher one.
TEST(DpiScale, ValuesBetweenStepsGoToTheStepBelow) {
  struct Case {
    std::uint16_t sensor;
    int value, sent_as;
  };
  const Case cases[] = {
      {4, 4000, 3900},   {4, 4499, 3900},   {4, 4500, 4500},  {17, 12000, 12000},
      {17, 12100, 12000}, {17, 12900, 12000}, {17, 13000, 13000}, {17, 15500, 15000},
      {25, 16500, 16000}, {37, 5499, 5000},  {38, 5400, 5000},  {5, 6450, 6400},
      {149, 175, 150},   {99, 26049, 26000},
  };
  for (const Case& c : cases) {
    const DpiScale s = DpiScale::For(c.sensor);
    EXPECT_EQ(s.ValueOfDeviceCode(s.DeviceCode(c.value)), c.sent_as) << c.sensor << " " << c.value;
    EXPECT_EQ(s.ValueOfSliderPosition(s.SliderPosition(c.value)), c.sent_as) << c.sensor << " " << c.value;
  }
}

TEST(DpiScale, DeviceCodesOfTheMouse) {
  struct Case {
    std::uint16_t sensor;
    std::int32_t device_type;
    int value;
    std::uint16_t code;
  };
  // clang-format off
  const Case cases[] = {
      {4, 0, 3900, 39},   {4, 0, 4500, 40},    {4, 0, 8000, 47},     {5, 0, 6400, 128},
      {5, 0, 6500, 129},  {5, 0, 12000, 184},  {16, 0, 4800, 48},    {17, 0, 10000, 200},
      {17, 0, 10100, 201}, {17, 0, 12000, 220}, {17, 0, 13000, 221}, {17, 0, 24000, 232},
      {25, 0, 16000, 160}, {25, 0, 17000, 161}, {25, 122, 32000, 176}, {37, 0, 5000, 50},
      {37, 0, 5500, 51},  {38, 0, 200, 1},     {38, 0, 5000, 49},    {38, 0, 5500, 50},
      {38, 0, 10000, 59}, {53, 0, 16000, 160}, {149, 0, 100, 1},     {149, 0, 26000, 519},
      {150, 0, 800, 15},  {150, 0, 32000, 639}, {99, 0, 50, 0},      {99, 0, 800, 15},
      {99, 0, 26000, 519},
      // The sensor's limits, wider than what can be typed, are what the mouse is sent.
      {150, 0, 32050, 640}, {150, 0, 35000, 699}, {150, 0, 38000, 759}, {25, 0, 50, 0},
      {25, 121, 50, 0},   {25, 122, 99, 0},
  };
  // clang-format on
  for (const Case& c : cases) {
    const DpiScale s = DpiScale::For(c.sensor, c.device_type);
    EXPECT_EQ(s.DeviceCode(c.value), c.code) << c.sensor << " " << c.value;
  }
  // Out-of-range values never make a code outside the sensor's limits.
  for (const Row& r : kRows) {
    const DpiScale s = DpiScale::For(r.sensor, r.device_type);
    EXPECT_EQ(s.DeviceCode(-100000), s.DeviceCode(r.minimum)) << Name(r);
    EXPECT_EQ(s.DeviceCode(2000000000), s.DeviceCode(r.maximum)) << Name(r);
  }
}

// Whatever value a code of the sensor reads back as, within the sensor's limits, is sent as
// that same code again: a read-back followed by a send never moves the mouse.
TEST(DpiScale, EveryCodeWithinTheLimitsSurvivesReadBackAndSend) {
  for (const Row& r : kRows) {
    SCOPED_TRACE(Name(r));
    const DpiScale s = DpiScale::For(r.sensor, r.device_type);
    for (int code = s.DeviceCode(r.minimum); code <= s.DeviceCode(r.maximum); ++code) {
      const int value = s.ValueOfDeviceCode(static_cast<std::uint16_t>(code));
      if (value < r.minimum || value > r.maximum) continue;
      EXPECT_EQ(s.DeviceCode(value), code) << value;
    }
  }
}

}  // namespace
}  // namespace qv
