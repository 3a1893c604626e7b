// The command line of quorvex. Start-up itself looks at "-hide" (anywhere, as a substring) and
// "--quit"; this adds --help, --version, the virtual mouse and the switch the screenshot script
// uses. "-autorun" from the autostart entry and Qt's own options (-platform NAME, -style NAME,
// ...) are let through; anything else is a usage error.
#pragma once

#include <string>
#include <vector>

#include "sim/sim_scenario.h"

namespace qv::gui {

struct CommandLine {
  bool help = false;
  bool version = false;
  bool simulate = false;
  // The devices plugged at start; empty with plain --simulate: the default scenario.
  std::vector<sim::SimDevice> sim_devices;
  std::string sim_state;       // the virtual mouse's memory, loaded at start and saved at the end
  std::string screenshot_dir;  // not in --help: saves the pages as PNGs, then ends
  std::vector<std::string> arguments;  // everything after the program name, for start-up
};

// False with `error` set for a usage error (an unknown option or argument, a bad SPEC, a switch
// without its value, a simulation switch without --simulate).
bool ParseCommandLine(const std::vector<std::string>& arguments, CommandLine& out,
                      std::string& error);

// The usage text of --help.
std::string UsageText();

}  // namespace qv::gui
