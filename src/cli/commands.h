#pragma once
// The commands of quorvexctl. Each returns the process exit status: 0 success, 1 no device
// or no answer, 2 usage error.

#include <atomic>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "cli/cli_options.h"

namespace qv::cli {

inline constexpr int kExitOk = 0;
inline constexpr int kExitNoDevice = 1;
inline constexpr int kExitUsage = 2;

// Runs the command of `options` with its program files in `program_folder`. `interrupted`
// ends a watch early (Ctrl+C).
int RunCommand(const GlobalOptions& options, const std::string& program_folder, std::ostream& out,
               std::ostream& err, const std::atomic<bool>& interrupted);

// Help texts: the whole program, or one command ("" when unknown).
std::string GeneralHelp();
std::string CommandHelp(const std::string& command);

// A whole decimal number and nothing else ("12"; not "", "1.5", "12x", " 12"); nothing when the
// text is not one or does not fit an int.
std::optional<int> WholeNumber(std::string_view text);

}  // namespace qv::cli
