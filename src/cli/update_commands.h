#pragma once
// quorvexctl update check and firmware flash: the window's update steps on the command line,
// on the same domain code.

#include <istream>
#include <ostream>
#include <string>
#include <vector>

namespace qv::cli {

class Session;

bool IsUpdateCommand(const std::string& command);
std::string UpdateCommandHelp(const std::string& command);
bool IsUpdateOption(const std::string& command, const std::string& arg);
// Checks the arguments without touching a device: 2 (usage error, message on `err`) or 0.
int CheckUpdateUsage(const std::string& command, const std::vector<std::string>& args,
                     std::ostream& err);
int RunUpdateCommand(Session& session, const std::string& command,
                     const std::vector<std::string>& args, std::istream& in, std::ostream& out,
                     std::ostream& err);

// The address with its scheme, host and port replaced by those of `server` ("" keeps it).
std::string RebaseAddress(const std::string& address, const std::string& server);

}  // namespace qv::cli
