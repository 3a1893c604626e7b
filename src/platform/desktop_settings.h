#pragma once
// The desktop's own mouse settings program. The performance page offers a button that opens
// it; which program that is depends on the desktop the user runs (XDG_CURRENT_DESKTOP), and the
// button stays hidden when no known one is installed.

#include <string>
#include <string_view>
#include <vector>

namespace qv {

// The command line that opens the mouse settings of the named desktop(s): element 0 is the
// program's full path as found in `search_path` (a PATH value), the rest are its arguments.
// `current_desktop` is an XDG_CURRENT_DESKTOP value, a colon-separated list tried in order
// (case does not matter). Empty when none of the desktops has a known program on the path.
std::vector<std::string> FindMouseSettingsCommand(std::string_view current_desktop,
                                                  std::string_view search_path);

// The same from this process's environment.
std::vector<std::string> FindMouseSettingsCommand();

// Starts argv[0] (a path) with the rest as its arguments: no shell, the environment inherited,
// the child reaped in the background. False when it could not be started.
bool StartDetachedProgram(const std::vector<std::string>& argv);

}  // namespace qv
