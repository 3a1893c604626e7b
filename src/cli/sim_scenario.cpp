/*
 * Sets up the virtual mouse for a simulated run and checks the scheduled events against it.
 * ApplySimScenario plugs in the chosen models. ResolveSimEventTargets reads which models are
 * plugged in, so it gives the intended defaults only when it runs after the scenario has been
 * applied.
 */
#include "cli/sim_scenario.h"

namespace qv::cli {

// Takes the list by value, so defaults can be added without changing the caller's list.
bool ApplySimScenario(sim::VirtualMouse& mouse, std::vector<SimDevice> devices, std::string& error) {
  if (devices.empty()) {
    for (const sim::ModelStatus& m : mouse.Models()) {
      // Only the first model with both parts is taken, through its receiver.
      if (m.has_cable && m.has_receiver) {
        devices.push_back({m.device_type, SimAttach::kReceiver});
        break;
      }
    }
    // This fallback ignores has_cable. If the first model has no cable, the loop below reports it.
    if (devices.empty() && !mouse.Models().empty())
      devices.push_back({mouse.Models().front().device_type, SimAttach::kWired});
  }
  for (const SimDevice& d : devices) {
    const auto status = mouse.Status(d.device_type);
    if (!status) {
      error = "--simulate: no model of device type " + std::to_string(d.device_type) +
              " in the catalogue";
      return false;
    }
    const bool wired = d.attach == SimAttach::kWired;
    // A receiver attach that is not kReceiver powers the mouse off. The && means the receiver is
    // not plugged when setting the power fails.
    const bool ok = wired ? mouse.PlugCable(d.device_type, true)
                          : mouse.SetPowered(d.device_type, d.attach == SimAttach::kReceiver) &&
                                mouse.PlugReceiver(d.device_type, true);
    if (!ok) {
      error = "--simulate: " + status->name + " has no " + (wired ? "cable" : "receiver");
      return false;
    }
  }
  return true;
}

bool ResolveSimEventTargets(const sim::VirtualMouse& mouse, std::vector<SimEvent>& events,
                            std::string& error) {
  // Stays 0 when nothing is plugged in.
  std::int32_t first_plugged = 0;
  for (const sim::ModelStatus& m : mouse.Models()) {
    if (m.cable_plugged || m.receiver_plugged) {
      first_plugged = m.device_type;
      break;
    }
  }
  for (SimEvent& e : events) {
    if (e.device_type == 0) e.device_type = first_plugged;
    // Such events are left at 0 and skip every check below.
    if (e.device_type == 0) continue;  // nothing plugged: the event finds no mouse
    const auto status = mouse.Status(e.device_type);
    const std::string event =
        std::string(SimEventName(e.kind)) + "@" + std::to_string(e.device_type);
    if (!status) {
      error = "--sim-events: no model of device type " + std::to_string(e.device_type) +
              " in the catalogue (" + event + ")";
      return false;
    }
    // The DPI button event needs neither part. Every other event that is not a cable event needs a
    // receiver.
    const bool cable_event =
        e.kind == SimEventKind::kPlugCable || e.kind == SimEventKind::kUnplugCable;
    if (cable_event && !status->has_cable) {
      error = "--sim-events: " + status->name + " has no cable (" + event + ")";
      return false;
    }
    if (!cable_event && e.kind != SimEventKind::kDpiButton && !status->has_receiver) {
      error = "--sim-events: " + status->name + " has no receiver, so no switch and no battery (" +
              event + ")";
      return false;
    }
  }
  return true;
}

}  // namespace qv::cli
