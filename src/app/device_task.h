#pragma once
// The job codes of the device worker's queue. Pages queue a code after storing a setting; the
// worker runs the matching job on the mouse. Codes without a job are taken and ignored.

#include <cstdint>

namespace qv {

using DeviceTask = std::int32_t;

namespace task {
inline constexpr DeviceTask kStartScan = 1;          // re-scan keeping the selection, read back
inline constexpr DeviceTask kArrival = 2;            // as 1, after an interface arrived
inline constexpr DeviceTask kRemoval = 3;            // settle, reload, read back if usable
inline constexpr DeviceTask kSelectAndReadBack = 4;  // a wireless model chosen on the home page
inline constexpr DeviceTask kProfileSwitch = 5;      // send every settings group
inline constexpr DeviceTask kKeys = 6;               // pending macro, then key functions
inline constexpr DeviceTask kLight = 8;
inline constexpr DeviceTask kDpiValues = 9;
inline constexpr DeviceTask kDpiColours = 10;
inline constexpr DeviceTask kReportRate = 11;
inline constexpr DeviceTask kSensorOptions = 12;
inline constexpr DeviceTask kPowerOptions = 13;
inline constexpr DeviceTask kLightControl = 17;
inline constexpr DeviceTask kDpiRestore = 18;
inline constexpr DeviceTask kFactoryReset = 20;
inline constexpr DeviceTask kSoftwareCheck = 23;
inline constexpr DeviceTask kFirmwareCheck = 24;
inline constexpr DeviceTask kSoftwareDownload = 26;
inline constexpr DeviceTask kFirmwareUpgrade = 27;
// The window's own: the model chosen on the home page becomes the device manager's current
// one, in order with the tasks queued around it.
inline constexpr DeviceTask kApplySelection = -1001;
}  // namespace task

// Whether the code is one of the re-scans (1, 2, 3).
inline bool IsRescanTask(DeviceTask code) {
  return code == task::kStartScan || code == task::kArrival || code == task::kRemoval;
}

}  // namespace qv
