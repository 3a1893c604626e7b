#pragma once
// The configuration keys of a profile and the rows every new profile starts with.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace qv {

struct ConfigDefault {
  std::string_view key;
  std::string_view value;  // decimal text, except "version"
};

// The 39 rows a new profile receives, in insertion order.
std::span<const ConfigDefault> DefaultConfigRows();

// The fifteen statements that create a new model database, in order.
std::span<const char* const> SchemaStatements();

namespace config_key {
inline constexpr std::string_view kVersion = "version";
inline constexpr std::string_view kSleepLight = "sleep_light";
inline constexpr std::string_view kMoveWakeup = "move_wakeup";
inline constexpr std::string_view kMoveCloseLight = "move_closelight";
inline constexpr std::string_view kReportRate = "report_rate";
inline constexpr std::string_view kReportRateWireless = "report_rate_wireless";
inline constexpr std::string_view kReportCount = "report_count";
inline constexpr std::string_view kReportFlag = "report_flag";
inline constexpr std::string_view kButtonRespondTime = "button_respondtime";
inline constexpr std::string_view kSensorFlag = "sensor_flag";
inline constexpr std::string_view kLiftoffHeight = "liftoff_height";
inline constexpr std::string_view kScrollFlag = "scroll_flag";
inline constexpr std::string_view kEsportsFlag = "e-sports_flag";
inline constexpr std::string_view kLeftButtonLock = "leftbtn_lock";
inline constexpr std::string_view kDpiFlag = "dpi_flag";
inline constexpr std::string_view kDpiIndex = "dpi_index";
inline constexpr std::string_view kDpiCount = "dpi_count";
inline constexpr std::string_view kMouseSpeed = "mouse_speed";
inline constexpr std::string_view kMouseSensitivity = "mouse_sensitivity";
inline constexpr std::string_view kWheelScrollFlag = "wheel_scrollflag";
inline constexpr std::string_view kWheelScrollLines = "wheel_scrolllines";
inline constexpr std::string_view kDoubleClickTime = "doubleclick_time";
}  // namespace config_key

// "dpi_group%d_value" and "dpi_group%d_rgb" for a 0-based stage index.
std::string DpiValueKey(int stage);
std::string DpiRgbKey(int stage);

}  // namespace qv
