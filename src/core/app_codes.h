#pragma once
// The numbers the window, the pages, the device jobs and the command line share: task codes of
// the device worker's queue, the main window's messages and styles, and the page ids of the
// tab bar. One place, so no layer keeps a copy of another's numbers.

#include <cstdint>

namespace qv {

// ---- device tasks ------------------------------------------------------------------------
// Pages queue a code after storing a setting; the worker runs the matching job on the mouse.
// Codes without a job are taken and ignored.
using DeviceTask = std::int32_t;

namespace task {
enum Code : DeviceTask {
  kStartScan = 1,          // re-scan keeping the selection, read back
  kArrival = 2,            // as 1, after an interface arrived
  kRemoval = 3,            // settle, reload, read back if usable
  kSelectAndReadBack = 4,  // a wireless model chosen on the home page
  kProfileSwitch = 5,      // send every settings group
  kKeys = 6,               // pending macro, then key functions
  kLight = 8,
  kDpiValues = 9,
  kDpiColours = 10,
  kReportRate = 11,
  kSensorOptions = 12,
  kPowerOptions = 13,
  kLightControl = 17,
  kDpiRestore = 18,
  kFactoryReset = 20,
  kSoftwareCheck = 23,
  kFirmwareCheck = 24,
  kSoftwareDownload = 26,
  kFirmwareUpgrade = 27,
  // The session's own: the model chosen on the home page becomes the device manager's current
  // one, in order with the tasks queued around it.
  kApplySelection = -1001,
};
}  // namespace task

// Whether the code is one of the re-scans (1, 2, 3).
inline bool IsRescanTask(DeviceTask code) {
  return code == task::kStartScan || code == task::kArrival || code == task::kRemoval;
}

// ---- window styles and messages ------------------------------------------------------------
inline constexpr std::uint32_t kPopupStyle = 0x96000000u;  // popup, visible, clip children
inline constexpr std::uint32_t kToolWindowExStyle = 0x00000080u;
inline constexpr std::uint32_t kNoActivateExStyle = 0x08000000u;  // never takes the focus
// Ours: a drop-down that opens beside the control it belongs to and closes when it loses the
// focus (where windows cannot place themselves, it is a popup attached to its parent).
inline constexpr std::uint32_t kDropDownExStyle = 0x40000000u;

enum WindowMessage : unsigned {
  kWmDeviceChange = 0x0219,
  kMsgTray = 1690,
  kMsgEnd = 1691,  // with kEndMagic: end the program
  kMsgUpdateFound = 1692,
  kMsgDownloadProgress = 1694,
  kMsgProfileResult = 1705,  // wparam: a ProfileCommand, lparam: the profile id
  kMsgMacroMenuFirst = 1709,
  kMsgMacroMenuLast = 1711,
  kMsgLanguageChanged = 2022,
  // Private: a second start asked this instance to come to the front.
  kMsgActivateInstance = 2101,
  // Private: the worker asks the UI thread to close the transient windows.
  kMsgCloseTransient = 2102,
  // Private, of the updates: a step of the firmware update (wparam text id, lparam percent),
  // the end of an update job (wparam 1 software, 2 firmware; lparam 0 done, 1 failed, 2 the
  // flashed mouse is back), and a
  // check the user asked for that got no answer (wparam 1 software, 2 firmware).
  kMsgUpdateStep = 2103,
  kMsgUpdateDone = 2104,
  kMsgCheckFailed = 2105,
};
inline constexpr std::int64_t kEndMagic = 610;

// Tray callback mouse messages (lparam of kMsgTray).
inline constexpr std::int64_t kWmLButtonDown = 0x0201;
inline constexpr std::int64_t kWmLButtonDblClk = 0x0203;
inline constexpr std::int64_t kWmRButtonUp = 0x0205;

// Commands of WM_COMMAND.
enum Command : int {
  kCmdExit = 100,
  kCmdAbout = 102,
};

// ---- pages -------------------------------------------------------------------------------
// A page is known by the id of its tab item.
enum class PageId : int {
  kHome = 1,
  kKeys = 2,
  kPerformance = 3,  // DPI stages, report rate, sensor and power options
  kMacros = 4,
  kLight = 5,
  kSettings = 7,  // versions, firmware, factory reset and the application options
  kUpdate = 8,    // the version area of the settings tab: no tab of its own
};

}  // namespace qv
