#include "session/device_session.h"

#include <algorithm>
#include <variant>

#include "core/model_selection.h"
#include "device/device_filter.h"
#include "lighting/light_jobs.h"
#include "macros/button_jobs.h"
#include "performance/factory_reset.h"
#include "performance/performance_commands.h"
#include "platform/app_context.h"
#include "profiles/profile_manager.h"
#include "protocol/answers.h"
#include "store/config_keys.h"

namespace qv {
namespace {

using Clock = std::chrono::steady_clock;

bool SameCatalogue(const std::vector<CatalogueEntry>& a, const std::vector<CatalogueEntry>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].vendor_id != b[i].vendor_id || a[i].product_id != b[i].product_id ||
        a[i].device_type != b[i].device_type || a[i].connection_mode != b[i].connection_mode ||
        a[i].model_code != b[i].model_code)
      return false;
  }
  return true;
}

bool Online(const std::vector<DeviceRecord>& records, std::int32_t type) {
  return std::any_of(records.begin(), records.end(), [type](const DeviceRecord& r) {
    return r.device_type == type && r.online_state > 0;
  });
}

}  // namespace

std::int32_t ChooseModel(const std::vector<DeviceRecord>& records,
                         const std::vector<std::int32_t>& catalogue_order,
                         std::int32_t remembered) {
  const bool known =
      std::find(catalogue_order.begin(), catalogue_order.end(), remembered) != catalogue_order.end();
  if (known && Online(records, remembered)) return remembered;
  for (std::int32_t type : catalogue_order)
    if (Online(records, type)) return type;
  return known ? remembered : 0;
}

bool DeviceSnapshot::IsTypeAvailable(std::int32_t type) const {
  for (const DeviceRecord& r : records)
    if (r.device_type == type && !r.model_code.empty() && r.online_state > 0) return true;
  return false;
}

int DeviceSnapshot::ConnectionOf(std::int32_t type) const {
  int connection = -1;
  for (const DeviceRecord& r : records) {
    if (r.device_type != type) continue;
    if (r.connection_mode == 0) return 0;
    if (r.connection_mode == 1) connection = 1;
  }
  return connection;
}

DeviceSession::DeviceSession(SessionOptions options, SessionEvents& events)
    : options_(std::move(options)),
      events_(events),
      manager_(options_.manager ? options_.manager : &DeviceManager::Instance()),
      store_(options_.store ? options_.store : &ConfigStore::Instance()),
      app_(options_.app ? *options_.app : AppContext::Get()),
      context_{state_,
               *manager_,
               *store_,
               app_,
               events_,
               &catalogue_,
               [this](std::int32_t code) { QueueTask(code); }} {}

DeviceSession::~DeviceSession() {
  Stop();
  // A job that outlived the stop wait still uses this session: wait for it before members go.
  Join();
}

void DeviceSession::SetCatalogue(Catalogue catalogue) {
  catalogue_ = std::move(catalogue);
  catalogue_order_.clear();
  for (const ModelEntry& m : catalogue_.models) catalogue_order_.push_back(m.device_type);
  manager_->ClearCatalogue();
  for (const CatalogueEntry& e : catalogue_.entries) manager_->AddCatalogueEntry(e);
}

// ---- worker and queue -------------------------------------------------------------------

void DeviceSession::Start() {
  if (options_.events != nullptr)
    options_.events->Start([this](const DeviceChangeEvent& event) { HandleDeviceChange(event); });
  StartWorker();
}

bool DeviceSession::Stop() {
  if (options_.events != nullptr) options_.events->Stop();
  return StopWorker();
}

void DeviceSession::Join() {
  worker_.Join();
}

void DeviceSession::StartWorker() {
  if (worker_.IsRunning()) return;
  queue_.Resume();
  // Step paces itself: a job is followed by the step pause, an idle step by a wait that a
  // queued task or a report of the mouse ends.
  worker_.Start([this] { Step(); }, std::chrono::milliseconds(0));
}

bool DeviceSession::StopWorker() {
  if (!worker_.IsRunning()) return true;
  queue_.Interrupt();  // an idle wait ends at once
  waker_.Wake();       // and so does a wait for the mouse
  return worker_.Stop(options_.timings.stop_wait);
}

void DeviceSession::QueueTask(DeviceTask code) {
  if (IsRescanTask(code)) rescans_pending_.fetch_add(1);
  tasks_queued_.fetch_add(1);
  queue_.Push(code);
  waker_.Wake();  // a worker waiting for the mouse's reports takes the task at once
}

