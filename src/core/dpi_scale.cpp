#include "core/dpi_scale.h"

#include <algorithm>

namespace qv {

DpiScale DpiScale::For(std::uint16_t sensor, std::int32_t device_type) {
  switch (sensor) {
    case 4: return {Kind::k4, sensor, 100, 8000, 100, 8000, "100", "8000", 47, 0};
    case 5: return {Kind::k5, sensor, 50, 12000, 50, 12000, "50", "12000", 184, 0};
    case 16:
    case 18: return {Kind::k100, sensor, 100, 4800, 100, 4800, "100", "4800", 48, 0};
    case 17: return {Kind::k17, sensor, 50, 24000, 50, 24000, "50", "24000", 232, 0};
    case 25:
      if (device_type == 121) return {Kind::k25, sensor, 50, 26000, 100, 26000, "100", "26000", 170, 0};
      if (device_type == 122) return {Kind::k25, sensor, 50, 32000, 100, 32000, "100", "32000", 176, 0};
      return {Kind::k25, sensor, 50, 30000, 100, 30000, "100", "30000", 174, 0};
    case 37: return {Kind::k37, sensor, 100, 10000, 100, 10000, "100", "10000", 60, 0};
    case 38: return {Kind::k38, sensor, 200, 10000, 200, 10000, "200", "10000", 59, 0};
    case 53: return {Kind::k100, sensor, 100, 16000, 100, 16000, "100", "16000", 160, 0};
    case 149: return {Kind::k149, sensor, 100, 26000, 100, 26000, "100", "26000", 520, 2};
    case 150: return {Kind::k150, sensor, 100, 38000, 100, 32000, "100", "32000", 640, 2};
    default: return {Kind::kOther, sensor, 50, 26000, 50, 26000, "50", "26000", 520, 0};
  }
}

int DpiScale::Clamp(int value) const { return std::clamp(value, lowest_, highest_); }

int DpiScale::RoundTyped(int e) const {
  int g = 0;
  switch (kind_) {
    case Kind::k5:
    case Kind::k149:
    case Kind::k150:
    case Kind::kOther: g = e / 50 * 50; break;
    case Kind::k17:
      g = e / 50 * 50;
      if (g > 10000) g = 10000 + (g - 10000) / 100 * 100;
      break;
    case Kind::k100:
    case Kind::k25:
    case Kind::k38: g = e / 100 * 100; break;
    case Kind::k37:
      if (e < 100) g = 100;
      else if (e <= 5000) g = e / 100 * 100;
      else g = 5000 + (e - 5000) / 500 * 500;
      break;
    case Kind::k4:
      g = e / 100 * 100;
      if (g < 100) g = 100;
      else if (g > 4000) g = 4000 + (g - 4000) / 500 * 500;
      break;
  }
  return Clamp(g);
}

// The position of a value on the row's grid of legal values. Where the grid has a gap (sensor 4
// has no 4000 step, sensor 17 nothing between 12000 and 13000) a value inside it goes to the
// grid point below, like every other truncation here; the device code of most rows is the same
// number, so this also keeps a value from being sent as a much higher one. The caller clamps.
int DpiScale::StepIndex(int v) const {
  switch (kind_) {
    case Kind::k4: return v < 4000 ? v / 100 : (v - 4000) / 500 + 39;
    case Kind::k5: return v <= 6400 ? v / 50 : (v - 6400) / 100 + 128;
    case Kind::k100: return v / 100;
    case Kind::k17:
      if (v <= 10000) return v / 50;
      if (v <= 12000) return (v - 10000) / 100 + 200;
      if (v < 13000) return 220;
      return (v - 13000) / 1000 + 221;
    case Kind::k25: return v <= 16000 ? v / 100 : (v - 16000) / 1000 + 160;
    case Kind::k37: return v <= 5000 ? v / 100 : (v - 5000) / 500 + 50;
    // Positions 1..49 are 200..5000, 50..59 are 5500..10000 (the slider's top, 59, is 10000).
    case Kind::k38: return v <= 5000 ? v / 100 - 1 : (v - 5000) / 500 + 49;
    case Kind::k149:
    case Kind::k150:
    case Kind::kOther: return v / 50;
  }
  return 0;
}

int DpiScale::SliderPosition(int value) const {
  return StepIndex(Clamp(value));
}

int DpiScale::RawSliderPosition(int value) const {
  return std::clamp(SliderPosition(value) - position_offset_, 0, top_position_);
}

int DpiScale::ValueOfSliderPosition(int p) const {
  int v = 0;
  switch (kind_) {
    case Kind::k4: v = p <= 39 ? 100 * p : 500 * (p - 31); break;
    case Kind::k5: v = p <= 128 ? 50 * p : 100 * (p - 64); break;
    case Kind::k100: v = 100 * p; break;
    case Kind::k17:
      if (p <= 200) v = 50 * p;
      else if (p <= 220) v = 100 * (p - 100);
      else v = 1000 * (p - 208);
      break;
    case Kind::k25: v = 100 * p >= 16000 ? 1000 * (p - 144) : 100 * p; break;
    case Kind::k37: v = 100 * p > 5000 ? 500 * (p - 40) : 100 * p; break;
    case Kind::k38: v = 100 * p < 5000 ? 100 * p + 100 : 500 * (p - 39); break;
    case Kind::k149:
    case Kind::k150:
    case Kind::kOther: v = 50 * p; break;
  }
  return Clamp(v);
}

std::uint16_t DpiScale::DeviceCode(int value) const {
  // The mouse's own limits, not the typed range: a value read back above the typed top of
  // sensor 150, or the 50 of sensor 25, is sent as it is.
  const int v = std::clamp(value, minimum_, maximum_);
  int code = 0;
  switch (kind_) {
    case Kind::k149:
    case Kind::k150:
    case Kind::kOther:
      code = v / 50 - 1;
      break;
    default:
      code = StepIndex(v);
      break;
  }
  return static_cast<std::uint16_t>(std::clamp(code, 0, 0xFFFF));
}

int DpiScale::ValueOfDeviceCode(std::uint16_t code) const {
  const int c = code;
  switch (kind_) {
    case Kind::k4: return c <= 39 ? 100 * c : 500 * c - 15500;
    case Kind::k5: return c < 129 ? 50 * c : 100 * c - 6400;
    case Kind::k100: return 100 * c;
    case Kind::k17:
      if (c < 200) return 50 * c;
      if (c <= 220) return 100 * c - 10000;
      return 1000 * c - 208000;
    case Kind::k25: return c < 160 ? 100 * c : 1000 * c - 144000;
    case Kind::k37: return c < 50 ? 100 * c : 500 * c - 20000;
    // The inverse of what is sent: code 1 is 200.
    case Kind::k38: return c < 50 ? 100 * c + 100 : 500 * c - 19500;
    // Sent as value/50 - 1 on every step-50 sensor, so read back the same way.
    case Kind::k149:
    case Kind::k150:
    case Kind::kOther: return 50 * c + 50;
  }
  return 0;
}

}  // namespace qv
