#include "cli/sim_scenario.h"

namespace qv::cli {

bool ApplySimScenario(sim::VirtualMouse& mouse, std::vector<SimDevice> devices, std::string& error) {
  if (devices.empty()) {
    for (const sim::ModelStatus& m : mouse.Models()) {
      if (m.has_cable && m.has_receiver) {
        devices.push_back({m.device_type, SimAttach::kReceiver});
        break;
      }
    }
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

}  // namespace qv::cli