void DeviceSession::AddTaskRunner(TaskRunner& runner) {
  std::lock_guard lock(runners_mutex_);
  runners_.push_back(&runner);
}

bool DeviceSession::RunByRunners(DeviceTask code) {
  std::vector<TaskRunner*> runners;
  {
    std::lock_guard lock(runners_mutex_);
    runners = runners_;
  }
  const std::int32_t profile = state_.current_profile();
  for (TaskRunner* r : runners)
    if (r->RunTask(code, profile)) return true;
  return false;
}

bool DeviceSession::Pause(std::chrono::milliseconds delay) {
  if (worker_.IsWorkerThread()) return worker_.Pause(delay);
  std::this_thread::sleep_for(delay);
  return true;
}

void DeviceSession::Step() {
  wakeups_.fetch_add(1);
  waker_.Reset();  // before the look at the queue: a task queued after it wakes the wait
  busy_.store(true);
  if (const std::optional<DeviceTask> code = queue_.TryPop()) {
    RunTask(*code);
    TakeSnapshot();
    tasks_run_.fetch_add(1);
    busy_.store(false);
    if (options_.on_task_done) options_.on_task_done(*code);
    worker_.Pause(options_.timings.step_pause);
    return;
  }
  busy_.store(false);
  if (state_.device_present()) {
    // Sleeps until the mouse sends a report or a task is queued (QueueTask sets the waker,
    // which stays set, so a task queued since the look at the queue is not missed); the limit
    // only bounds the sleep.
    if (manager_->WaitForNotification(options_.timings.idle_wait, waker_)) HandleNotification(0);
    return;
  }
  // Nothing to do and nothing to listen to: sleep until a task comes.
  queue_.WaitForTask(options_.timings.idle_wait);
}

void DeviceSession::RunTask(DeviceTask code) {
  const std::int32_t profile = state_.current_profile();
  switch (code) {
    case task::kStartScan:
    case task::kArrival:
      RescanJob(code);
      break;
    case task::kRemoval:
      RemovalJob();
      break;
    case task::kSelectAndReadBack:
      SelectAndReadBack();
      break;
    case task::kApplySelection:
      manager_->SetCurrentDeviceType(state_.current_device_type());
      break;
    case task::kProfileSwitch:
      ReloadViews();
      macros::SendKeyFunctions(context_, profile);
      RunByRunners(code);
      lighting::SendProfileLight(context_, profile);
      performance::SendAllPerformance(context_, profile);
      break;
    case task::kKeys:
      macros::SendKeyFunctions(context_, profile);
      break;
    case task::kLight:
      lighting::SendLight(context_, profile);
      break;
    case task::kLightControl:
      lighting::LightControl(context_, profile);
      break;
    case task::kDpiValues:
      performance::SendDpiStages(context_, profile);
      break;
    case task::kDpiColours:
      performance::SendDpiColours(context_, profile);
      break;
    case task::kReportRate:
      performance::SendReportRate(context_, profile);
      break;
    case task::kSensorOptions:
      performance::SendLiftOffAndSensor(context_, profile);
      break;
    case task::kPowerOptions:
      performance::SendPowerOptions(context_, profile);
      break;
    case task::kDpiRestore:
      performance::ResetDpiStages(context_, profile);
      break;
    case task::kFactoryReset:
      if (performance::FactoryReset(context_, synced_)) ReloadViews();
      break;
    default:
      RunByRunners(code);
      break;  // codes without a job are consumed
  }
  if (IsRescanTask(code)) rescans_pending_.fetch_sub(1);
}

void DeviceSession::RescanJob(DeviceTask code) {
  RefreshCatalogue();
  SelectModelOf(state_.current_device_type());
  if (code == task::kArrival && !Pause(options_.timings.arrival_pause)) return;
  state_.set_connected(0);
  ScanDevices();
  if (manager_->CurrentConnection() == -1) return;
  InitProfiles(context_);
  ReloadViews();
  if (!performance::ReadBackSettings(context_, synced_)) return;
  ReloadViews();
  events_.VersionsChanged();
  RunByRunners(task::kFirmwareCheck);
}

