#pragma once
// Command-line grammar of quorvexctl: global options, with the virtual-mouse scenario and the
// scheduled virtual-mouse events of sim/sim_scenario.h. Pure parsing, tested without devices.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sim/sim_scenario.h"

namespace qv::cli {

// The scenario grammar is the virtual mouse's; quorvexctl reads it among its options.
using sim::SimAttach;
using sim::SimDevice;
using sim::SimEvent;
using sim::SimEventKind;
using sim::kMaxSimBattery;
using sim::kMinSimBattery;
using sim::ParseSimEvents;
using sim::ParseSimSpec;
using sim::SimEventName;
using sim::ApplySimScenario;
using sim::ResolveSimEventTargets;

struct GlobalOptions {
  bool simulate = false;
  std::vector<SimDevice> sim_devices;  // empty with --simulate: the default scenario
  std::string sim_state;
  std::vector<SimEvent> sim_events;
  bool hid_trace = false;
  bool help = false;
  bool version = false;
  std::string command;
  std::vector<std::string> args;       // after the command, its own options included
  // Whether args[i] came after "--", so it is a value even when it looks like an option.
  std::size_t first_plain_arg = static_cast<std::size_t>(-1);
};

// Global options may stand before or after the command; after "--" every word is an argument
// of the command. Returns false with `error` set for a usage error.
bool ParseGlobalOptions(int argc, const char* const* argv, GlobalOptions& out, std::string& error);


}  // namespace qv::cli
