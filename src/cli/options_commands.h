#pragma once
// quorvexctl options: the application's own options, as the settings page keeps them: start
// with the desktop session, start minimised, what closing the window does, the interface
// language. No mouse is needed.

#include <ostream>
#include <string>
#include <vector>

#include "platform/folders.h"

namespace qv::cli {

// "options", and the short forms "autostart on|off" and "language show|set ID|NAME".
bool IsOptionsCommand(const std::string& command);
std::string OptionsCommandHelp();
// The arguments of "options" a short form stands for (unchanged for "options").
std::vector<std::string> OptionsArguments(const std::string& command,
                                          const std::vector<std::string>& args);
// Checks the arguments without touching anything: 2 (usage error, message on `err`) or 0.
int CheckOptionsUsage(const std::vector<std::string>& args, std::ostream& err);
// `environment` gives the settings and autostart folders; `program_folder` holds config.xml.
int RunOptionsCommand(const std::vector<std::string>& args, const Environment& environment,
                      const std::string& program_folder, std::ostream& out, std::ostream& err);

}  // namespace qv::cli
