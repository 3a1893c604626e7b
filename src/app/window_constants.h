#pragma once
// Styles and messages the main window and its small dialogs share.

#include <cstdint>

namespace qv {

inline constexpr std::uint32_t kPopupStyle = 0x96000000u;  // popup, visible, clip children
inline constexpr std::uint32_t kToolWindowExStyle = 0x00000080u;

// Window messages of the main window.
inline constexpr unsigned kWmDeviceChange = 0x0219;
inline constexpr unsigned kMsgTray = 1690;
inline constexpr unsigned kMsgEnd = 1691;
inline constexpr std::int64_t kEndMagic = 610;
inline constexpr unsigned kMsgUpdateFound = 1692;
inline constexpr unsigned kMsgDownloadProgress = 1694;
inline constexpr unsigned kMsgProfileResult = 1705;
inline constexpr unsigned kMsgMacroMenuFirst = 1709;
inline constexpr unsigned kMsgMacroMenuLast = 1711;
inline constexpr unsigned kMsgLanguageChanged = 2022;
// Private: a second start asked this instance to come to the front.
inline constexpr unsigned kMsgActivateInstance = 2101;
// Private: the worker asks the UI thread to close the transient windows.
inline constexpr unsigned kMsgCloseTransient = 2102;

// Tray callback mouse messages (lparam of 1690).
inline constexpr std::int64_t kWmLButtonDown = 0x0201;
inline constexpr std::int64_t kWmLButtonDblClk = 0x0203;
inline constexpr std::int64_t kWmRButtonUp = 0x0205;

// Commands of WM_COMMAND.
inline constexpr int kCmdExit = 100;
inline constexpr int kCmdAbout = 102;

}  // namespace qv
