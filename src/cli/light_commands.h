#pragma once
// quorvexctl light: show and change the light settings of the current profile. Each change
// takes the light page's road: the row of the mode is changed in the store for the current
// profile, then the job of the light task sends it (the reset runs the light control instead).

#include <ostream>
#include <string>
#include <vector>

namespace qv::cli {

class Session;

bool IsLightCommand(const std::string& command);
std::string LightCommandHelp();
// Checks the arguments without touching a device: 2 (usage error, message on `err`) or 0.
int CheckLightUsage(const std::vector<std::string>& args, std::ostream& err);
int RunLightCommand(Session& session, const std::vector<std::string>& args, std::ostream& out,
                    std::ostream& err);

}  // namespace qv::cli
