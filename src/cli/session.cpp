#include "cli/session.h"
#include "cli/sim_scenario.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "app/startup.h"
#include "core/model_selection.h"
#include "device/device_filter.h"
#include "device/hid_trace.h"
#include "device/hidapi_backend.h"
#include "platform/app_context.h"
#include "profiles/profile_manager.h"
#include "sim/sim_model.h"
#include "sim/sim_state.h"

namespace qv::cli {
namespace {

// Lines to standard error are written whole, so a trace line never splits a message.
void PrintError(std::ostream& err, const std::string& line) { err << "quorvexctl: " << line << '\n'; }

}  // namespace

std::string FirmwareText(std::uint32_t release) {
  char hex[16];
  std::snprintf(hex, sizeof hex, "%X", release);
  const std::string digits = hex;
  if (digits.size() < 3) return "V0." + std::string(2 - digits.size(), '0') + digits;
  return "V" + digits.substr(0, 1) + "." + digits.substr(digits.size() - 2);
}

Session::Session(const GlobalOptions& options, std::ostream& out, std::ostream& err)
    : options_(options), out_(out), err_(err) {}

Session::~Session() {
  Close();
}

bool Session::Close() {
  if (closed_) return true;
  closed_ = true;
  stop_ = true;
  if (scheduler_.joinable()) scheduler_.join();
  watcher_.Stop();
  if (sim_) sim_->SetDeviceChangeCallback(nullptr);
  if (manager_) manager_->CloseAll();
  store_.Close();
  std::string why;
  if (sim_ && !options_.sim_state.empty() && !sim_->SaveState(options_.sim_state, &why)) {
    PrintError(err_,
               "could not save the virtual mouse's memory to " + options_.sim_state + ": " + why);
    return false;
  }
  return true;
}

bool Session::Open(const std::string& program_folder) {
  program_folder_ = program_folder;
  const std::string path = CataloguePath(program_folder);
  catalogue_ = ReadCatalogue(path, program_folder + "skins/", "Version");
  if (!catalogue_.loaded) {
    PrintError(err_, "cannot read the model catalogue " + path);
    return false;
  }

  std::shared_ptr<HidBackend> backend;
  if (options_.simulate) {
    std::vector<sim::NamedModel> named;
    for (const ModelEntry& m : catalogue_.models) named.push_back({m.name, m.device_type});
    sim_ = std::make_shared<sim::VirtualMouse>(sim::DescribeModels(named, catalogue_.entries));
    // A missing file is the normal first run; the mouse starts from factory memory.
    std::string problem;
    switch (options_.sim_state.empty() ? sim::VirtualMouse::StateLoad::kMissing
                                       : sim_->LoadStateFile(options_.sim_state, problem)) {
      case sim::VirtualMouse::StateLoad::kRefused:
        PrintError(err_, sim::StatePathRefusal(options_.sim_state, problem));
        options_.sim_state.clear();  // never replaced at the end either
        return false;
      case sim::VirtualMouse::StateLoad::kDamaged:
        PrintError(err_, "starting from factory memory: " + options_.sim_state + ": " + problem);
        break;
      default:
        break;
    }
    std::string error;
    if (!ApplySimScenario(*sim_, options_.sim_devices, error)) {
      PrintError(err_, error);
      return false;
    }
    backend = sim_;
  } else {
    backend = MakeHidapiBackend();
  }
  if (options_.hid_trace) backend = std::make_shared<TracingHidBackend>(backend, stderr);

  manager_ = std::make_unique<DeviceManager>(backend);
  for (const CatalogueEntry& e : catalogue_.entries) manager_->AddCatalogueEntry(e);
  Scan();
  return true;
}

void Session::Scan() {
  manager_->CloseAll();
  manager_->EnumerateDevices();
  manager_->SetReady(true);
}

std::int32_t Session::ChooseCurrent() {
  const std::int32_t current = manager_->CurrentDeviceType();
  if (current != 0 && manager_->IsTypeAvailable(current)) return current;
  std::int32_t chosen = 0;
  for (int mode : {0, 1}) {
    for (const DeviceRecord& r : manager_->Devices()) {
      if (r.device_type > 0 && r.connection_mode == mode && r.online_state == 1) {
        chosen = r.device_type;
        break;
      }
    }
    if (chosen) break;
  }
  if (chosen != current) manager_->SetCurrentDeviceType(chosen);
  return chosen;
}

std::string Session::ModelName(std::int32_t type) const {
  if (const ModelEntry* m = catalogue_.FindModel(type)) return m->name;
  return "device type " + std::to_string(type);
}

std::string Session::NoDeviceMessage() const {
  // A node without permission is not an absent mouse: say which one and why.
  if (std::string unopened = OpenFailureMessage(manager_->OpenFailures()); !unopened.empty())
    return unopened;
  return UnidentifiedCount() > 0 ? "no supported mouse answered; a receiver is plugged in but its "
                                   "mouse does not answer (is it switched on?)"
                                 : "no supported mouse found";
}

std::size_t Session::UnidentifiedCount() const {
  const auto devices = manager_->Devices();
  return static_cast<std::size_t>(std::count_if(
      devices.begin(), devices.end(), [](const DeviceRecord& r) { return r.device_type == 0; }));
}

void Session::OnDeviceChange(const DeviceChangeEvent& event) {
  const bool ours = event.arrived
                        ? FindArrivalEntry(event.interface_name, catalogue_.entries) >= 0
                        : FindRemovalEntry(event.interface_name, catalogue_.entries) >= 0;
  if (!ours) return;
  std::lock_guard lock(pending_mutex_);
  pending_.push_back(event);
  changed_ = true;
}

void Session::StartEvents() {
  auto callback = [this](const DeviceChangeEvent& e) { OnDeviceChange(e); };
  if (sim_) {
    sim_->SetDeviceChangeCallback(callback);
  } else {
    watcher_.Start(callback);  // without udev the first scan is all we see
  }
  if (!sim_ || options_.sim_events.empty()) return;
  std::vector<SimEvent> events = options_.sim_events;
  std::stable_sort(events.begin(), events.end(),
                   [](const SimEvent& a, const SimEvent& b) { return a.at_ms < b.at_ms; });
  scheduler_ = std::thread([this, events] {
    const auto start = std::chrono::steady_clock::now();
    for (const SimEvent& e : events) {
      const auto due = start + std::chrono::milliseconds(e.at_ms);
      while (!stop_ && std::chrono::steady_clock::now() < due)
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(
            due - std::chrono::steady_clock::now(), std::chrono::milliseconds(20)));
      if (stop_) return;
      RunEvent(e);
    }
  });
}

