#pragma once
// Puts the virtual mouse into the state a --simulate SPEC asks for. Shared by quorvexctl and
// quorvex, so both start the same scenario from the same words.

#include <string>
#include <vector>

#include "cli/cli_options.h"
#include "sim/virtual_mouse.h"

namespace qv::cli {

// Plugs each listed model by cable or receiver (switched off for receiver-off). Without a list:
// the first model with both a cable and a receiver, through its receiver; else the first model
// by cable. False with `error` set for a model the catalogue lacks or a part it does not have.
bool ApplySimScenario(sim::VirtualMouse& mouse, std::vector<SimDevice> devices, std::string& error);

}  // namespace qv::cli
