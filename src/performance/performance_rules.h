#pragma once
// The rules the performance page applies to what the user enters, as pure functions, so that
// `quorvexctl` stores exactly what the page would. Each takes the text as typed and returns
// the value to store, or a message saying what is wrong; nothing is stored on a rejection.
//
// The page itself never sees malformed numbers (its controls offer lists and check boxes);
// where it does take typed text (a DPI value, the response time) it rounds and clamps, and so
// do these rules. Text that is not a number at all is rejected here rather than read as 0: on
// the command line a typo must not silently become the lowest setting.

#include <cstdint>
#include <string>
#include <string_view>

namespace qv {
class DpiScale;
}

namespace qv::performance {

struct Checked {
  int value = 0;      // what to store (decimal text of it), when accepted
  std::string error;  // empty when accepted; otherwise a sentence for the user

  bool ok() const { return error.empty(); }
  explicit operator bool() const { return ok(); }
};

// Report rates as the mouse codes them, with the capability step each needs. The rates above
// 1000 Hz come as one group, offered only to a model of the highest step (7); steps 5 and 6
// offer the four standard rates like step 4.
struct ReportRate {
  int hz;
  int code;
  int step;  // offered when the model's report-rate step is at least this
};
inline constexpr int kHighRateStep = 7;
inline constexpr ReportRate kReportRates[] = {
    {125, 8, 4},
    {250, 4, 4},
    {500, 2, 4},
    {1000, 1, 4},
    {2000, 16, kHighRateStep},
    {4000, 32, kHighRateStep},
    {8000, 64, kHighRateStep},
};
// Whether a model of that report-rate step offers the rate.
constexpr bool IsRateOffered(const ReportRate& rate, int rate_step) {
  return rate_step >= rate.step;
}
// Hz of a rate code; 0 for a code no rate has.
int ReportRateHz(int code);

// Sleep times offered, in minutes; the stored value is six times the minutes.
inline constexpr int kSleepMinutes[] = {1, 2, 5, 6, 10, 15, 20, 30};
inline constexpr int kSleepUnitsPerMinute = 6;

inline constexpr int kMinResponseTime = 4;
inline constexpr int kMaxResponseTime = 20;
inline constexpr int kMaxDpiStages = 6;
inline constexpr int kMaxDpiStagesSmallModels = 4;  // device types 125 and 126
// Every bit the sensor option boxes can set.
inline constexpr int kSensorFlagBits = 0x04 | 0x08 | 0x10;

// Highest number of DPI stages a model offers.
int MaxDpiStages(std::int32_t device_type);

// A DPI value typed for a stage: rounded down to the sensor's step and clamped into its range.
Checked CheckDpiValue(const DpiScale& scale, std::string_view text);
// A stage count, 1 to MaxDpiStages(device_type).
Checked CheckDpiCount(std::int32_t device_type, std::string_view text);
// A stage index from 0, below the stage count.
Checked CheckDpiIndex(int count, std::string_view text);
// A colour as "#RRGGBB" (red first, as the device files write it) or a decimal COLORREF
// (red in the low byte). The result is the COLORREF.
Checked CheckColour(std::string_view text);
// A report rate in Hz ("1000" or "1000Hz") → its rate code, if the model's rate step
// offers it.
Checked CheckReportRate(std::string_view text, int rate_step);
// Lift-off distance in millimetres: "1", "2", "1.0", "2.0", "1mm", "2.0mm" → 1 or 2.
Checked CheckLiftOff(std::string_view text);
// Sensor option bits, decimal or "0x" hexadecimal, only bits 0x04, 0x08 and 0x10.
Checked CheckSensorFlags(std::string_view text);
// Button response time; numbers outside 4..20 are clamped as the page's box does.
Checked CheckResponseTime(std::string_view text);
// Sleep time in minutes, one of kSleepMinutes → the stored value (six times the minutes).
Checked CheckSleepMinutes(std::string_view text);
// "on"/"off" (also 1/0, true/false, yes/no) → 1 or 0; for wake and lights-off on movement.
Checked CheckOnOff(std::string_view text);

}  // namespace qv::performance
