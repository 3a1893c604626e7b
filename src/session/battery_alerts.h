#pragma once
// When to tell the user that the mouse's battery runs low: once when the level falls below
// 20 %, once more below 10 %, and not again until the mouse has been charged. Readings come
// from the mouse's connection reports and from the device information of a read-back, so the
// same level arrives many times; only a crossing says something. A model without a battery
// (cable only) never warns, and neither does a mouse that charges.

#include <cstdint>
#include <map>
#include <mutex>
#include <string>

namespace qv {

struct Catalogue;

enum class BatteryAlert { kNone, kLow, kCritical };

class BatteryAlerts {
 public:
  static constexpr int kLowLevel = 20;       // below this: "low"
  static constexpr int kCriticalLevel = 10;  // below this: "critical"
  // A warning is given again once the level has been seen this far above its threshold
  // without a charging report in between (charged on another computer, say). The margin
  // keeps a level that wobbles around the threshold from warning twice.
  static constexpr int kRearmMargin = 5;

  // One reading of a model's battery: level 1 … 100 (0 means the report carried none),
  // whether it charges (the state byte, or the mouse being on its cable), and whether the
  // model has a battery at all. Returns the warning to give now. Any thread.
  BatteryAlert Update(std::int32_t device_type, int level, bool charging, bool has_battery);

 private:
  struct Said {
    bool low = false;
    bool critical = false;
  };
  std::mutex mutex_;
  std::map<std::int32_t, Said> said_;
};

// Only a model that can work through a receiver has a battery.
bool ModelHasBattery(const Catalogue& catalogue, std::int32_t device_type);

// Desktop notification texts; `text` looks a language text up by its id.
struct BatteryAlertText {
  std::string summary;
  std::string body;
};
template <class Lookup>
BatteryAlertText MakeBatteryAlertText(BatteryAlert alert, const std::string& model_name, int level,
                                      Lookup&& text);

// "%1" and "%2" in `pattern` replaced by `first` and `second`.
std::string FillPlaceholders(std::string pattern, const std::string& first, const std::string& second = {});

// Language texts of the warnings and of the tray's battery line.
namespace battery_text {
inline constexpr int kLowSummary = 640;       // "Mouse battery low"
inline constexpr int kLowBody = 641;          // "%1 has %2 % battery left. Charge it soon."
inline constexpr int kCriticalSummary = 642;  // "Mouse battery almost empty"
inline constexpr int kCriticalBody = 643;     // "%1 has %2 % battery left. Connect the cable..."
inline constexpr int kLevel = 644;            // "Battery %1 %"
inline constexpr int kCharging = 645;         // "Battery %1 %, charging"
}  // namespace battery_text

template <class Lookup>
BatteryAlertText MakeBatteryAlertText(BatteryAlert alert, const std::string& model_name, int level,
                                      Lookup&& text) {
  const bool critical = alert == BatteryAlert::kCritical;
  return {text(critical ? battery_text::kCriticalSummary : battery_text::kLowSummary),
          FillPlaceholders(text(critical ? battery_text::kCriticalBody : battery_text::kLowBody),
                           model_name, std::to_string(level))};
}

}  // namespace qv