void Session::RunEvent(const SimEvent& e) {
  std::int32_t type = e.device_type;
  if (type == 0) {
    // The first simulated model that is plugged in; else the first model at all.
    for (const sim::ModelStatus& m : sim_->Models()) {
      if (m.cable_plugged || m.receiver_plugged) {
        type = m.device_type;
        break;
      }
    }
    if (type == 0 && !sim_->Models().empty()) type = sim_->Models().front().device_type;
  }
  switch (e.kind) {
    case SimEventKind::kDpiButton: sim_->PressDpiButton(type); break;
    case SimEventKind::kMouseOff: sim_->SetPowered(type, false); break;
    case SimEventKind::kMouseOn: sim_->SetPowered(type, true); break;
    case SimEventKind::kUnplugCable: sim_->PlugCable(type, false); break;
    case SimEventKind::kPlugCable: sim_->PlugCable(type, true); break;
    case SimEventKind::kUnplugReceiver: sim_->PlugReceiver(type, false); break;
    case SimEventKind::kPlugReceiver: sim_->PlugReceiver(type, true); break;
    case SimEventKind::kBattery: {
      const auto status = sim_->Status(type);
      sim_->SetBattery(type, static_cast<std::uint8_t>(e.value),
                       status ? status->battery_state : 0);
      break;
    }
  }
}

bool Session::RescanIfChanged() {
  if (!changed_.exchange(false)) return false;
  std::vector<DeviceChangeEvent> events;
  {
    std::lock_guard lock(pending_mutex_);
    events.swap(pending_);
  }
  for (const DeviceChangeEvent& e : events) {
    // Arrivals count only for the collections the program talks to, as in the window.
    if (e.arrived && !manager_->IsAcceptedArrival(e.interface_name, e.path)) continue;
    out_ << "device " << (e.arrived ? "arrived " : "removed ") << e.interface_name << '\n';
  }
  out_.flush();
  Scan();
  return true;
}

}  // namespace qv::cli

namespace qv::cli {

bool Session::PrepareDevice(int& status) {
  status = 1;
  const std::int32_t type = ChooseCurrent();
  if (type == 0) {
    PrintError(err_, NoDeviceMessage());
    return false;
  }
  StartupOptions options;
  options.program_folder = program_folder_;
  AppContext& app = AppContext::Get();
  PrepareContext(options, app);
  context_ = std::make_unique<DeviceContext>(
      DeviceContext{state_, *manager_, store_, app, pages_, &catalogue_, {}});
  const ModelSelection selected = SelectModel(*context_, type);
  if (!selected.database_open) {
    PrintError(err_, "cannot open the settings database in " + app.database_folder());
    return false;
  }
  if (!selected.description_loaded) {
    PrintError(err_, "cannot read the description file of " + ModelName(type));
    return false;
  }
  InitProfiles(*context_);
  if (!performance::ReadBackSettings(*context_, synced_)) {
    PrintError(err_, ModelName(type) + " did not answer while its settings were read back");
    return false;
  }
  status = 0;
  return true;
}

}  // namespace qv::cli
