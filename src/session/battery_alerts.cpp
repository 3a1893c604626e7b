/*
 * Keeps, per device type and under one mutex, which battery warnings have been given, and fills
 * the notification texts.
 */
#include "session/battery_alerts.h"

#include "catalog/catalogue.h"

namespace qv {

BatteryAlert BatteryAlerts::Update(std::int32_t device_type, int level, bool charging,
                                   bool has_battery) {
  // Readings that carry no usable level return before the lock, leaving the state untouched.
  if (!has_battery || level <= 0 || level > 100) return BatteryAlert::kNone;
  std::lock_guard lock(mutex_);
  // An unseen device type starts with nothing said.
  Said& said = said_[device_type];
  if (charging) {
    said = Said{};
    return BatteryAlert::kNone;
  }
  // Example: after a critical warning at 9 %, a rise to 15 % clears it and a later drop to 9 %
  // warns again; the low warning clears only at 25 %.
  if (level >= kCriticalLevel + kRearmMargin) said.critical = false;
  if (level >= kLowLevel + kRearmMargin) said.low = false;
  if (level < kCriticalLevel) {
    if (said.critical) return BatteryAlert::kNone;
    // Straight from above 20 % to below 10 %: one warning, the graver one.
    said.critical = said.low = true;
    return BatteryAlert::kCritical;
  }
  if (level < kLowLevel && !said.low) {
    said.low = true;
    return BatteryAlert::kLow;
  }
  return BatteryAlert::kNone;
}

bool ModelHasBattery(const Catalogue& catalogue, std::int32_t device_type) {
  for (const CatalogueEntry& e : catalogue.entries)
    if (e.device_type == device_type && e.connection_mode == 1) return true;
  return false;
}

std::string FillPlaceholders(std::string pattern, const std::string& first, const std::string& second) {
  // One pass, so a model name that itself contains "%2" stays as it is.
  std::string out;
  out.reserve(pattern.size() + first.size() + second.size());
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    // A '%' not followed by 1 or 2, or at the very end, is copied as is: "%2 %" with second "5"
    // gives "5 %".
    if (pattern[i] == '%' && i + 1 < pattern.size() && (pattern[i + 1] == '1' || pattern[i + 1] == '2')) {
      out += pattern[i + 1] == '1' ? first : second;
      ++i;
    } else {
      out += pattern[i];
    }
  }
  return out;
}

}  // namespace qv
