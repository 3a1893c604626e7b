// quorvexctl: the command line on the same core as the window.

#include <atomic>
#include <csignal>
#include <iostream>

#include "cli/cli_options.h"
#include "cli/commands.h"
#include "platform/folders.h"

namespace {
// SIGINT and SIGTERM only set this flag, which is handed to RunCommand by reference.
std::atomic<bool> g_interrupted{false};
extern "C" void OnSignal(int) { g_interrupted = true; }
}  // namespace

int main(int argc, char** argv) {
  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);
  qv::cli::GlobalOptions options;
  std::string error;
  // Global options that fail to parse end with the usage status before any command runs.
  if (!qv::cli::ParseGlobalOptions(argc, argv, options, error)) {
    std::cerr << "quorvexctl: " << error << " (try quorvexctl --help)\n";
    return qv::cli::kExitUsage;
  }
  return qv::cli::RunCommand(options, qv::ProgramFolder(), std::cout, std::cerr, g_interrupted);
}
