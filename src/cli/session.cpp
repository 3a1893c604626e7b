/*
 * Runs one command-line session with a mouse. Open reads the model catalogue, prepares the same
 * context as the window, picks a real or virtual HID backend (optionally traced), builds the
 * device manager and session, and scans once. PrepareDevice then chooses the current model, opens
 * its database and description, and reads the mouse's settings back. Change reports from the
 * watcher or the virtual mouse are queued under a mutex by OnDeviceChange and drained by
 * RescanIfChanged on the caller's thread. Close stops the event thread, tears down in order and
 * saves the virtual mouse's memory; the destructor calls it.
 */
#include "cli/session.h"
#include "sim/sim_scenario.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "session/app_setup.h"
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

// Prints the release in hex. Three or more digits give the first digit, a point and the last two,
// so 0x123 gives V1.23. Fewer digits give V0. padded to two, so 0x5 gives V0.05 and 0x45 gives
// V0.45.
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
  // A second call, including the destructor's after an explicit Close, returns true at once.
  if (closed_) return true;
  closed_ = true;
  // stop_ is set and the scheduler is joined first, so no simulated event runs while the session
  // and manager are destroyed.
  stop_ = true;
  if (scheduler_.joinable()) scheduler_.join();
  watcher_.Stop();
  // Clearing the callback before the session goes means the virtual mouse can no longer reach
  // OnDeviceChange.
  if (sim_) sim_->SetDeviceChangeCallback(nullptr);
  session_.reset();
  if (manager_) manager_->CloseAll();
  store_.Close();
  std::string why;
  // The state is saved last, after the store is closed. Only a failed save makes Close return
  // false.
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
  Catalogue catalogue = ReadCatalogue(path, program_folder + "skins/", "Version");
  if (!catalogue.loaded) {
    PrintError(err_, "cannot read the model catalogue " + path);
    return false;
  }
  // The same folders and settings as the window: the scan remembers the model it chose.
  StartupOptions startup;
  startup.program_folder = program_folder_;
  startup.environment = environment_;
  // The result is not checked here; only the catalogue read above decides whether Open fails this
  // early.
  PrepareContext(startup, AppContext::Get());

  std::shared_ptr<HidBackend> backend;
  if (options_.simulate) {
    std::vector<sim::NamedModel> named;
    for (const ModelEntry& m : catalogue.models) named.push_back({m.name, m.device_type});
    sim_ = std::make_shared<sim::VirtualMouse>(sim::DescribeModels(named, catalogue.entries));
    // A missing file is the normal first run; the mouse starts from factory memory.
    std::string problem;
    // With no state path, the load is skipped and handled like a missing file.
    switch (options_.sim_state.empty() ? sim::VirtualMouse::StateLoad::kMissing
                                       : sim_->LoadStateFile(options_.sim_state, problem)) {
      // A refused state path ends Open with open_failure_ set to 2, as does a bad scenario or
      // event list. An unreadable catalogue leaves open_failure_ as it was.
      case sim::VirtualMouse::StateLoad::kRefused:
        PrintError(err_, sim::StatePathRefusal(options_.sim_state, problem));
        options_.sim_state.clear();  // never replaced at the end either
        open_failure_ = 2;
        return false;
      // Damaged memory is reported, but Open goes on from factory memory.
      case sim::VirtualMouse::StateLoad::kDamaged:
        PrintError(err_, "starting from factory memory: " + options_.sim_state + ": " + problem);
        break;
      default:
        break;
    }
    std::string error;
    if (!ApplySimScenario(*sim_, options_.sim_devices, error) ||
        !ResolveSimEventTargets(*sim_, options_.sim_events, error)) {
      PrintError(err_, error);
      open_failure_ = 2;
      return false;
    }
    backend = sim_;
  } else {
    backend = MakeHidapiBackend();
  }
  // The tracing backend wraps whichever backend was chosen and writes to standard error.
  if (options_.hid_trace) backend = std::make_shared<TracingHidBackend>(backend, stderr);

  manager_ = std::make_unique<DeviceManager>(backend);
  SessionOptions session_options;
  session_options.manager = manager_.get();
  session_options.store = &store_;
  session_ = std::make_unique<DeviceSession>(session_options, events_);
  session_->SetCatalogue(std::move(catalogue));
  // The first scan happens here, so ChooseCurrent can start from its result.
  Scan();
  return true;
}

void Session::Scan() {
  session_->ScanDevices();
}

