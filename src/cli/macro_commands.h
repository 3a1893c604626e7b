#pragma once
// quorvexctl macro: list, show, export, import and delete the stored macros. Macros belong to
// the model's settings database, not to a profile; recording stays a window feature.

#include <ostream>
#include <string>
#include <vector>

namespace qv::cli {

class Session;

bool IsMacroCommand(const std::string& command);
std::string MacroCommandHelp();
// Checks the arguments without touching a device: 2 (usage error, message on `err`) or 0.
int CheckMacroUsage(const std::vector<std::string>& args, std::ostream& err);
int RunMacroCommand(Session& session, const std::vector<std::string>& args, std::ostream& out,
                    std::ostream& err);

}  // namespace qv::cli
