#pragma once
// quorvexctl commands that read or change the settings of the current profile. Each follows
// the program's own road: the mouse's settings are read back first, a new value is checked
// by the page's rules and stored for the current profile, then the job of the matching device
// task sends it.

#include <ostream>
#include <string>
#include <vector>

namespace qv::cli {

class Session;

// Whether `command` is one of these.
bool IsSettingsCommand(const std::string& command);
std::string SettingsCommandHelp(const std::string& command);
// The report rates in Hz a model with this report-rate step offers, as `rate set` takes them.
std::vector<int> OfferedRates(int rate_step);
// Checks the arguments without touching a device: 2 (usage error, message on `err`) or 0.
int CheckSettingsUsage(const std::string& command, const std::vector<std::string>& args,
                       std::ostream& err);
int RunSettingsCommand(Session& session, const std::string& command,
                       const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace qv::cli