std::int32_t Session::ChooseCurrent() {
  // What the last scan (or connection report) made current, while the mouse answers; else the
  // session's choice among what answers now, as a re-scan would make it.
  std::int32_t type = state().current_device_type();
  // A type of 0 or below, or one that no longer answers, leads to a fresh choice among the
  // answering devices, in catalogue order, with the stored DeviceType as preference. A chosen type
  // is written back to that setting and selected in the session. Returns 0 when nothing suitable
  // answers.
  if (type <= 0 || !manager_->IsTypeAvailable(type)) {
    std::vector<std::int32_t> order;
    for (const ModelEntry& m : catalogue().models) order.push_back(m.device_type);
    std::vector<DeviceRecord> answering;
    for (const DeviceRecord& r : manager_->Devices())
      if (manager_->IsTypeAvailable(r.device_type)) answering.push_back(r);
    type = ChooseModel(answering, order, AppContext::Get().ReadSetting("DeviceType"));
    if (type <= 0 || !manager_->IsTypeAvailable(type)) return 0;
    AppContext::Get().WriteSetting("DeviceType", type);
    session_->SelectModelOf(type);
  }
  manager_->SetCurrentDeviceType(type);
  return type;
}

std::string Session::ModelName(std::int32_t type) const {
  if (const ModelEntry* m = catalogue().FindModel(type)) return m->name;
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
  // Only changes on interfaces the catalogue lists as arrival or removal entries are queued; all
  // others are dropped.
  const bool ours = event.arrived
                        ? FindArrivalEntry(event.interface_name, catalogue().entries) >= 0
                        : FindRemovalEntry(event.interface_name, catalogue().entries) >= 0;
  if (!ours) return;
  std::lock_guard lock(pending_mutex_);
  pending_.push_back(event);
  // The flag is raised after the event is queued under the lock, so a caller that sees it will
  // find the event.
  changed_ = true;
}

void Session::StartEvents() {
  auto callback = [this](const DeviceChangeEvent& e) { OnDeviceChange(e); };
  if (sim_) {
    sim_->SetDeviceChangeCallback(callback);
  } else {
    watcher_.Start(callback);  // without udev the first scan is all we see
  }
  // Scripted events run only with the virtual mouse and a non-empty event list.
  if (!sim_ || options_.sim_events.empty()) return;
  std::vector<SimEvent> events = options_.sim_events;
  // The stable sort keeps events with equal at_ms in their given order. Times count from when the
  // thread starts.
  std::stable_sort(events.begin(), events.end(),
                   [](const SimEvent& a, const SimEvent& b) { return a.at_ms < b.at_ms; });
  scheduler_ = std::thread([this, events] {
    const auto start = std::chrono::steady_clock::now();
    for (const SimEvent& e : events) {
      const auto due = start + std::chrono::milliseconds(e.at_ms);
      // Sleeps in slices of at most 20 ms so that Close's stop_ is noticed quickly. A stop before
      // an event is due skips it and every later one.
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
  // Type 0 names no model. The first simulated model with its cable or receiver plugged is used,
  // else the first model; with no models the type stays 0.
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
      // Only the battery level changes. The current battery state is kept, or 0 is used when the
      // model has no status.
      sim_->SetBattery(type, static_cast<std::uint8_t>(e.value),
                       status ? status->battery_state : 0);
      break;
    }
  }
}

bool Session::RescanIfChanged(std::vector<DeviceChangeEvent>* changes) {
  // exchange tests and clears the flag in one step, so a report arriving during the scan raises it
  // again for the next call.
  if (!changed_.exchange(false)) return false;
  std::vector<DeviceChangeEvent> events;
  {
    std::lock_guard lock(pending_mutex_);
    events.swap(pending_);
  }
  for (const DeviceChangeEvent& e : events) {
    // Arrivals count only for the collections the program talks to, as in the window.
    if (e.arrived && !manager_->IsAcceptedArrival(e.interface_name, e.path)) continue;
    if (changes) changes->push_back(e);
  }
  Scan();
  return true;
}

}  // namespace qv::cli

namespace qv::cli {

bool Session::PrepareDevice(int& status) {
  // status stays 1 for every failure below and becomes 0 only at the end.
  status = 1;
  const std::int32_t type = ChooseCurrent();
  if (type == 0) {
    PrintError(err_, NoDeviceMessage());
    return false;
  }
  DeviceContext& context = session_->Context();
  // SelectModel must open the database and load the description before the profiles are set up and
  // the mouse's settings are read back.
  const ModelSelection selected = SelectModel(context, type);
  if (!selected.database_open) {
    PrintError(err_, "cannot open the settings database in " + context.app.database_folder());
    return false;
  }
  if (!selected.description_loaded) {
    PrintError(err_, "cannot read the description file of " + ModelName(type));
    return false;
  }
  InitProfiles(context);
  if (!performance::ReadBackSettings(context, session_->SynchronisedModels())) {
    PrintError(err_, ModelName(type) + " did not answer while its settings were read back");
    return false;
  }
  status = 0;
  return true;
}

}  // namespace qv::cli
