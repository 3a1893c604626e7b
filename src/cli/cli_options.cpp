/*
 * Walks the command line once from argv[1], setting global flags wherever they stand and taking
 * the first word that does not begin with "-" as the command. Each later word that is not a global
 * option is kept in order as a command argument, so command options pass through unchecked here.
 * Options with a value take "--name=value" or the next word. At the end, state or event options
 * without --simulate are refused.
 */
#include "cli/cli_options.h"

#include <charconv>
#include <cmath>
#include <string_view>

namespace qv::cli {

bool ParseGlobalOptions(int argc, const char* const* argv, GlobalOptions& out, std::string& error) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    // A bare prefix test would also match "--sim-stateX", so the '=' test and the exact-size test
    // below report such a word as not this option. Without '=', the value is the next word, and i
    // is advanced so the outer loop skips it.
    auto value_of = [&](std::string_view name, std::string& value) -> int {
      // 1: matched with value, 0: not this option, -1: missing value
      if (arg.substr(0, name.size()) != name) return 0;
      if (arg.size() > name.size() && arg[name.size()] == '=') {
        value = std::string(arg.substr(name.size() + 1));
        return 1;
      }
      if (arg.size() != name.size()) return 0;
      if (i + 1 >= argc) return -1;
      value = argv[++i];
      return 1;
    };
    std::string value;
    if (arg == "--simulate") {
      out.simulate = true;
      continue;
    }
    if (arg.substr(0, 11) == "--simulate=") {
      out.simulate = true;
      auto devices = ParseSimSpec(std::string(arg.substr(11)), error);
      if (!devices) return false;
      out.sim_devices = std::move(*devices);
      continue;
    }
    if (arg == "--hid-trace") {
      out.hid_trace = true;
      continue;
    }
    if (int r = value_of("--sim-state", value); r != 0) {
      if (r < 0 || value.empty()) {
        error = "--sim-state needs a file name";
        return false;
      }
      out.sim_state = value;
      continue;
    }
    if (int r = value_of("--sim-events", value); r != 0) {
      if (r < 0) {
        error = "--sim-events needs a list, as in 1:dpi,2.5:off";
        return false;
      }
      auto events = ParseSimEvents(value, error);
      if (!events) return false;
      out.sim_events = std::move(*events);
      continue;
    }
    if (arg == "--help" || arg == "-h") {
      out.help = true;
      continue;
    }
    if (arg == "--version") {
      out.version = true;
      continue;
    }
    if (arg == "--") {
      // The rest is the command and its arguments, taken as they stand.
      for (++i; i < argc; ++i) {
        if (out.command.empty()) {
          out.command = argv[i];
          continue;
        }
        // Records where "--" fell, once only: "list x -- y" gives args [x, y] and first_plain_arg
        // 1.
        if (out.first_plain_arg > out.args.size()) out.first_plain_arg = out.args.size();
        out.args.emplace_back(argv[i]);
      }
      break;
    }
    if (out.command.empty() && !arg.empty() && arg[0] != '-') {
      out.command = std::string(arg);
      continue;
    }
    if (out.command.empty()) {
      error = "unknown option '" + std::string(arg) + "'";
      return false;
    }
    out.args.emplace_back(arg);
  }
  if ((!out.sim_state.empty() || !out.sim_events.empty()) && !out.simulate) {
    error = "--sim-state and --sim-events need --simulate";
    return false;
  }
  return true;
}

}  // namespace qv::cli