void DeviceSession::RemovalJob() {
  // The settling wait lets the leaving device finish going. When another re-scan is already
  // queued behind this one, that one settles and scans again, so this one need not wait it
  // out: a storm of events then costs one scan per event and a single wait.
  const auto settle_end = Clock::now() + options_.timings.removal_settle;
  while (Clock::now() < settle_end && rescans_pending_.load() <= 1) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(settle_end - Clock::now());
    if (!Pause(std::min(left, std::chrono::milliseconds(10)))) return;
  }
  state_.set_connected(0);
  ScanDevices();
  if (manager_->CurrentConnection() == -1) return;
  if (!performance::ReadBackSettings(context_, synced_)) return;
  ReloadViews();
  events_.VersionsChanged();
}

void DeviceSession::SelectAndReadBack() {
  InitProfiles(context_);
  ReloadViews();
  if (!performance::ReadBackSettings(context_, synced_)) return;
  ReloadViews();
  events_.VersionsChanged();
}

DeviceScan DeviceSession::ScanDevices() {
  const std::int32_t remembered = app_.ReadSetting("DeviceType");

  manager_->ResetCurrentHandle();
  manager_->CloseAll();
  manager_->EnumerateDevices();
  manager_->SetReady(true);
  manager_->SetCurrentDeviceType(0);
  DeviceScan scan;
  manager_->DevicesOfCurrentType(scan.records);
  manager_->SetCurrentDeviceType(remembered);

  scan.identified = std::any_of(scan.records.begin(), scan.records.end(),
                                [](const DeviceRecord& r) { return r.device_type > 0; });
  if (scan.identified) {
    const std::int32_t chosen = ChooseModel(scan.records, catalogue_order_, remembered);
    if (chosen > 0) {
      manager_->SetCurrentDeviceType(chosen);
      app_.WriteSetting("DeviceType", chosen);
      SelectModelOf(chosen);
      scan.selected = chosen;
    }
  }
  scan.connection = manager_->CurrentConnection();
  scan.open_failures = manager_->OpenFailures();
  state_.set_device_present(!scan.records.empty());
  state_.set_pages_shown(!scan.records.empty() && scan.connection != -1);
  TakeSnapshot();
  events_.DevicesScanned(scan);
  events_.CloseTransientWindows();
  return scan;
}

void DeviceSession::RefreshCatalogue() {
  // The manager's catalogue is refilled from the session's copy only when it differs: clearing
  // it would let a device-change filter running meanwhile miss an arrival.
  if (SameCatalogue(manager_->Catalogue(), catalogue_.entries)) return;
  manager_->ClearCatalogue();
  for (const CatalogueEntry& e : catalogue_.entries) manager_->AddCatalogueEntry(e);
}

void DeviceSession::ReloadViews() {
  events_.StoredDataChanged(StoredData::kKeys);
  events_.StoredDataChanged(StoredData::kMacros);
  events_.StoredDataChanged(StoredData::kDpiStages);
  events_.StoredDataChanged(StoredData::kPerformance);
  if (state_.has_light()) events_.StoredDataChanged(StoredData::kLight);
}

bool DeviceSession::SelectModelOf(std::int32_t type) {
  if (type <= 0) return false;
  return static_cast<bool>(SelectModel(context_, type));
}

// ---- hot-plug ---------------------------------------------------------------------------

void DeviceSession::HandleDeviceChange(const DeviceChangeEvent& event) {
  std::string name = event.interface_name;
  for (char& c : name)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  if (event.arrived) {
    if (FindArrivalEntry(name, catalogue_.entries) < 0) return;
    // Only the interface the program talks to re-scans; the mouse's other interfaces arrive
    // with events of their own.
    if (manager_->IsAcceptedArrival(name, event.path)) QueueTask(task::kArrival);
    return;
  }
  // A removal matters while a device is shown, and also while a re-scan that may still find
  // the leaving device is queued or running: its result would otherwise stay on screen.
  if (!state_.device_present() && rescans_pending_.load() == 0) return;
  if (FindRemovalEntry(name, catalogue_.entries) >= 0) QueueTask(task::kRemoval);
}

// ---- unsolicited reports and failed commands --------------------------------------------

bool DeviceSession::HandleNotification(int wait_ms) {
  protocol::Frame buffer{};
  std::int32_t type = 0;
  manager_->ReadNotification(buffer, type, wait_ms);  // the bytes tell, not the result
  const protocol::Notification note = protocol::ParseNotification(buffer);
  if (const auto* stage = std::get_if<protocol::DpiStageReport>(&note)) {
    busy_.store(true);
    HandleStageReport(stage->count, stage->index);
    busy_.store(false);
    return true;
  }
  if (std::holds_alternative<protocol::ConnectionReport>(note)) {
    busy_.store(true);
    HandleConnectionReport(type, buffer[1] == 1, buffer[2], buffer[3]);
    if (buffer[2] != 0) state_.set_connected(buffer[1]);
    TakeSnapshot();
    busy_.store(false);
    return true;
  }
  return false;
}

