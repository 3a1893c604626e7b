#pragma once
// The DPI rules of the mouse's optical sensor: which values are legal, how a typed value is
// rounded, and the mappings between a DPI value, the DPI slider's position and the 16-bit code
// the mouse takes in its DPI command and reports back. The sensor code (and, for sensor 25, the
// model) selects the row. Pure value type; every division truncates toward zero.
//
// Slider positions: the slider's raw position plus position_offset() is the position p the
// mappings use. SliderPosition(v) and ValueOfSliderPosition(p) work in p; the Raw* helpers are
// what a slider control is set to and reports.

#include <cstdint>
#include <string_view>

namespace qv {

class DpiScale {
 public:
  // The row of the sensor; device_type only matters for sensor 25 (121, 122, others).
  static DpiScale For(std::uint16_t sensor_code, std::int32_t device_type = 0);

  std::uint16_t sensor_code() const { return sensor_code_; }
  // The sensor's limits: read-back hands them to the DPI-values task, which sends any stored
  // value within them.
  int minimum() const { return minimum_; }
  int maximum() const { return maximum_; }
  // Range a typed or slider value is clamped to.
  int lowest() const { return lowest_; }
  int highest() const { return highest_; }
  std::string_view low_label() const { return low_label_; }
  std::string_view high_label() const { return high_label_; }
  // Highest raw position of the slider.
  int top_position() const { return top_position_; }
  int position_offset() const { return position_offset_; }

  // A typed value rounded down to the row's step and clamped to [lowest, highest]; never
  // rejected.
  int RoundTyped(int typed) const;

  int SliderPosition(int value) const;
  int ValueOfSliderPosition(int position) const;
  int RawSliderPosition(int value) const;
  int ValueOfRawSliderPosition(int raw) const { return ValueOfSliderPosition(raw + position_offset_); }

  // The value is clamped to [minimum, maximum] first (the sensor's limits, which may be wider
  // than the typed range), so every code is one the mouse knows.
  std::uint16_t DeviceCode(int value) const;
  // As the mouse reports it; not clamped.
  int ValueOfDeviceCode(std::uint16_t code) const;

 private:
  enum class Kind { k4, k5, k100, k17, k25, k37, k38, k149, k150, kOther };

  DpiScale(Kind kind, std::uint16_t sensor, int minimum, int maximum, int lowest, int highest,
           std::string_view low, std::string_view high, int top, int offset)
      : kind_(kind), sensor_code_(sensor), minimum_(minimum), maximum_(maximum), lowest_(lowest),
        highest_(highest), low_label_(low), high_label_(high), top_position_(top),
        position_offset_(offset) {}

  int Clamp(int value) const;
  // Position and device code coincide for most rows; this is the shared part, for a value
  // already clamped to the range that applies.
  int StepIndex(int value) const;

  Kind kind_;
  std::uint16_t sensor_code_;
  int minimum_;
  int maximum_;
  int lowest_;
  int highest_;
  std::string_view low_label_;
  std::string_view high_label_;
  int top_position_;
  int position_offset_;
};

}  // namespace qv
