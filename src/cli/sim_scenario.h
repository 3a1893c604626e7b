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

// Gives every event without a model (@DEVICE_TYPE) the first model plugged now, at the start,
// so an event still reaches it after an earlier one unplugged it. Then every event must name a
// model of the catalogue with the part the event needs: a cable for the cable events, a
// receiver for the others but the DPI button. False with `error` set otherwise.
bool ResolveSimEventTargets(const sim::VirtualMouse& mouse, std::vector<SimEvent>& events,
                            std::string& error);

}  // namespace qv::cli