void DeviceSession::HandleStageReport(int count, int index) {
  const std::int32_t profile = state_.current_profile();
  if (count != state_.dpi_stage_count()) {
    state_.set_dpi_stage_count(static_cast<std::uint8_t>(count));
    store_->SetConfigValue(profile, config_key::kDpiCount, count);
    events_.DpiStageCountChanged();
  }
  if (index != state_.dpi_stage_index()) {
    state_.set_dpi_stage_index(static_cast<std::uint8_t>(index));
    // The page must not take the mouse's own change for a user's choice and send it back.
    state_.set_last_sent_stage_index(static_cast<std::uint8_t>(index));
    store_->SetConfigValue(profile, config_key::kDpiIndex, index);
    events_.DpiStageChanged(index);
    if (state_.show_dpitips())
      events_.ShowDpiPopup(store_->GetConfigInt(profile, DpiValueKey(index)));
  }
}

void DeviceSession::HandleConnectionReport(std::int32_t type, bool connected, int level,
                                           int battery_state) {
  events_.CloseTransientWindows();
  ConnectionChange change;
  change.device_type = type;
  change.connected = connected;
  if (connected) {
    // A mouse switched on behind its receiver while no model was usable: it becomes the
    // current model, as a re-scan would have chosen it.
    if (type > 0 && type != state_.current_device_type() && manager_->CurrentConnection() == -1) {
      manager_->SetCurrentDeviceType(type);
      app_.WriteSetting("DeviceType", type);
      SelectModelOf(type);
      change.became_current = true;
    }
    state_.set_pages_shown(true);
    change.mode = manager_->CurrentConnection() == 1 ? 1 : 0;
    manager_->SetOnlineState(type, change.mode, 1);
    change.any_online = true;
    if (level != 0) {
      state_.SetBattery(static_cast<std::uint8_t>(level), static_cast<std::uint8_t>(battery_state), type);
      change.battery_level = level;
      change.battery_state = battery_state;
    }
    events_.ConnectionChanged(change);
    performance::ReadBackAfterConnect(context_, synced_);
    return;
  }
  state_.set_pages_shown(false);
  change.mode = 1;
  manager_->SetOnlineState(type, 1, 0);
  manager_->PollConnection();
  const std::vector<DeviceRecord> records = manager_->Devices();
  change.any_online = std::any_of(records.begin(), records.end(), [](const DeviceRecord& r) {
    return r.device_type > 0 && r.online_state == 1;
  });
  if (level != 0) {
    state_.SetBattery(static_cast<std::uint8_t>(level), static_cast<std::uint8_t>(battery_state), type);
    change.battery_level = level;
    change.battery_state = battery_state;
  }
  events_.ConnectionChanged(change);
  // The poll reads the receivers: a mouse switched straight back on answers it with its
  // connection report, which is then not read again. Without this the pages would stay
  // hidden for a mouse that is there.
  std::vector<DeviceRecord> online;
  manager_->OnlineDevicesOfCurrentType(online);
  for (const DeviceRecord& r : online) {
    if (r.connection_mode == 1 && r.device_type > 0) {
      HandleConnectionReport(r.device_type, true, 0, 0);
      break;
    }
  }
}

void DeviceSession::OnCommandFailure() {
  performance::OnCommandFailure(context_);
}

// ---- the UI thread's view -----------------------------------------------------------------

void DeviceSession::TakeSnapshot() {
  DeviceSnapshot fresh{manager_->Devices()};
  std::lock_guard lock(snapshot_mutex_);
  snapshot_ = std::move(fresh);
}

DeviceSnapshot DeviceSession::Snapshot() const {
  std::lock_guard lock(snapshot_mutex_);
  return snapshot_;
}

void DeviceSession::ChooseModelByUser(std::int32_t type) {
  if (type == state_.current_device_type()) return;
  app_.WriteSetting("DeviceType", type);
  SelectModelOf(type);  // the shared state's current type follows
  // The device manager follows on the worker, before any task queued from now on.
  QueueTask(task::kApplySelection);
}

}  // namespace qv
